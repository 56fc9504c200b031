// N sequential downloads through the page downloader against a loopback server, side by side
// with curl making the same N sequential requests (each on a new connection) in the same run.
// The server answers from a thread of its own, so that neither client waits for it on its own
// thread. Besides wall-clock time it reports processor time per request (this process, which
// also runs the server, plus curl's), which a busy machine disturbs far less.
//   bench_download [requests=200] [runs=5] [bodyBytes=2048]
#include "FixtureServer.h"
#include "net/PageDownloader.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

double cpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Processor time of this process and of its finished children, in ms.
double cpuNow()
{
    return cpuMs(RUSAGE_SELF) + cpuMs(RUSAGE_CHILDREN);
}

// Runs curl and waits for it; returns the elapsed milliseconds or -1.
double runCurl(const QString &curl, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(curl, arguments);
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? ms : -1;
}

void report(
    const char *what, const QList<double> &msPerRun, const QList<double> &cpuPerRun, int requests)
{
    const double ms = median(msPerRun);
    const double lo = *std::min_element(msPerRun.begin(), msPerRun.end());
    const double hi = *std::max_element(msPerRun.begin(), msPerRun.end());
    std::printf("%-34s %8.0f req/s  %7.3f ms/request  %7.3f ms processor/request  (runs: "
                "%.0f..%.0f ms total)\n",
        what, requests * 1000.0 / ms, ms / requests, median(cpuPerRun) / requests, lo, hi);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int requests = args.size() > 1 ? args.at(1).toInt() : 200;
    const int runs = args.size() > 2 ? args.at(2).toInt() : 5;
    const int bodyBytes = args.size() > 3 ? args.at(3).toInt() : 2048;

    QThread serverThread;
    QObject serverHome;
    serverHome.moveToThread(&serverThread);
    serverThread.start();
    FixtureServer *server = nullptr;
    bool listening = false;
    QMetaObject::invokeMethod(
        &serverHome,
        [&] {
            server = new FixtureServer;
            listening = server->start();
            server->route("/page",
                FixtureServer::text(QByteArray(bodyBytes, 'x'), "text/html; charset=utf-8"));
        },
        Qt::BlockingQueuedConnection);
    const auto stopServer = [&] {
        QMetaObject::invokeMethod(
            &serverHome, [&] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    };
    if (!listening) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        stopServer();
        return 1;
    }
    const QString url = server->url(QStringLiteral("/page"));

    Settings settings;
    settings.eRandom = QStringLiteral("0");
    StopFlag stop;
    PageDownloader downloader(settings, stop);

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QStringList curlBatch { QStringLiteral("-s"), QStringLiteral("-H"),
        QStringLiteral("Connection: close") };
    for (int i = 0; i < requests; ++i)
        curlBatch << url;

    QList<double> ours, curlOneProcess, curlPerRequest;
    QList<double> oursCpu, curlOneProcessCpu, curlPerRequestCpu;
    // One warm-up of each, not counted.
    QString source;
    downloader.DownloadURL(url, source, false);
    if (!curl.isEmpty())
        runCurl(curl, { QStringLiteral("-s"), url });

    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        double cpu = cpuNow();
        clock.start();
        int failures = 0;
        for (int i = 0; i < requests; ++i)
            failures += downloader.DownloadURL(url, source, false) ? 0 : 1;
        ours.append(double(clock.nsecsElapsed()) / 1e6);
        oursCpu.append(cpuNow() - cpu);
        if (failures)
            std::fprintf(stderr, "run %d: %d downloads failed\n", run, failures);

        if (curl.isEmpty())
            continue;
        cpu = cpuNow();
        curlOneProcess.append(runCurl(curl, curlBatch));
        curlOneProcessCpu.append(cpuNow() - cpu);
        // Fewer separate processes: their start dominates and the figure is per request anyway.
        const int separate = qMax(1, requests / 10);
        QElapsedTimer each;
        cpu = cpuNow();
        each.start();
        for (int i = 0; i < separate; ++i)
            runCurl(curl, { QStringLiteral("-s"), url });
        curlPerRequest.append(double(each.nsecsElapsed()) / 1e6 * requests / separate);
        curlPerRequestCpu.append((cpuNow() - cpu) * requests / separate);
    }

    std::printf("%d sequential GETs of %d bytes on 127.0.0.1, median of %d runs\n", requests,
        bodyBytes, runs);
    report("DownloadURL", ours, oursCpu, requests);
    if (!curl.isEmpty()) {
        report("curl, one process, N URLs", curlOneProcess, curlOneProcessCpu, requests);
        report("curl, one process per request", curlPerRequest, curlPerRequestCpu, requests);
        std::printf("DownloadURL time / curl one-process time: %.2f (processor time: %.2f)\n",
            median(ours) / median(curlOneProcess), median(oursCpu) / median(curlOneProcessCpu));
    } else {
        std::printf("curl not found: no reference figures\n");
    }
    stopServer();
    return 0;
}
