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
// With --mail-check, every run is made twice, with the mail-domain check off and on; on, it asks
// a DNS server of the parent's own on a loopback address, which answers every question with an MX
// after 50 ms (port 53, where the resolver asks: this needs root or CAP_NET_BIND_SERVICE). Every
// place of the bench profile has a mail domain of its own, so a run asks about as many domains as
// it lists places with an address. It compares the wall times and the domains asked against the
// distinct domains of the rows. Every run of every mode has an empty cache folder of its own; the
// mail-domain check is off in the other modes.
//
//   bench_search [--runs N] [--service PATH] [--curl PATH] [--scripts | --mail-check]
//                [--profile NAME] [--places N]
#include "BenchProcess.h"
#include "DnsAnswers.h"
#include "DnsmasqProcess.h"
#include "ScriptRenderer.h"
#include "mail/BestEmail.h"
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
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <type_traits>
#include <vector>

extern char **environ;

namespace {

constexpr int kPlaces = 1000; // 10 pages of 100, unless --places says otherwise
const QString kCategory = QStringLiteral("cafe");
const QString kLocation = QStringLiteral("New York");
const QString kRadius = QStringLiteral("5000");

qint64 cpuMs(const struct rusage &usage)
{
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Answers every DNS question with an MX after kDelayMs, on a thread of its own, each answer on a
// timer of its own: the questions in flight wait side by side, as at a real resolver.
class SlowDns final
{
public:
    static constexpr int kDelayMs = 50;

    SlowDns() { m_receiver.moveToThread(&m_thread); }
    ~SlowDns()
    {
        if (!m_thread.isRunning())
            return;
        QMetaObject::invokeMethod(
            &m_receiver,
            [this] {
                delete m_socket;
                m_socket = nullptr;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    SlowDns(const SlowDns &) = delete;
    SlowDns &operator=(const SlowDns &) = delete;

    bool start()
    {
        m_address = DnsmasqProcess::unusedLoopbackAddress();
        if (m_address.isNull())
            return false;
        m_thread.start();
        bool bound = false;
        QMetaObject::invokeMethod(
            &m_receiver, [this, &bound] { bound = listen(); }, Qt::BlockingQueuedConnection);
        return bound;
    }
    QHostAddress address() const { return m_address; }

private:
    bool listen()
    {
        m_socket = new QUdpSocket;
        if (!m_socket->bind(m_address, 53))
            return false;
        QObject::connect(m_socket, &QUdpSocket::readyRead, &m_receiver, [this] {
            while (m_socket->hasPendingDatagrams()) {
                QHostAddress from;
                quint16 port = 0;
                QByteArray query(int(m_socket->pendingDatagramSize()), '\0');
                m_socket->readDatagram(query.data(), query.size(), &from, &port);
                QTimer::singleShot(kDelayMs, &m_receiver, [this, query, from, port] {
                    if (m_socket)
                        m_socket->writeDatagram(DnsAnswers::answer(query, 0,
                                                    { DnsAnswers::mx(10, "mail.sample.example") }),
                            from, port);
                });
            }
        });
        return true;
    }

    QThread m_thread;
    QObject m_receiver;
    QUdpSocket *m_socket = nullptr; // lives on m_thread
    QHostAddress m_address;
};

// One search in this process; prints "wall_ms rows with_email baseline_kib peak_kib cpu_ms
// rendered given_up lookups distinct_domains". nameserver: the mail-domain check asks it; empty:
// the check is off.
int runChild(const QString &configFolder, const QString &nameserver, ScriptRenderer *renderer)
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
    settings.cCheckMail = !nameserver.isEmpty();
    SearchSession session(settings, services, results, prompter);
    session.setScriptRunner(renderer);
    if (!nameserver.isEmpty())
        session.setNameserver(QHostAddress(nameserver));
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
    QSet<QString> domains;
    for (int row = 0; row < results.rowCount(); ++row) {
        const QString email = results.value(row, ColEmail);
        withEmail += email.isEmpty() ? 0 : 1;
        // Addresses are joined with ";" where the delimiter is ",".
        for (const QString &address :
            (email + u';' + results.value(row, ColUndeliverable)).split(u';', Qt::SkipEmptyParts))
            domains.insert(emailDomain(address.trimmed()));
    }
    std::printf("%lld %d %d %ld %ld %lld %d %d %d %lld\n", static_cast<long long>(wall),
        results.rowCount(), withEmail, baseline, statusKiB("VmHWM"),
        static_cast<long long>(cpuMs(after) - cpuMs(before)), renderer ? renderer->rendered() : 0,
        renderer ? renderer->givenUp() : 0, session.mailLookupsAsked(),
        static_cast<long long>(domains.size()));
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

template <typename T> QString spread(const std::vector<T> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    if constexpr (std::is_floating_point_v<T>)
        return QStringLiteral("%1 .. %2").arg(*low, 0, 'f', 3).arg(*high, 0, 'f', 3);
    else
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

constexpr int kChildFigures = 10;

// A child run of one mode, with a cache folder of its own (no geocoding answer or mail verdict
// kept from an earlier run); false when it failed. figures: its printed fields. nameserver: the
// mail-domain check asks it; empty: the check is off.
bool runOne(const QString &configFolder, bool scripts, QList<QByteArray> &figures,
    const QString &nameserver = QString())
{
    QTemporaryDir cache;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments { QStringLiteral("--child"), configFolder };
    if (scripts)
        arguments.append(QStringLiteral("--scripts"));
    if (!nameserver.isEmpty())
        arguments += { QStringLiteral("--nameserver"), nameserver };
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!cache.isValid() || !child.waitForFinished(-1) || child.exitCode() != 0)
        return false;
    figures = child.readAllStandardOutput().trimmed().split(' ');
    return figures.size() == kChildFigures;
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

// The mail-domain check off against on, run after run; its cost on a whole search whose domains
// all answer after SlowDns::kDelayMs.
int compareMailCheck(int runs, const QString &configFolder, QFile &log, QByteArray &pending)
{
    SlowDns dns;
    if (!dns.start()) {
        std::fprintf(stderr, "bench_search: no DNS server on port 53 (root is needed)\n");
        return 1;
    }
    std::printf("DNS server: %s port 53, every answer after %d ms\n",
        qPrintable(dns.address().toString()), SlowDns::kDelayMs);
    std::vector<qint64> offWall, onWall, onCpu, offCpu;
    std::vector<double> ratio;
    std::vector<int> lookups, distinct;
    std::printf("run  off_ms  on_ms  on/off  rows_off  rows_on  with_email_off  with_email_on  "
                "lookups  distinct_domains  cpu_off_ms  cpu_on_ms\n");
    for (int run = 1; run <= runs; ++run) {
        QList<QByteArray> off;
        QList<QByteArray> on;
        // Every other run the check goes first, so that a drift in the machine's load does not
        // always fall on the same side.
        const bool onFirst = run % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            takeLoggedAddresses(log, pending);
            const bool checked = (turn == 0) == onFirst;
            if (!runOne(configFolder, false, checked ? on : off,
                    checked ? dns.address().toString() : QString())) {
                std::fprintf(stderr, "bench_search: the search run %s the mail check failed\n",
                    checked ? "with" : "without");
                return 1;
            }
        }
        takeLoggedAddresses(log, pending);
        offWall.push_back(off.at(0).toLongLong());
        onWall.push_back(on.at(0).toLongLong());
        offCpu.push_back(off.at(5).toLongLong());
        onCpu.push_back(on.at(5).toLongLong());
        ratio.push_back(double(onWall.back()) / double(qMax<qint64>(1, offWall.back())));
        lookups.push_back(on.at(8).toInt());
        distinct.push_back(on.at(9).toInt());
        if (lookups.back() != distinct.back())
            std::fprintf(stderr, "bench_search: %d lookups for %d distinct domains\n",
                lookups.back(), distinct.back());
        std::printf("%3d  %6lld  %5lld  %6.3f  %8s  %7s  %14s  %13s  %7d  %16d  %10lld  %9lld\n",
            run, static_cast<long long>(offWall.back()), static_cast<long long>(onWall.back()),
            ratio.back(), off.at(1).constData(), on.at(1).constData(), off.at(2).constData(),
            on.at(2).constData(), lookups.back(), distinct.back(),
            static_cast<long long>(offCpu.back()), static_cast<long long>(onCpu.back()));
        std::fflush(stdout);
    }
    std::printf("\nmedian of %d runs (min .. max):\n", runs);
    std::printf("  check off: %lld ms (%s), processor %lld ms\n",
        static_cast<long long>(median(offWall)), qPrintable(spread(offWall)),
        static_cast<long long>(median(offCpu)));
    std::printf("  check on:  %lld ms (%s), processor %lld ms\n",
        static_cast<long long>(median(onWall)), qPrintable(spread(onWall)),
        static_cast<long long>(median(onCpu)));
    std::printf("  on / off wall time: %.3f (%s); lookups %d (%s) for %d (%s) distinct domains\n",
        median(ratio), qPrintable(spread(ratio)), median(lookups), qPrintable(spread(lookups)),
        median(distinct), qPrintable(spread(distinct)));
    return 0;
}

int runParent(const QStringList &arguments)
{
    int runs = 5;
    bool scripts = false;
    bool mailCheck = false;
    int places = kPlaces;
    QString profile = QStringLiteral("bench");
    QString servicePath = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../sample-service/sample-service");
    QString curl = QStringLiteral("curl");
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments.at(i);
        if (name == QLatin1String("--scripts")) {
            scripts = true;
            continue;
        }
        if (name == QLatin1String("--mail-check")) {
            mailCheck = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            break;
        const QString &value = arguments.at(++i);
        if (name == QLatin1String("--runs"))
            runs = qMax(1, value.toInt());
        else if (name == QLatin1String("--service"))
            servicePath = value;
        else if (name == QLatin1String("--curl"))
            curl = value;
        else if (name == QLatin1String("--profile"))
            profile = value;
        else if (name == QLatin1String("--places"))
            places = qMax(1, value.toInt());
    }
    if (scripts && mailCheck) {
        std::fprintf(stderr, "bench_search: --scripts or --mail-check, not both\n");
        return 2;
    }

    QTemporaryDir work;
    QProcess service;
    // The log goes to a file: a pipe that nobody drains while curl runs would stall the service.
    const QString logPath = work.path() + QStringLiteral("/requests.log");
    service.setStandardErrorFile(logPath);
    service.start(servicePath,
        { QStringLiteral("--profile"), profile, QStringLiteral("--size"), QString::number(places),
            QStringLiteral("--log"), QStringLiteral("--write-config"), work.path() });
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
    if (scripts || mailCheck) {
        const int result = scripts ? compareScripts(runs, configFolder, log, pending)
                                   : compareMailCheck(runs, configFolder, log, pending);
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

// A child's nameserver: what follows --nameserver, if anything.
QString childNameserver(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--nameserver"));
    return at >= 0 ? arguments.value(at + 1) : QString();
}

int main(int argc, char *argv[])
{
    bool child = false;
    bool scripts = false;
    for (int i = 1; i < argc; ++i) {
        child = child || QByteArray(argv[i]) == "--child";
        scripts = scripts || QByteArray(argv[i]) == "--scripts";
    }
    if (child && scripts) {
        QCoreApplication app(argc, argv);
        ScriptRenderer renderer;
        const QStringList arguments = QCoreApplication::arguments();
        return runChild(arguments.at(2), childNameserver(arguments), &renderer);
    }
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (child)
        return runChild(arguments.at(2), childNameserver(arguments), nullptr);
    return runParent(arguments);
}
