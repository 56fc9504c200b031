// A whole search against the offline sample service, side by side with curl fetching the same
// addresses in the same order: 10 pages of 100 places, every place with a details page, three in
// ten harvested from their web site (home page and two contact pages), no random pause.
//
// The parent starts the service once, then for every run starts itself again as a child that
// does one search (so that each run has its own place-id register and its own peak memory),
// takes the addresses of that run from the service's request log, and replays them with one curl
// process. It prints every run and the medians.
//
// With --scripts, every run is made twice, with page scripts off and on (the sealed page), and
// the two are compared: the wall time with rendering against without, and the share of the web
// site pages read that needed rendering.
//
//   bench_search [--runs N] [--service PATH] [--curl PATH] [--scripts] [--profile NAME]
#include "ScriptRenderer.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/Prompter.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "text/Random.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kPlaces = 1000; // 10 pages of 100
const QString kCategory = QStringLiteral("cafe");
const QString kLocation = QStringLiteral("New York");
const QString kRadius = QStringLiteral("5000");

class SilentPrompter final : public Prompter
{
public:
    void message(Icon, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool confirm(Icon, const QString &) override { return false; }
};

long statusKiB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

qint64 cpuMs(const struct rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// One search in this process; prints "wall_ms rows with_email baseline_kib peak_kib cpu_ms
// rendered given_up".
int runChild(const QString &configFolder, ScriptRenderer *renderer)
{
    const ServicesConfig services = readServicesConfig(configFolder);
    Settings settings;
    settings.eRandom = QStringLiteral("0");
    settings.cExtractEmails = true;
    settings.eDelimiter = QStringLiteral(",");
    Random::seed(1);
    ResultModel results;
    SilentPrompter prompter;
    settings.cRunScripts = renderer != nullptr;
    SearchSession session(settings, services, results, prompter);
    session.setScriptRunner(renderer);
    session.FBToken = QStringLiteral("SAMPLETOKEN");
    SearchRun run(session);

    const long baseline = statusKiB("VmHWM");
    struct rusage before = {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    run.start(kCategory, kLocation, kRadius);
    const qint64 wall = timer.elapsed();
    struct rusage after = {};
    getrusage(RUSAGE_SELF, &after);

    int withEmail = 0;
    for (int row = 0; row < results.rowCount(); ++row)
        withEmail += results.data(results.index(row, ColEmail)).toString().isEmpty() ? 0 : 1;
    std::printf("%lld %d %d %ld %ld %lld %d %d\n", static_cast<long long>(wall),
        results.rowCount(), withEmail, baseline, statusKiB("VmHWM"),
        static_cast<long long>(cpuMs(after) - cpuMs(before)), renderer ? renderer->rendered() : 0,
        renderer ? renderer->givenUp() : 0);
    return 0;
}

struct CurlResult
{
    qint64 wallMs = 0;
    qint64 cpuMs = 0;
    long peakKiB = 0;
    int exitCode = -1;
};

// curl started directly (no shell) and waited for with wait4, which gives its peak memory.
CurlResult runCurl(const QString &curl, const QString &configFile)
{
    const QByteArray program = curl.toLocal8Bit();
    const QByteArray config = configFile.toLocal8Bit();
    char *argv[] = { const_cast<char *>(program.constData()), const_cast<char *>("--config"),
        const_cast<char *>(config.constData()), nullptr };
    CurlResult result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.constData(), nullptr, nullptr, argv, environ) != 0)
        return result;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.wallMs = timer.elapsed();
    result.peakKiB = usage.ru_maxrss;
    result.cpuMs = cpuMs(usage);
    return result;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename T> QString spread(const std::vector<T> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 .. %2").arg(*low).arg(*high);
}

// Reads the service's first lines: its addresses, its authority and the written config.
bool readStartLines(QProcess &service, QString &caFile, QString &configFile)
{
    QStringList lines;
    while (lines.size() < 3) {
        if (!service.canReadLine() && !service.waitForReadyRead(120000))
            return false;
        while (service.canReadLine())
            lines.append(QString::fromUtf8(service.readLine()).trimmed());
    }
    std::printf("service: %s\n", qPrintable(lines.at(0)));
    caFile = lines.at(1).mid(3);
    configFile = lines.at(2).mid(7);
    return true;
}

// The addresses of the requests logged since the last call, in order. The service logs a request
// before it answers it, so once a client has its last answer the whole run is in the file.
QStringList takeLoggedAddresses(QFile &log, QByteArray &pending)
{
    pending += log.readAll();
    QStringList addresses;
    const qsizetype lineEnd = pending.lastIndexOf('\n');
    if (lineEnd < 0)
        return addresses;
    for (const QByteArray &line : pending.left(lineEnd).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields.at(0).startsWith("http"))
            addresses.append(QString::fromUtf8(fields.at(0)));
    }
    pending.remove(0, lineEnd + 1);
    return addresses;
}

QByteArray curlQuoted(const QString &text)
{
    QByteArray out = text.toUtf8();
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// A child run of one mode; false when it failed. figures: its printed fields.
bool runOne(const QString &configFolder, bool scripts, QList<QByteArray> &figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments { QStringLiteral("--child"), configFolder };
    if (scripts)
        arguments.append(QStringLiteral("--scripts"));
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    figures = child.readAllStandardOutput().trimmed().split(' ');
    return figures.size() == 8;
}

// Page scripts off against on, run after run; the sealed page's cost on a whole search.
int compareScripts(int runs, const QString &configFolder, QFile &log, QByteArray &pending)
{
    std::vector<qint64> offWall, onWall;
    std::vector<double> ratio, share;
    std::vector<long> offPeak, onPeak;
    std::printf("run  off_ms  on_ms  on/off  site_pages  rendered  given_up  share  "
                "with_email_off  with_email_on  peak_off_KiB  peak_on_KiB\n");
    for (int run = 1; run <= runs; ++run) {
        takeLoggedAddresses(log, pending);
        QList<QByteArray> off;
        QList<QByteArray> on;
        if (!runOne(configFolder, false, off)) {
            std::fprintf(stderr, "bench_search: the search run failed\n");
            return 1;
        }
        takeLoggedAddresses(log, pending);
        if (!runOne(configFolder, true, on)) {
            std::fprintf(stderr, "bench_search: the search run with page scripts failed\n");
            return 1;
        }
        int sitePages = 0;
        for (const QString &address : takeLoggedAddresses(log, pending))
            sitePages += address.contains(QLatin1String("/site/"));
        const int rendered = on.at(6).toInt();
        const int givenUp = on.at(7).toInt();
        offWall.push_back(off.at(0).toLongLong());
        onWall.push_back(on.at(0).toLongLong());
        offPeak.push_back(off.at(4).toLong());
        onPeak.push_back(on.at(4).toLong());
        ratio.push_back(double(onWall.back()) / double(qMax<qint64>(1, offWall.back())));
        share.push_back(sitePages ? double(rendered + givenUp) / sitePages : 0.0);
        std::printf("%3d  %6lld  %5lld  %6.2f  %10d  %8d  %8d  %5.3f  %14s  %13s  %12ld  %11ld\n",
            run, static_cast<long long>(offWall.back()), static_cast<long long>(onWall.back()),
            ratio.back(), sitePages, rendered, givenUp, share.back(), off.at(2).constData(),
            on.at(2).constData(), offPeak.back(), onPeak.back());
        std::fflush(stdout);
    }
    std::printf("\nmedian of %d runs (min .. max):\n", runs);
    std::printf("  scripts off: %lld ms (%s), peak %ld KiB\n",
        static_cast<long long>(median(offWall)), qPrintable(spread(offWall)), median(offPeak));
    std::printf("  scripts on:  %lld ms (%s), peak %ld KiB (this process; the engine's own "
                "processes come on top)\n",
        static_cast<long long>(median(onWall)), qPrintable(spread(onWall)), median(onPeak));
    std::printf("  on / off wall time: %.2f (%s); share of site pages rendered: %.3f\n",
        median(ratio), qPrintable(spread(ratio)), median(share));
    return 0;
}

int runParent(const QStringList &arguments)
{
    int runs = 5;
    bool scripts = false;
    QString profile = QStringLiteral("bench");
    QString servicePath = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../sample-service/sample-service");
    QString curl = QStringLiteral("curl");
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = qMax(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--service"))
            servicePath = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--curl"))
            curl = arguments.at(i + 1);
        else if (arguments.at(i) == QLatin1String("--profile"))
            profile = arguments.at(i + 1);
    }
    scripts = arguments.contains(QStringLiteral("--scripts"));

    QTemporaryDir work;
    QProcess service;
    // The log goes to a file: a pipe that nobody drains while curl runs would stall the service.
    const QString logPath = work.path() + QStringLiteral("/requests.log");
    service.setStandardErrorFile(logPath);
    service.start(servicePath,
        { QStringLiteral("--profile"), profile, QStringLiteral("--size"),
            QString::number(kPlaces), QStringLiteral("--log"), QStringLiteral("--write-config"),
            work.path() });
    QString caFile;
    QString configFile;
    if (!work.isValid() || !service.waitForStarted(120000)
        || !readStartLines(service, caFile, configFile)) {
        std::fprintf(
            stderr, "bench_search: the sample service %s did not start\n", qPrintable(servicePath));
        return 1;
    }
    const QString configFolder = QFileInfo(configFile).absolutePath();
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return 1;
    QByteArray pending;
    if (scripts) {
        const int result = compareScripts(runs, configFolder, log, pending);
        service.terminate();
        service.waitForFinished(30000);
        return result;
    }

    std::vector<qint64> searchWall, curlWall;
    std::vector<double> searchRate, curlRate, ratio;
    std::vector<long> searchPeak, searchGrowth, curlPeak;
    std::vector<qint64> searchCpu, curlCpu;
    std::printf("run  requests  search_ms  search_req/s  search_peak_KiB (growth)  curl_ms  "
                "curl_req/s  curl_peak_KiB  ratio  rows  with_email\n");
    for (int run = 1; run <= runs; ++run) {
        takeLoggedAddresses(log, pending); // anything left from before
        QList<QByteArray> figures;
        if (!runOne(configFolder, false, figures)) {
            std::fprintf(stderr, "bench_search: the search run failed\n");
            return 1;
        }
        const QStringList addresses = takeLoggedAddresses(log, pending);
        if (addresses.isEmpty()) {
            std::fprintf(stderr, "bench_search: no figures from the search run\n");
            return 1;
        }
        const qint64 wall = figures.at(0).toLongLong();
        const long baseline = figures.at(3).toLong();
        const long peak = figures.at(4).toLong();

        // The same addresses for curl: new connection for each, as the program does.
        const QString curlConfig = work.path() + QStringLiteral("/replay-%1.curl").arg(run);
        QFile file(curlConfig);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        file.write("silent\ncacert = " + curlQuoted(caFile) + "\nheader = \"Connection: close\"\n");
        for (const QString &address : addresses)
            file.write("url = " + curlQuoted(address) + "\noutput = \"/dev/null\"\n");
        file.close();
        const CurlResult replay = runCurl(curl, curlConfig);
        const qsizetype replayed = takeLoggedAddresses(log, pending).size();
        if (replayed != addresses.size())
            std::fprintf(stderr, "bench_search: curl made %lld requests, the search %lld\n",
                static_cast<long long>(replayed), static_cast<long long>(addresses.size()));
        if (replay.exitCode != 0)
            std::fprintf(stderr, "bench_search: curl ended with %d\n", replay.exitCode);

        const double rate = addresses.size() * 1000.0 / qMax<qint64>(1, wall);
        const double curlR = addresses.size() * 1000.0 / qMax<qint64>(1, replay.wallMs);
        searchWall.push_back(wall);
        searchRate.push_back(rate);
        searchPeak.push_back(peak);
        searchGrowth.push_back(peak - baseline);
        curlWall.push_back(replay.wallMs);
        searchCpu.push_back(figures.at(5).toLongLong());
        curlCpu.push_back(replay.cpuMs);
        curlRate.push_back(curlR);
        curlPeak.push_back(replay.peakKiB);
        ratio.push_back(static_cast<double>(wall) / qMax<qint64>(1, replay.wallMs));
        std::printf(
            "%3d  %8lld  %9lld  %12.1f  %15ld (%ld)  %7lld  %10.1f  %13ld  %5.2f  %4s  %10s\n", run,
            static_cast<long long>(addresses.size()), static_cast<long long>(wall), rate, peak,
            peak - baseline, static_cast<long long>(replay.wallMs), curlR, replay.peakKiB,
            ratio.back(), figures.at(1).constData(), figures.at(2).constData());
        std::fflush(stdout);
    }

    std::printf("\nmedian of %d runs (min .. max):\n", runs);
    std::printf("  search: %lld ms (%s), %.1f requests/s, peak %ld KiB (%s), growth %ld KiB\n",
        static_cast<long long>(median(searchWall)), qPrintable(spread(searchWall)),
        median(searchRate), median(searchPeak), qPrintable(spread(searchPeak)),
        median(searchGrowth));
    std::printf("  curl:   %lld ms (%s), %.1f requests/s, peak %ld KiB\n",
        static_cast<long long>(median(curlWall)), qPrintable(spread(curlWall)), median(curlRate),
        median(curlPeak));
    std::printf("  search / curl wall time: %.2f (%s)\n", median(ratio), qPrintable(spread(ratio)));
    // Processor time is less at the mercy of other load on the machine than wall time.
    std::printf("  processor time: search %lld ms (%s), curl %lld ms (%s)\n",
        static_cast<long long>(median(searchCpu)), qPrintable(spread(searchCpu)),
        static_cast<long long>(median(curlCpu)), qPrintable(spread(curlCpu)));

    service.terminate();
    service.waitForFinished(30000);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bool child = false;
    bool scripts = false;
    for (int i = 1; i < argc; ++i) {
        child = child || QByteArray(argv[i]) == "--child";
        scripts = scripts || QByteArray(argv[i]) == "--scripts";
    }
    if (child && scripts) {
        // The sealed page needs a GUI application, off screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QGuiApplication app(argc, argv);
        ScriptRenderer renderer;
        return runChild(QCoreApplication::arguments().at(2), &renderer);
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (child)
        return runChild(arguments.at(2), nullptr);
    return runParent(arguments);
}
