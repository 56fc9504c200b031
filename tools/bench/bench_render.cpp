// The sealed page on its own: wall time per rendered page (a Joomla cloak, a document.write page
// and a page of ordinary size with both), one page at a time and three at once, and the memory it
// takes: this process's peak and the resident memory of the engine's own processes after the
// pages. Then what the thorough reading finds on the tests' page shapes (addresses found, placed
// and wrong ones listed). Figures: median of several runs.
//
//   bench_render [--pages N]
#include "BenchProcess.h"
#include "ContactShapes.h"
#include "ScriptRenderer.h"
#include "mail/AddressRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Resident memory of every process below this one (the engine's zygote, renderers, GPU and
// utility processes).
long descendantsKiB()
{
    // A snapshot of the process table taken before the walk below, so a process started after it
    // is not counted. PPid is a plain number, read with the same helper as the memory figures.
    std::vector<std::pair<long, long>> parentOf; // pid, ppid
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &pid : pids) {
        // /proc also holds folders that are not processes; a name that does not parse as a number
        // is passed over.
        bool ok = false;
        const long number = pid.toLong(&ok);
        if (ok)
            parentOf.emplace_back(
                number, statusKiB(QStringLiteral("/proc/%1/status").arg(pid), "PPid"));
    }
    // The list doubles as the work queue: children found are appended while the loop runs, so
    // grandchildren are reached too. It must be walked by index, since push_back can move the
    // elements. This process is the seed and its own memory is not added.
    std::vector<long> ours { long(getpid()) };
    long total = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        for (const auto &[pid, ppid] : parentOf) {
            if (ppid == ours[i]) {
                ours.push_back(pid);
                // VmRSS includes shared pages, so memory that several engine processes share is
                // counted once for each of them.
                total += statusKiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS");
            }
        }
    }
    return total;
}

QString cloakPage(int i)
{
    return QStringLiteral(
        "<html><body><p>Mail: <span id=\"cloak%1\">protected</span><script>"
        "document.getElementById('cloak%1').innerHTML = '';"
        "var prefix = '&#109;a' + 'i&#108;' + '&#116;o'; var path = 'hr' + 'ef' + '=';"
        "var addy%1 = 'info' + '&#64;'; addy%1 = addy%1 + 'shop%1' + '&#46;' + 'de';"
        "document.getElementById('cloak%1').innerHTML += '<a ' + path + '\\'' + prefix + ':' + "
        "addy%1 + '\\'>' + addy%1 + '<\\/a>';</script></p></body></html>")
        .arg(i);
}

QString writePage(int i)
{
    return QStringLiteral("<html><body><script>var user = 'kontakt'; var site = 'laden%1.de';"
                          "document.write('<a href=\"mailto:' + user + '@' + site + "
                          "'\">Mail</a>');</script></body></html>")
        .arg(i);
}

// About 60 KB of markup around both, as a real contact page with its navigation and footer.
QString fullPage(int i)
{
    QString filler;
    for (int n = 0; n < 300; ++n)
        filler += QStringLiteral("<li><a href=\"/p/%1\">Eintrag %1</a> mit etwas Text, der eine "
                                 "Zeile f&uuml;llt.</li>\n")
                      .arg(n);
    // Both script pages are stripped to their body content before they are joined: mid(12) drops
    // "<html><body>", chopped(14) drops "</body></html>". Changing the wrapper in cloakPage or
    // writePage means changing these counts.
    return QStringLiteral("<html><head><title>Kontakt</title><link rel=stylesheet href=\"/s.css\">"
                          "<script src=\"/jquery.js\"></script></head><body><nav><ul>")
        + filler + QStringLiteral("</ul></nav>") + cloakPage(i).mid(12).chopped(14)
        + writePage(i).mid(12).chopped(14)
        + QStringLiteral("<footer>Impressum</footer></body></html>");
}

// Needs at least one value. With an even count it averages the two middle ones: for 30 values,
// those at index 14 and 15 after sorting.
double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QUrl siteUrl(int i)
{
    return QUrl(QStringLiteral("https://www.shop%1.de/kontakt").arg(i));
}

// Renders one page after the other. The clock covers building the markup and rendering it, but not
// the address extraction that follows.
void measure(ScriptRenderer &renderer, const char *name, QString (*make)(int), int pages)
{
    std::vector<double> times;
    int found = 0;
    for (int i = 0; i < pages; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Every page from a site of its own, as in a search.
        const QString text = renderer.renderedText(make(i), siteUrl(i), {});
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        QStringList addresses;
        ExtractContactEmailsFromPage(addresses, text);
        // Counts pages, not addresses: a full page carries two, and finding either is enough.
        found += addresses.isEmpty() ? 0 : 1;
    }
    std::printf("%-28s %4d pages  median %7.1f ms  min %7.1f  max %7.1f  pages with address %d\n",
        name, pages, medianOf(times), *std::min_element(times.begin(), times.end()),
        *std::max_element(times.begin(), times.end()), found);
    std::fflush(stdout);
}

// Splits the pages among three threads by stride: with 30 pages, thread 0 takes 0, 3, 6 and so on,
// ten for each. The addresses start at shop1000, apart from those measure() used as long as it had
// no more than 1000 pages.
void measureAtOnce(ScriptRenderer &renderer, int pages)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<QThread *> threads;
    for (int t = 0; t < 3; ++t) {
        threads.push_back(QThread::create([&renderer, pages, t] {
            for (int i = t; i < pages; i += 3)
                renderer.renderedText(fullPage(i), siteUrl(1000 + i), {});
        }));
        threads.back()->start();
    }
    // The threads hold the renderer by reference, so all are waited for before returning. Events
    // are processed meanwhile, because a plain wait() would stall work queued to this thread.
    for (QThread *thread : threads) {
        while (!thread->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        delete thread;
    }
    // Elapsed time divided by the pages, not the time one page takes: 30 pages in 6000 ms print as
    // 200 ms, though each reader spent about 600 ms on one.
    std::printf("%-28s %4d pages  %7.1f ms a page (wall over all)\n", "full page, 3 readers", pages,
        double(clock.elapsed()) / pages);
}

// Reads the shapes' markup directly, without the renderer.
void corpusFigures()
{
    int expected = 0;
    int found = 0;
    int placed = 0;
    int wrong = 0;
    for (const ContactShape &shape : contactShapes()) {
        QStringList list;
        ExtractContactEmailsFromPage(list, shape.page);
        expected += int(shape.thorough.size());
        for (const QString &address : shape.thorough) {
            const qsizetype at = list.indexOf(address);
            found += at >= 0;
            // In its place means the same index in both lists, so one extra address in front
            // shifts the rest: expected a, b and listed x, a, b gives found 2, placed 0, wrong 1.
            placed += at >= 0 && at == shape.thorough.indexOf(address);
        }
        for (const QString &address : list)
            wrong += shape.thorough.contains(address) ? 0 : 1;
    }
    std::printf("Corpus of %zu page shapes: found %d of %d addresses (%d in their place); wrong "
                "ones listed %d\n",
        contactShapes().size(), found, expected, placed, wrong);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int pages = 30;
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--pages"));
    // Without a value after the option the default stays. Text that is not a number converts to 0
    // and so becomes 3, which gives each of the three readers a page.
    if (at > 0 && at + 1 < arguments.size())
        pages = qMax(3, arguments.at(at + 1).toInt());

    // Needs no engine, so these figures are printed even where the sandbox check below ends the
    // run.
    corpusFigures();
    if (!ScriptRenderer::sandboxUsable()) {
        std::printf("%s\n", qPrintable(ScriptRenderer::sandboxNotice()));
        return 1;
    }
    // Taken before the renderer exists, so that the peak printed at the end can be compared with
    // it.
    const long before = statusKiB(QStringLiteral("/proc/self/status"), "VmHWM");
    ScriptRenderer renderer;
    QElapsedTimer start;
    start.start();
    // Rendered apart so that the engine's start does not count in the figures of the first
    // measure() call.
    renderer.renderedText(writePage(0), QUrl(QStringLiteral("https://www.shop.de/")), {});
    std::printf(
        "first page (the engine starts): %lld ms\n", static_cast<long long>(start.elapsed()));
    measure(renderer, "Joomla cloak", cloakPage, pages);
    measure(renderer, "document.write", writePage, pages);
    measure(renderer, "full page (60 KB, both)", fullPage, pages);
    measureAtOnce(renderer, pages);
    // The engine's processes are summed here while the renderer is still alive.
    std::printf("memory: this process peak %ld KiB (%ld KiB before the engine), engine processes "
                "%ld KiB resident; pages rendered %d, given up %d, requests refused %d\n",
        statusKiB(QStringLiteral("/proc/self/status"), "VmHWM"), before, descendantsKiB(),
        renderer.rendered(), renderer.givenUp(), renderer.refusedRequests());
    return 0;
}
