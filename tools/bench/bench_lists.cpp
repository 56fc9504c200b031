// Lists of searches and tiled areas against the offline sample service, on the OpenStreetMap
// directory with its geocoding pace (one request a second, answers kept):
//  - a list of 5 categories x 20 locations as one run, against the same 100 searches run one at
//    a time, each in a program of its own: the sum of the time of each search itself (program
//    starts left out, so that part of the geocoding pace passes unseen while the next program
//    starts) and the wall time of the 100 programs; the resident memory as the list's searches
//    start;
//  - one search of an area holding 20,000 places that the service answers only in tiles of at
//    most 2,000 (--overpass-limit 2000), against the same area answered whole: time, peak memory,
//    rows, and whether both listed the same places.
// The list and the single searches each start with an empty geocoding cache of their own.
//
//   bench_lists [--runs N] [--service PATH]
#include "BenchProcess.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/Prompter.h"
#include "search/SearchList.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The 5 categories and 20 locations make 100 searches. The memory samples at searches 1 to 100 and
// the printed texts name these counts outright, so a change here has to be carried there.
const QStringList kCategories { QStringLiteral("dentists"), QStringLiteral("bakery"),
    QStringLiteral("florist"), QStringLiteral("pharmacy"), QStringLiteral("hairdresser") };
const QStringList kLocations { QStringLiteral("K\u00f6ln"), QStringLiteral("Bonn"),
    QStringLiteral("Berlin"), QStringLiteral("Hamburg"), QStringLiteral("M\u00fcnchen"),
    QStringLiteral("Frankfurt"), QStringLiteral("Stuttgart"), QStringLiteral("D\u00fcsseldorf"),
    QStringLiteral("Leipzig"), QStringLiteral("Dresden"), QStringLiteral("Hannover"),
    QStringLiteral("N\u00fcrnberg"), QStringLiteral("Bremen"), QStringLiteral("Essen"),
    QStringLiteral("Dortmund"), QStringLiteral("Mainz"), QStringLiteral("Kiel"),
    QStringLiteral("L\u00fcbeck"), QStringLiteral("Freiburg"), QStringLiteral("Aachen") };
constexpr int kPlacesPerSearch = 50;
constexpr int kAreaPlaces = 20000;
// With 20,000 places in the area, at least ten answers are needed to cover it.
constexpr int kOverpassLimit = 2000;

// The smallest and largest value as text: 5, 3, 9 gives "3 .. 9". Both iterators are dereferenced,
// so the list must not be empty.
template <typename T> QString spread(const std::vector<T> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 .. %2").arg(*low).arg(*high);
}

// What one child process needs for a search without a window. The session is constructed from the
// four members above it, so they have to stay declared before it; that order also destroys the
// session first.
struct Child
{
    Settings settings;
    ServicesConfig services;
    ResultModel results;
    SilentPrompter prompter;
    SearchSession session;

    explicit Child(const QString &configFolder)
        : services(readServicesConfig(configFolder))
        , session(settings, services, results, prompter)
    {
        settings.eRandom = QStringLiteral("0");
        // Keeps the reading of web sites out of the times, as the printed heading says.
        settings.cExtractEmails = false;
        settings.cmbPlaceSource = QStringLiteral("openstreetmap");
    }
};

// mode list: the 100 searches as one list; prints "wall_ms rows peak_kib rss@1 rss@25 rss@50
// rss@75 rss@100". mode single N: search N alone; prints "wall_ms rows". mode tiles: the large
// area; prints "wall_ms rows distinct peak_kib checksum".
int runChild(const QString &mode, const QString &configFolder, int index)
{
    // Built before the timer starts, so that reading the configuration is not counted as search
    // time.
    Child child(configFolder);
    SearchRun run(child.session);
    // Both the list and the single mode take their searches from here, so an index means the same
    // search as that place in the list.
    const QList<SearchRequest> searches
        = crossSearches(kCategories, kLocations, QStringLiteral("0"));
    QList<long> rss;
    QObject::connect(&child.session, &SearchSession::statusTextChanged, &child.session,
        [&rss](int panel, const QString &text) {
            // Takes the resident memory at the moment the first status panel announces a search.
            // In list mode the samples thus line up with the searches, the first one at index 0.
            if (panel == 0 && text.startsWith(QLatin1String("Search ")))
                rss.append(statusKiB("VmRSS"));
        });
    QElapsedTimer timer;
    timer.start();
    if (mode == QLatin1String("list"))
        run.startList(searches);
    else if (mode == QLatin1String("single"))
        run.start(searches.at(index).category, searches.at(index).location, QStringLiteral("0"));
    else
        run.start(QStringLiteral("florist"), QStringLiteral("Hamburg"), QStringLiteral("0"));
    // Read as soon as the call returns, and the rows are counted right after it: the code relies
    // on start and startList coming back only when the searching is over.
    const qint64 wall = timer.elapsed();
    const int rows = child.results.rowCount();
    if (mode == QLatin1String("list")) {
        std::printf("%lld %d %ld", static_cast<long long>(wall), rows, statusKiB("VmHWM"));
        // Indexes from 0, so these are searches 1, 25, 50, 75 and 100. A missing sample is printed
        // as -1, which keeps the line at eight fields, the number the parent checks for.
        for (const int at : { 0, 24, 49, 74, 99 })
            std::printf(" %ld", rss.value(at, -1));
        std::printf("\n");
    } else if (mode == QLatin1String("single")) {
        std::printf("%lld %d\n", static_cast<long long>(wall), rows);
    } else {
        QStringList ids;
        for (int row = 0; row < rows; ++row)
            ids.append(child.results.value(row, PlaceIdValue));
        // Sorted so that the checksum depends on which places were listed and not on their order,
        // which may differ between a tiled and a whole answer.
        ids.sort();
        // Smaller than the row count when a place was listed twice: the ids a, a, b make 3 rows
        // but 2 distinct places. The parent compares the two.
        const qsizetype distinct = QSet<QString>(ids.begin(), ids.end()).size();
        // Sixteen hex digits, 64 bits of the hash, are enough to compare two lists and keep the
        // line of figures short.
        const QByteArray checksum = QCryptographicHash::hash(
            ids.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256)
                                        .toHex()
                                        .left(16);
        std::printf("%lld %d %lld %ld %s\n", static_cast<long long>(wall), rows,
            static_cast<long long>(distinct), statusKiB("VmHWM"), checksum.constData());
    }
    return 0;
}

// Runs one sample service for as long as the object lives. Its configFolder is filled only when
// start has returned true, and the searches find the service through the configuration in that
// folder.
class Service
{
public:
    bool start(const QString &path, const QStringList &arguments, const QString &folder)
    {
        // Error output is discarded, so the lines read below come from standard output alone.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(path, arguments + QStringList { QStringLiteral("--write-config"), folder });
        if (!m_process.waitForStarted(120000))
            return false;
        QStringList lines;
        // Waits until the service has printed three lines. Lines already buffered are looked for
        // first, since waitForReadyRead reports only new data; if nothing new arrives within 120
        // seconds, or the service ends, the start counts as failed.
        while (lines.size() < 3) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(120000))
                return false;
            while (m_process.canReadLine())
                lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        }
        // The third line carries a file path after its first seven characters, and the folder of
        // that file is what the children get. If the service words this line differently, the 7
        // has to change with it.
        configFolder = QFileInfo(lines.at(2).mid(7)).absolutePath();
        return true;
    }
    ~Service()
    {
        // Asks the service to end and gives it up to 30 seconds. A process still running after
        // that is killed by the destructor of QProcess.
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    QString configFolder;

private:
    QProcess m_process;
};

// Runs this program as a child in mode; its one line of figures, split.
QList<QByteArray> child(
    const QString &mode, const QString &configFolder, const QString &cacheHome, int index = 0)
{
    // A new process for each measurement, so that peak memory starts afresh and nothing held in
    // memory carries over from the search before.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone. The folder passed in decides which searches share kept geocoding
    // answers: the same folder shares them, a new one starts empty.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    process.setProcessEnvironment(environment);
    // Errors of the child go straight to this program's error output, while standard output is
    // collected for the figures.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), mode, configFolder, QString::number(index) });
    // No time limit, since a list of searches at the geocoding pace can take long. A crash or an
    // exit code other than 0 gives an empty list, which callers notice by the number of fields.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    // The line "5210 50" becomes two fields. The figures are separated by exactly one space,
    // because two in a row would add an empty field and fail the caller's count.
    return process.readAllStandardOutput().trimmed().split(' ');
}

int runParent(const QStringList &arguments)
{
    int runs = 3;
    QString servicePath = QCoreApplication::applicationDirPath()
        + QStringLiteral("/../sample-service/sample-service");
    // Arguments are read in pairs of name and value. An unknown name is skipped with its value,
    // and a last name without a value is ignored.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = qMax(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--service"))
            servicePath = arguments.at(i + 1);
    }
    QTemporaryDir work;
    if (!work.isValid())
        return 1;

    std::vector<qint64> listWall, singleSum, singleWall;
    std::vector<double> ratio, wallRatio;
    {
        // Lives in this block, so the service for the lists has stopped before the two for the
        // area are started.
        Service service;
        if (!service.start(servicePath,
                { QStringLiteral("--profile"), QStringLiteral("bench"), QStringLiteral("--size"),
                    QString::number(kPlacesPerSearch) },
                work.path() + QStringLiteral("/lists"))) {
            std::fprintf(stderr, "bench_lists: the sample service did not start\n");
            return 1;
        }
        std::printf("5 categories x 20 locations, %d places a search, no web sites read\n",
            kPlacesPerSearch);
        std::printf("run  list_ms  rows  peak_KiB  RSS_KiB at search 1/25/50/75/100  "
                    "sum_of_singles_ms  rows  list/sum  singles_wall_ms  list/wall\n");
        for (int run = 1; run <= runs; ++run) {
            // Numbered by run, so that each run's list begins with an empty cache and not with the
            // answers of the run before.
            const QString cache = work.path() + QStringLiteral("/cache-list-%1").arg(run);
            const QList<QByteArray> list
                = child(QStringLiteral("list"), service.configFolder, cache);
            // Wall time, rows and peak memory, then five memory samples: eight fields.
            if (list.size() != 8) {
                std::fprintf(stderr, "bench_lists: the list run failed\n");
                return 1;
            }
            // One folder for the 100 programs of a run. A location geocoded by one of them can be
            // answered from the cache for the next, as it can within the list.
            const QString singleCache = work.path() + QStringLiteral("/cache-single-%1").arg(run);
            qint64 sum = 0;
            int rows = 0;
            // Measures the programs from outside, with their starts and ends, whereas sum adds up
            // only the search times that they report themselves.
            QElapsedTimer series;
            series.start();
            for (int i = 0; i < kCategories.size() * kLocations.size(); ++i) {
                const QList<QByteArray> single
                    = child(QStringLiteral("single"), service.configFolder, singleCache, i);
                if (single.size() != 2) {
                    std::fprintf(stderr, "bench_lists: single search %d failed\n", i + 1);
                    return 1;
                }
                sum += single.at(0).toLongLong();
                rows += single.at(1).toInt();
            }
            const qint64 seriesWall = series.elapsed();
            const qint64 wall = list.at(0).toLongLong();
            listWall.push_back(wall);
            singleSum.push_back(sum);
            singleWall.push_back(seriesWall);
            // Below 1 the list was quicker: 6000 ms against 8000 ms gives 0.750. The floor of 1
            // avoids a division by zero.
            ratio.push_back(double(wall) / double(qMax<qint64>(1, sum)));
            wallRatio.push_back(double(wall) / double(qMax<qint64>(1, seriesWall)));
            std::printf("%3d  %7lld  %4s  %8s  %s / %s / %s / %s / %s  %17lld  %4d  %.3f  %15lld  "
                        "%.3f\n",
                run, static_cast<long long>(wall), list.at(1).constData(), list.at(2).constData(),
                list.at(3).constData(), list.at(4).constData(), list.at(5).constData(),
                list.at(6).constData(), list.at(7).constData(), static_cast<long long>(sum), rows,
                ratio.back(), static_cast<long long>(seriesWall), wallRatio.back());
            // Shows each finished run at once even when the output goes to a file or a pipe, where
            // it would otherwise stay in the buffer.
            std::fflush(stdout);
        }
    }

    std::vector<qint64> tiledWall, wholeWall;
    std::vector<long> tiledPeak, wholePeak;
    bool same = true;
    {
        // Both services run side by side through all runs, so each run can ask one directly after
        // the other. The second is started only if the first came up.
        Service tiled, whole;
        const QStringList area { QStringLiteral("--profile"), QStringLiteral("bench"),
            QStringLiteral("--size"), QString::number(kAreaPlaces) };
        if (!tiled.start(servicePath,
                area
                    + QStringList { QStringLiteral("--overpass-limit"),
                        QString::number(kOverpassLimit) },
                work.path() + QStringLiteral("/tiled"))
            || !whole.start(servicePath, area, work.path() + QStringLiteral("/whole"))) {
            std::fprintf(stderr, "bench_lists: the sample service did not start\n");
            return 1;
        }
        std::printf("\nan area of %d places, at most %d a query\n", kAreaPlaces, kOverpassLimit);
        std::printf("run  tiled_ms  rows  distinct  peak_KiB  whole_ms  rows  peak_KiB  same\n");
        for (int run = 1; run <= runs; ++run) {
            const QString cache = work.path() + QStringLiteral("/cache-area-%1").arg(run);
            // The tiled search goes first, with the run's cache folder still empty; the whole one
            // then uses the same folder.
            const QList<QByteArray> t = child(QStringLiteral("tiles"), tiled.configFolder, cache);
            const QList<QByteArray> w = child(QStringLiteral("tiles"), whole.configFolder, cache);
            // Wall time, rows, distinct places, peak memory and checksum: five fields.
            if (t.size() != 5 || w.size() != 5) {
                std::fprintf(stderr, "bench_lists: the area search failed\n");
                return 1;
            }
            // Three things must agree: the checksum, the number of rows, and for the tiled search
            // rows and distinct places. The last catches a place that two neighbouring tiles both
            // returned: 20,001 rows with 20,000 distinct places is not equal.
            const bool equal = t.at(4) == w.at(4) && t.at(1) == w.at(1) && t.at(1) == t.at(2);
            // Once a run differs, this stays false, so the closing line reports a difference from
            // as far back as the first run.
            same = same && equal;
            tiledWall.push_back(t.at(0).toLongLong());
            tiledPeak.push_back(t.at(3).toLong());
            wholeWall.push_back(w.at(0).toLongLong());
            wholePeak.push_back(w.at(3).toLong());
            std::printf("%3d  %8s  %4s  %8s  %8s  %8s  %4s  %8s  %s\n", run, t.at(0).constData(),
                t.at(1).constData(), t.at(2).constData(), t.at(3).constData(), w.at(0).constData(),
                w.at(1).constData(), w.at(3).constData(), equal ? "yes" : "NO");
            std::fflush(stdout);
        }
    }

    // The medians and spreads need at least one value each. The loops above provide it, because
    // runs is at least 1 and a failed search returns before this point.
    std::printf("\nmedian of %d runs (min .. max):\n", runs);
    std::printf("  list: %lld ms (%s); sum of the 100 single searches: %lld ms (%s); list/sum "
                "%.3f (%s)\n",
        static_cast<long long>(median(listWall)), qPrintable(spread(listWall)),
        static_cast<long long>(median(singleSum)), qPrintable(spread(singleSum)), median(ratio),
        qPrintable(spread(ratio)));
    std::printf("  the 100 single programs from first start to last end: %lld ms (%s); list/that "
                "%.3f (%s)\n",
        static_cast<long long>(median(singleWall)), qPrintable(spread(singleWall)),
        median(wallRatio), qPrintable(spread(wallRatio)));
    std::printf("  tiled area: %lld ms (%s), peak %ld KiB (%s); answered whole: %lld ms (%s), "
                "peak %ld KiB; same places every run: %s\n",
        static_cast<long long>(median(tiledWall)), qPrintable(spread(tiledWall)), median(tiledPeak),
        qPrintable(spread(tiledPeak)), static_cast<long long>(median(wholeWall)),
        qPrintable(spread(wholeWall)), median(wholePeak), same ? "yes" : "NO");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Needed before either role: the parent finds the service beside its own folder and starts
    // itself again by its file path, and both come from the application object.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The same program plays both roles. Exactly five arguments with --child second, as child()
    // passes them, make it a measuring child; with other arguments it is the parent.
    if (arguments.size() == 5 && arguments.at(1) == QLatin1String("--child"))
        return runChild(arguments.at(2), arguments.at(3), arguments.at(4).toInt());
    return runParent(arguments);
}
