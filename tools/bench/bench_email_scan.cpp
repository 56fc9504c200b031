// E-mail scanning throughput: the program's scanner against one raw pass of the same pattern,
// on real HTML (the HTML files under /usr/share/doc, concatenated) and on adversarial text, at
// growing sizes so that the growth of the time shows. Figures: median of several runs.
#include "mail/EmailScanner.h"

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
    files.sort();
    for (const QString &name : std::as_const(files)) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QString repeatTo(const QString &unit, qsizetype size)
{
    QString text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text += unit;
    text.truncate(size);
    return text;
}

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
    const double mb = double(text.size()) * 2 / (1024.0 * 1024.0);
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString html = docHtml();
    std::printf("HTML under /usr/share/doc: %lld chars\n", (long long)html.size());
    for (int share : { 8, 4, 2, 1 })
        measure(qPrintable(QStringLiteral("html 1/%1").arg(share)), html.left(html.size() / share),
            true);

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
    for (const Adversary &a : adversaries) {
        for (qsizetype size :
            { qsizetype(2) << 20, qsizetype(4) << 20, qsizetype(8) << 20, qsizetype(16) << 20 })
            measure(qPrintable(QStringLiteral("%1 %2M").arg(QLatin1String(a.name)).arg(size >> 20)),
                repeatTo(a.unit, size), true);
    }
    return 0;
}
