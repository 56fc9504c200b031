// Web sites read at once: an OpenStreetMap search of 200 places, every one with a web site (a home
// page and two contact pages) whose pages are answered after 200 ms, 5 in 100 of the sites dead
// (they take the connection and never answer), no random pause, a 10 s read limit, the mail check
// off (it would move every address of these domains aside). The same search runs with 1, 4, 8
// and 16 sites at once, in this process, against the sample service started beside it with its
// sites spread over 32 loopback hosts. Read several at once, a page has 5 s (--answer-ms) to
// begin its answer.
//
// Prints for every run the wall time, the processor time of this process (all its threads), the
// rows and those with an address, the requests to web sites, and whether the export (every row,
// every column) is byte for byte the export of the run with one site at a time, and the share of
// the ideal time (the one-at-a-time run's divided by the sites at once). With --repeat N each
// setting runs N times and the medians and ranges follow. Fails (exit status 1) when a run lists
// no row or finds no address, or an export differs.
//
//   bench_sites [--sites 1,4,8,16] [--places N] [--delay-ms N] [--dead P] [--service PATH]
//               [--repeat N] [--answer-ms N]
#include "BenchProcess.h"
#include "net/PageDownloader.h"
#include "places/ExportWriter.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/Prompter.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kSiteHosts = 32;
constexpr int kReadLimitMs = 10000;

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The service's lines up to the written config: its addresses, its authority and the config.
bool readStartLines(QProcess &service, QString &configFile)
{
    QStringList lines;
    while (lines.size() < 3) {
        if (!service.canReadLine() && !service.waitForReadyRead(120000))
            return false;
        while (service.canReadLine())
            lines.append(QString::fromUtf8(service.readLine()).trimmed());
    }
    std::printf("service: %s\n", qPrintable(lines.at(0)));
    configFile = lines.at(2).mid(7);
    return lines.at(2).startsWith(QLatin1String("config "));
}

// Requests to web sites logged since the last call.
int siteRequestsLogged(QFile &log)
{
    int requests = 0;
    for (const QByteArray &line : log.readAll().split('\n'))
        requests += line.contains("/site/") ? 1 : 0;
    return requests;
}

struct Figures
{
    int sites = 0;
    qint64 wallMs = 0;
    double cpuMs = 0;
    int rows = 0;
    int withEmail = 0;
    int requests = 0;
    QByteArray exported;
};

Figures runSearch(const ServicesConfig &services, int sitesAtOnce, int answerMs)
{
    Settings settings;
    settings.eRandom = QStringLiteral("0");
    settings.cExtractEmails = true;
    settings.cCheckMail = false;
    settings.eDelimiter = QStringLiteral(",");
    settings.cKeepJournal = false;
    settings.cmbPlaceSource = QStringLiteral("openstreetmap");
    settings.eSitesAtOnce = sitesAtOnce;
    ResultModel results;
    SilentPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    // Before the first run: the site readers take the limit over from it.
    session.IdHTTP1().setReadTimeoutOverride(kReadLimitMs);
    session.setSiteAnswerLimit(answerMs);
    SearchRun run(session);

    Figures figures;
    figures.sites = sitesAtOnce;
    const double cpu = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    run.start(QStringLiteral("cafe"), QStringLiteral("New York"), QStringLiteral("5000"));
    figures.wallMs = wall.elapsed();
    figures.cpuMs = processCpuMs() - cpu;

    figures.rows = results.rowCount();
    for (int row = 0; row < results.rowCount(); ++row)
        figures.withEmail += results.value(row, ColEmail).isEmpty() ? 0 : 1;
    QBuffer buffer(&figures.exported);
    buffer.open(QIODevice::WriteOnly);
    writeRecords(buffer, results, QString(), settings.eDelimiter, everyRow(results));
    return figures;
}

int run(const QStringList &arguments, const QString &home)
{
    QList<int> sitesAtOnce { 1, 4, 8, 16 };
    QString places = QStringLiteral("200");
    QString delayMs = QStringLiteral("200");
    QString deadPercent = QStringLiteral("5");
    QString servicePath = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../sample-service/sample-service");
    int repeat = 1;
    int answerMs = SearchSession::kSiteAnswerLimitMs;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &value = arguments.at(i + 1);
        if (arguments.at(i) == QLatin1String("--sites")) {
            sitesAtOnce.clear();
            for (const QString &n : value.split(QLatin1Char(',')))
                sitesAtOnce.append(qBound(1, n.toInt(), 16));
        } else if (arguments.at(i) == QLatin1String("--places")) {
            places = value;
        } else if (arguments.at(i) == QLatin1String("--delay-ms")) {
            delayMs = value;
        } else if (arguments.at(i) == QLatin1String("--dead")) {
            deadPercent = value;
        } else if (arguments.at(i) == QLatin1String("--service")) {
            servicePath = value;
        } else if (arguments.at(i) == QLatin1String("--repeat")) {
            repeat = qMax(1, value.toInt());
        } else if (arguments.at(i) == QLatin1String("--answer-ms")) {
            answerMs = value.toInt();
        }
    }

    QProcess service;
    // The log goes to a file that is read between runs: a pipe nobody drains would stall it.
    const QString logPath = home + QStringLiteral("/requests.log");
    service.setStandardErrorFile(logPath);
    service.start(servicePath,
        { QStringLiteral("--profile"), QStringLiteral("bench"), QStringLiteral("--size"), places,
            QStringLiteral("--site-delay-ms"), delayMs, QStringLiteral("--dead-sites"), deadPercent,
            QStringLiteral("--site-hosts"), QString::number(kSiteHosts), QStringLiteral("--log"),
            QStringLiteral("--write-config"), home + QStringLiteral("/config") });
    QString configFile;
    if (!service.waitForStarted(120000) || !readStartLines(service, configFile)) {
        std::fprintf(
            stderr, "bench_sites: the sample service %s did not start\n", qPrintable(servicePath));
        return 1;
    }
    const ServicesConfig services = readServicesConfig(QFileInfo(configFile).absolutePath());
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return 1;
    std::printf("%s places, site pages after %s ms, %s%% dead sites, %d s read limit, "
                "%d ms answer limit, %d site hosts\n",
        qPrintable(places), qPrintable(delayMs), qPrintable(deadPercent), kReadLimitMs / 1000,
        answerMs, kSiteHosts);
    std::printf("at_once  wall_ms  cpu_ms  rows  with_email  site_requests  speed-up  "
                "of_ideal  cpu_vs_first  export\n");
    std::fflush(stdout);

    bool failed = false;
    QList<Figures> all;
    QList<QPair<int, std::vector<double>>> walls; // by sites at once
    for (const int sites : std::as_const(sitesAtOnce)) {
        walls.append(qMakePair(sites, std::vector<double>()));
        for (int round = 0; round < repeat; ++round) {
            siteRequestsLogged(log);
            Figures figures = runSearch(services, sites, answerMs);
            // The service logs a request before it answers it: by now every one is in the file.
            figures.requests = siteRequestsLogged(log);
            all.append(figures);
            walls.last().second.push_back(double(figures.wallMs));
            const Figures &first = all.first();
            const bool same = figures.exported == first.exported;
            const double speedUp = double(first.wallMs) / double(qMax<qint64>(1, figures.wallMs));
            std::printf("%7d  %7lld  %6.0f  %4d  %10d  %13d  %8.2f  %7.0f%%  %11.2f  %s (%s)\n",
                sites, static_cast<long long>(figures.wallMs), figures.cpuMs, figures.rows,
                figures.withEmail, figures.requests, speedUp,
                100 * speedUp * sitesAtOnce.first() / sites, figures.cpuMs / qMax(1.0, first.cpuMs),
                same ? "identical" : "DIFFERENT",
                QCryptographicHash::hash(figures.exported, QCryptographicHash::Sha256)
                    .toHex()
                    .left(12)
                    .constData());
            std::fflush(stdout);
            if (figures.rows == 0 || figures.withEmail == 0 || figures.requests == 0) {
                std::fprintf(stderr, "bench_sites: the run read no site or listed no row\n");
                failed = true;
            }
            failed = failed || !same;
        }
    }
    if (repeat > 1) {
        const double one = median(walls.first().second);
        std::printf("\nmedians of %d runs (wall ms, range), share of the ideal time (the first "
                    "setting's median divided by the sites at once)\n",
            repeat);
        for (const auto &[sites, values] : std::as_const(walls)) {
            const double m = median(values);
            std::printf("%7d  %9.0f  (%.0f to %.0f)  %5.0f%% of ideal\n", sites, m,
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()),
                100 * (one * walls.first().first / sites) / m);
        }
    }

    service.terminate();
    service.waitForFinished(30000);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Caches, journal and settings go to a folder of this run, never the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    for (const char *variable : { "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" }) {
        const QString folder = home.path() + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(folder);
        qputenv(variable, folder.toLocal8Bit());
    }
    QCoreApplication app(argc, argv);
    return run(QCoreApplication::arguments(), home.path());
}
