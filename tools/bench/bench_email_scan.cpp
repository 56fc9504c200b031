// E-mail scanning throughput: the program's scanner against one raw pass of the same pattern,
// on real HTML (the HTML files under /usr/share/doc, concatenated) and on adversarial text, at
// growing sizes so that the growth of the time shows; then the thorough scan (the page and what
// it hides) against the plain one on the same inputs, and what the thorough scan finds on the
// tests' corpus of page shapes. Figures: median of several runs.
#include "ContactShapes.h"
#include "mail/AddressRules.h"
#include "mail/EmailScanner.h"
#include "mail/HiddenEmails.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString docHtml()
{
    QString text;
    QDirIterator it(QStringLiteral("/usr/share/doc"),
        { QStringLiteral("*.html"), QStringLiteral("*.htm") }, QDir::Files,
        QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    // The iterator promises no order. Sorting by path makes the joined text, and so the slices
    // that main cuts from its front, the same from run to run while the files stay the same.
    files.sort();
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        // A file that cannot be opened is left out; with no files at all the result is empty.
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// The unit must not be empty, or the loop would never end.
QString repeatTo(const QString &unit, qsizetype size)
{
    QString text;
    // The last unit may overshoot before the cut, hence the extra room. Six characters repeated to
    // 2,097,152 take 349,526 copies, 2,097,156 characters, of which the last 4 are cut.
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

// Needs at least one run. The middle of the sorted times is taken, index 2 of 5, so a single
// disturbed run does not move the figure; an even count would give the upper of the two middle
// ones.
double medianMs(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measure(const char *name, const QString &text, bool raw)
{
    // A QString holds two bytes per character, so the rates are for UTF-16 in memory: 2,097,152
    // characters count as 4 MB.
    const double mb = double(text.size()) * 2 / (1024.0 * 1024.0);
    qsizetype found = 0;
    const double matchesOnly = medianMs(5, [&] { emailMatches(text); });
    // Each run starts with an empty list, so the de-duplication does the same work every time. The
    // count that remains in found is that of the last run.
    const double scan = medianMs(5, [&] {
        QStringList list;
        ExtractEmailsFromPage(list, text);
        found = list.size();
    });
    std::printf("%-40s %9lld chars  matches %9.2f ms (%8.1f MB/s)  with de-dup %9.2f ms", name,
        (long long)text.size(), matchesOnly, mb / (matchesOnly / 1000.0), scan);
    // The raw pass gets three runs instead of five. A matches/raw figure below 1 means that the
    // scanner took less time than the raw pattern.
    if (raw) {
        const double plain = medianMs(3, [&] { plainEmailMatches(text); });
        std::printf("  raw pass %9.2f ms (%8.1f MB/s)  matches/raw %.2f", plain,
            mb / (plain / 1000.0), matchesOnly / plain);
    } else {
        std::printf("  raw pass    skipped");
    }
    std::printf("  [%lld distinct]\n", (long long)found);
    // Shows each line before the next measurement starts, even when the output goes to a pipe or
    // file.
    std::fflush(stdout);
}

// The timing and the corpus check both go through here, so they exercise the same scan.
void thoroughScan(QStringList &list, const QString &text)
{
    ExtractContactEmailsFromPage(list, text);
}

// The rate of the thorough scan against the plain one; time per character should stay flat as
// the size doubles.
void measureThorough(const char *name, const QString &text)
{
    const double mb = double(text.size()) * 2 / (1024.0 * 1024.0);
    const double off = medianMs(5, [&] {
        QStringList list;
        ExtractEmailsFromPage(list, text);
    });
    const double on = medianMs(5, [&] {
        QStringList list;
        thoroughScan(list, text);
    });
    // The on/off rate is the plain time divided by the thorough time, so 0.50 means that the
    // thorough scan takes twice as long. Milliseconds times 1e6 are nanoseconds: 21 ms over
    // 2,097,152 characters is about 10 ns each.
    std::printf("%-40s %9lld chars  off %9.2f ms (%8.1f MB/s)  on %9.2f ms (%8.1f MB/s)  "
                "on/off rate %.2f  on ns/char %.2f\n",
        name, (long long)text.size(), off, mb / (off / 1000.0), on, mb / (on / 1000.0), off / on,
        on * 1e6 / double(text.size()));
    std::fflush(stdout);
}

void corpusFigures()
{
    int expected = 0;
    int found = 0;
    int placed = 0;
    int junkListed = 0;
    int plainFound = 0;
    for (const ContactShape &shape : contactShapes()) {
        QStringList list;
        thoroughScan(list, shape.page);
        expected += int(shape.thorough.size());
        for (const QString &address : shape.thorough) {
            // An address counts as placed when it has the same index in both lists. If a and b are
            // expected and b, a is listed, both are found and neither is placed; an extra entry at
            // the front shifts all that follow in the same way.
            const qsizetype at = list.indexOf(address);
            found += at >= 0;
            placed += at >= 0 && at == shape.thorough.indexOf(address);
        }
        for (const QString &junk : shape.junk)
            junkListed += list.contains(junk, Qt::CaseInsensitive);
        QStringList plain;
        // The plain scan is held against the addresses expected of the thorough one, so the gap
        // between the two counts shows what the thorough scan adds.
        ExtractEmailsFromPage(plain, shape.page);
        for (const QString &address : shape.thorough)
            plainFound += plain.contains(address);
        // Comparing whole lists also reports extra entries and a changed order, which the found
        // count does not show.
        if (list != shape.thorough)
            std::printf("  differs on \"%s\": %s\n", shape.name, qPrintable(list.join(u' ')));
    }
    std::printf("Corpus of %zu page shapes: thorough scan found %d of %d addresses (%d in their "
                "place), plain scan %d; wrong ones listed %d\n",
        contactShapes().size(), found, expected, placed, plainFound, junkListed);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    corpusFigures();
    // With this option the plain measurements are skipped; the corpus figures and the thorough
    // comparison still run.
    const bool thoroughOnly = app.arguments().contains(QStringLiteral("--thorough-only"));
    const QString html = docHtml();
    std::printf("HTML under /usr/share/doc: %lld chars\n", (long long)html.size());
    // Each step doubles the text, from an eighth to the whole, so a scan in linear time should
    // take about twice as long per step.
    for (int share : { 8, 4, 2, 1 }) {
        if (thoroughOnly)
            break;
        measure(qPrintable(QStringLiteral("html 1/%1").arg(share)), html.left(html.size() / share),
            true);
    }

    struct Adversary
    {
        const char *name;
        QString unit;
    };
    // Each unit is repeated up to the wanted size. With 4,094 letters before "@.", a matcher that
    // walked to the "@" from every start would need about 8.4 million steps for each 4,096
    // characters.
    const std::vector<Adversary> adversaries = {
        { "run of address chars, no @", QStringLiteral("a") },
        { "dotted run, no @", QStringLiteral("a.b-c_") },
        { "many @ and dots", QStringLiteral("a@.@a.") },
        { "@ runs", QStringLiteral("@@@@a") },
        { "addresses back to back", QStringLiteral("ab.cd@ef.gh.ij") },
        // Every start in a long run reaches the "@" before the domain fails.
        { "4K runs before a failing @", QString(4094, QLatin1Char('a')) + QStringLiteral("@.") },
        { "4K runs before a late failing domain",
            QString(4090, QLatin1Char('a')) + QStringLiteral("@bb.@") },
    };
    // Sizes in characters, not bytes; shifting right by 20 again gives the 2M to 16M of the
    // labels.
    const std::initializer_list<qsizetype> sizes
        = { qsizetype(2) << 20, qsizetype(4) << 20, qsizetype(8) << 20, qsizetype(16) << 20 };
    for (const Adversary &a : adversaries) {
        if (thoroughOnly)
            break;
        for (qsizetype size : sizes)
            measure(qPrintable(QStringLiteral("%1 %2M").arg(QLatin1String(a.name)).arg(size >> 20)),
                repeatTo(a.unit, size), true);
    }

    // The same inputs, and pages made of what only the thorough scan looks for.
    std::vector<Adversary> thorough = adversaries;
    // These units go into the copy, so the plain measurements above do not include them. The
    // references here stand for "@", "." and "&".
    thorough.push_back({ "character references", QStringLiteral("&#64;&#x2e;&amp;a") });
    // The doubled backslashes put single ones into the text, as a script would hold them.
    thorough.push_back({ "script escapes", QStringLiteral("\\u0040a\\x2e") });
    thorough.push_back({ "mail links", QStringLiteral("mailto:%61") });
    thorough.push_back({ "protected addresses", QStringLiteral("data-cfemail=\"ab12") });
    thorough.push_back({ "written-out marks", QStringLiteral("a [at] b [dot] ") });
    std::printf("\nThorough scan (page and decoded view, mail links, protected and written-out "
                "addresses) against the plain one\n");
    for (int share : { 8, 4, 2, 1 })
        measureThorough(
            qPrintable(QStringLiteral("html 1/%1").arg(share)), html.left(html.size() / share));
    for (const Adversary &a : thorough) {
        for (qsizetype size : sizes)
            measureThorough(
                qPrintable(QStringLiteral("%1 %2M").arg(QLatin1String(a.name)).arg(size >> 20)),
                repeatTo(a.unit, size));
    }
    return 0;
}
