// E-mail scanning throughput: the program's scanner against one raw pass of the same pattern,
// on real HTML (the HTML files under /usr/share/doc, concatenated) and on adversarial text, at
// sizes doubling from 1 M to 32 M characters so that the growth of the time shows; then the
// thorough scan (the page and what it hides) against the plain one on the same inputs and on
// pages made of nothing but what each hidden form looks for, and what the thorough scan finds
// on the tests' corpus of page shapes. Figures: median of several runs and their range; rates in
// MB/s of the page as UTF-8 (these pages are ASCII: one byte a character) and in ns a character,
// whose ratio from 1 M to 32 M tells whether the time grows in proportion to the length.
#include "BenchProcess.h"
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

// A unit with "{v}" in it is repeated in variants: "{v}" becomes two consonants, cycled through
// a prime number of pairs. No two neighbouring repetitions are then the same, so a scanner's
// memo of the values it judged last cannot stand in for its work, while the addresses found stay
// a bounded list. The pair stands in place of two letters of the unit where it can, so that the
// marks stand as densely as before; consonants spell no word for "at" or "dot". Units without
// "{v}" never reach a judged value that a memo could skip.
constexpr QLatin1StringView kConsonants("bcdfghjklmnpqrstvwxyz");
constexpr int kVariants = 439; // the largest prime of at most 21 * 21

QString variantCode(int v)
{
    const qsizetype n = kConsonants.size();
    QString code;
    code += QLatin1Char(kConsonants[v / n]);
    code += QLatin1Char(kConsonants[v % n]);
    return code;
}

QString repeatVaried(const QString &unit, qsizetype size)
{
    if (!unit.contains(QLatin1String("{v}")))
        return repeatTo(unit, size);
    std::vector<QString> variants;
    variants.reserve(kVariants);
    for (int v = 0; v < kVariants; ++v)
        variants.push_back(QString(unit).replace(QLatin1String("{v}"), variantCode(v)));
    QString text;
    text.reserve(size + variants.front().size());
    for (size_t v = 0; text.size() < size; v = (v + 1) % variants.size())
        text += variants[v];
    text.truncate(size);
    return text;
}

struct Timing
{
    double median = 0; // ms
    double fastest = 0;
    double slowest = 0;
};

Timing timeRuns(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return { median(times), *std::min_element(times.begin(), times.end()),
        *std::max_element(times.begin(), times.end()) };
}

double medianMs(int runs, const std::function<void()> &work)
{
    return timeRuns(runs, work).median;
}

// Megabytes of the text as a page sends it (UTF-8).
double pageMB(const QString &text)
{
    return double(text.toUtf8().size()) / 1e6;
}

void measure(const char *name, const QString &text, bool raw)
{
    const double mb = pageMB(text);
    qsizetype found = 0;
    const double matchesOnly = medianMs(5, [&] { emailMatches(text); });
    const double scan = medianMs(5, [&] {
        QStringList list;
        ExtractEmailsFromPage(list, text);
        found = list.size();
    });
    std::printf("%-40s %9lld chars  matches %9.2f ms (%8.1f MB/s)  with de-dup %9.2f ms", name,
        (long long)text.size(), matchesOnly, mb / (matchesOnly / 1000.0), scan);
    if (raw) {
        const double plain = medianMs(3, [&] { plainEmailMatches(text); });
        std::printf("  raw pass %9.2f ms (%8.1f MB/s)  matches/raw %.2f", plain,
            mb / (plain / 1000.0), matchesOnly / plain);
    } else {
        std::printf("  raw pass    skipped");
    }
    std::printf("  [%lld distinct]\n", (long long)found);
    std::fflush(stdout);
}

// The timing and the corpus check both go through here, so they exercise the same scan.
void thoroughScan(QStringList &list, const QString &text)
{
    ExtractContactEmailsFromPage(list, text);
}

// The rate of the thorough scan against the plain one; time per character should stay flat as
// the size doubles. Gives the thorough scan's ns a character.
double measureThorough(const char *name, const QString &text)
{
    const double mb = pageMB(text);
    const int runs = text.size() > (qsizetype(8) << 20) ? 3 : 5;
    const Timing off = timeRuns(runs, [&] {
        QStringList list;
        ExtractEmailsFromPage(list, text);
    });
    qsizetype found = 0;
    const Timing on = timeRuns(runs, [&] {
        QStringList list;
        thoroughScan(list, text);
        found = list.size();
    });
    const double nsPerChar = on.median * 1e6 / double(text.size());
    std::printf("%-44s %9lld chars  off %8.2f ms (%8.1f MB/s)  on %8.2f ms [%8.2f-%8.2f] "
                "(%7.1f MB/s)  on/off rate %.2f  on ns/char %6.2f  [%lld found]\n",
        name, (long long)text.size(), off.median, mb / (off.median / 1000.0), on.median,
        on.fastest, on.slowest, mb / (on.median / 1000.0), off.median / on.median, nsPerChar,
        (long long)found);
    std::fflush(stdout);
    return nsPerChar;
}

// ns a character of one streaming read of a page of the given size (the library's search for a
// character it does not hold): what the memory costs a pass, against which the growth of the
// thorough scan from the smallest to the largest size is set.
double streamingReadNs(qsizetype size)
{
    const QString text = repeatTo(QStringLiteral("a"), size);
    volatile qsizetype sink = 0;
    // A read takes a fraction of a millisecond: many runs steady its median.
    const int runs = size > (qsizetype(8) << 20) ? 11 : 51;
    const double ms = medianMs(runs, [&] { sink = QStringView(text).indexOf(QChar(1)); });
    (void)sink;
    return ms * 1e6 / double(size);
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
    const bool thoroughOnly = app.arguments().contains(QStringLiteral("--thorough-only"));
    // --only TEXT: the shapes whose name holds TEXT.
    const qsizetype onlyAt = app.arguments().indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 ? app.arguments().value(onlyAt + 1) : QString();

    const QString html = docHtml();
    std::printf("HTML under /usr/share/doc: %lld chars\n", (long long)html.size());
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
    // --quick: 1 M and 4 M only, for a first look.
    const std::vector<qsizetype> sizes = app.arguments().contains(QStringLiteral("--quick"))
        ? std::vector<qsizetype> { qsizetype(1) << 20, qsizetype(4) << 20 }
        : std::vector<qsizetype> { qsizetype(1) << 20, qsizetype(2) << 20, qsizetype(4) << 20,
              qsizetype(8) << 20, qsizetype(16) << 20, qsizetype(32) << 20 };
    for (const Adversary &a : adversaries) {
        if (thoroughOnly)
            break;
        for (qsizetype size : sizes)
            measure(qPrintable(QStringLiteral("%1 %2M").arg(QLatin1String(a.name)).arg(size >> 20)),
                repeatTo(a.unit, size), true);
    }

    // The same inputs, and pages made of what only the thorough scan looks for.
    std::vector<Adversary> thorough = adversaries;
    thorough.push_back({ "character references", QStringLiteral("&#64;&#x2e;&amp;{v}") });
    thorough.push_back({ "script escapes", QStringLiteral("\\u0040{v}\\x2e") });
    thorough.push_back({ "mail links", QStringLiteral("mailto:%61") });
    thorough.push_back({ "protected addresses", QStringLiteral("data-cfemail=\"ab12") });
    thorough.push_back({ "written-out marks", QStringLiteral("{v} [at] b [dot] ") });
    // Marks of bracketed at-signs with no tag anywhere: each one's search for the tag around it
    // must stay within its window.
    thorough.push_back({ "bracketed at-signs, no tags", QStringLiteral("a[at]") });
    thorough.push_back({ "round at-signs, no tags", QStringLiteral("info (a) ") });
    thorough.push_back({ "marks in elements", QStringLiteral("<span>(at)</span>x") });
    thorough.push_back({ "words for at and dot", QStringLiteral("info at {v}op dot ") });
    thorough.push_back({ "local words", QStringLiteral("info \u00e4t {v}op punkt arroba ") });
    thorough.push_back({ "whole words-addresses", QStringLiteral("info at {v}op dot de ") });
    thorough.push_back({ "instructions", QStringLiteral("a[replace with @]b (remove this)") });
    thorough.push_back({ "Joomla cloaks",
        QStringLiteral("var addy1 = '{v}' + '&#64;';\naddy1 = addy1 + 'b' + '&#46;' + 'de';\n") });
    thorough.push_back({ "cloak marks", QStringLiteral("addy1=addy1+") });
    thorough.push_back({ "form fields",
        QStringLiteral("<input type=\"text\" value=\"you@{v}op.de\"><option value=\"a@b.de\">") });
    thorough.push_back({ "glued phone digits", QStringLiteral("Fax 462769info@moebel-{v}nsen.dk ") });
    std::printf("\nThorough scan (page and decoded view, mail links, protected, cloaked and "
                "written-out addresses, forms) against the plain one; the shapes' units varied "
                "from one repetition to the next\n");
    for (int share : { 8, 4, 2, 1 }) {
        if (!only.isEmpty())
            break;
        measureThorough(
            qPrintable(QStringLiteral("html 1/%1").arg(share)), html.left(html.size() / share));
    }
    struct Flatness
    {
        const char *name;
        double first;
        double last;
    };
    std::vector<Flatness> flatness;
    for (const Adversary &a : thorough) {
        if (!only.isEmpty() && !QLatin1String(a.name).contains(only))
            continue;
        double first = 0;
        double last = 0;
        for (qsizetype size : sizes) {
            last = measureThorough(
                qPrintable(QStringLiteral("%1 %2M").arg(QLatin1String(a.name)).arg(size >> 20)),
                repeatVaried(a.unit, size));
            if (first == 0)
                first = last;
        }
        flatness.push_back({ a.name, first, last });
    }
    const double readFirst = streamingReadNs(sizes.front());
    const double readLast = streamingReadNs(sizes.back());
    const double readExtra = readLast - readFirst;
    std::printf("\nThorough scan, ns a character at the smallest and the largest size (a ratio "
                "near 1: linear), and what the largest costs more a character; the same for one "
                "streaming read of a page, the memory's floor for each pass over it\n");
    std::printf("%-44s %6.2f -> %6.2f  ratio %.2f  extra %5.2f ns/char\n",
        "(one streaming read)", readFirst, readLast, readLast / readFirst, readExtra);
    for (const Flatness &f : flatness)
        std::printf("%-44s %6.2f -> %6.2f  ratio %.2f  extra %5.2f ns/char (%4.1f reads' worth)  "
                    "(%6.1f M chars/s at the largest)\n",
            f.name, f.first, f.last, f.last / f.first, f.last - f.first,
            readExtra > 0 ? (f.last - f.first) / readExtra : 0.0, 1000.0 / f.last);
    return 0;
}
