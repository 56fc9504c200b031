// bench_overture: reading Overture Maps' place files for a search, against DuckDB's own query of
// the same files. A release of 1,200,000 places in 9 files (3 x 3 tiles of the area) and 126 row
// groups, each file spatially sorted as Overture's are, with a catalog of the files' bboxes
// (collection.json), is written by DuckDB (tests/fixtures/parquet/make-overture-release.sh DIR
// bench) when DIR holds none yet. A search opens only the files whose bbox meets its area, as the
// directory does with a release's catalog. For searches of 1, 5 and 20 km around one point it
// prints, each as the median of several runs with their range: the bytes read, footers included,
// against the bytes of the row groups that hold the answer (goal: at most 1.2 x), the time against
// DuckDB's (goal: at most 1.5 x), and the peak memory above the idle search (goal: under 64 MB;
// the first run's, later runs reuse the heap).
//
// Usage: bench_overture [DIR] [RUNS] [RADIUS_M]   (default DIR: build/bench-overture, RUNS: 5;
// with RADIUS_M that search alone, so that its first run's peak is that of a fresh process)

#include "BenchProcess.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmAnswers.h"
#include "sources/overture/OvertureFetcher.h"
#include "sources/overture/OvertureRows.h"
#include "sources/overture/PlaceFileAccess.h"
#include "sources/overture/PlaceFileScan.h"
#include "sources/overture/StacCatalog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr double kLon = 13.4;
constexpr double kLat = 52.5;

struct OurRun
{
    double ms = 0;
    qint64 bytes = 0;
    int places = 0;
    long peakKiB = 0;
};

// Peak memory from here on: the kernel's high-water mark is set back to the present size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct BenchFile
{
    QString path;
    PlaceFileRef box;
};

// The files of the release whose bbox meets the area, read one after the other.
OurRun readOnce(SearchSession &session, const std::vector<BenchFile> &files,
    const OvertureArea &area, const QRegularExpression &category)
{
    OvertureFetcher fetcher(session);
    OurRun run;
    resetPeak();
    const long idle = statusKiB("VmRSS");
    QElapsedTimer clock;
    clock.start();
    for (const BenchFile &file : files) {
        if (!area.meets(file.box.west, file.box.east, file.box.south, file.box.north))
            continue;
        PlaceFileAccess access(fetcher, nullptr, file.path);
        QString cause;
        if (access.open(cause) != PlaceFileAccess::Outcome::Ok
            || scanPlaceFile(
                   access, area,
                   [&](OverturePlace &&place) {
                       if (overturePlaceWanted(place, category, area))
                           ++run.places;
                   },
                   cause)
                != PlaceFileAccess::Outcome::Ok) {
            std::fprintf(stderr, "bench_overture: %s\n", qPrintable(cause));
            std::exit(1);
        }
        run.bytes += access.bytesRead();
    }
    run.ms = double(clock.nsecsElapsed()) / 1e6;
    run.peakKiB = statusKiB("VmHWM") - idle;
    return run;
}

qint64 footerBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(f.size() - 8))
        return 0;
    const QByteArray end = f.read(8);
    return 8 + qFromLittleEndian<quint32>(end.constData());
}

template <typename T> std::pair<T, T> range(const std::vector<T> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return { *low, *high };
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.value(1, QStringLiteral("build/bench-overture"));
    const int runs = std::max(1, args.value(2, QStringLiteral("5")).toInt());
    const QString catalog = folder + QStringLiteral("/collection.json");
    const QString fixtures = QStringLiteral(QUORVEX_SOURCE_DIR "/tests/fixtures/parquet");
    if (!QFileInfo::exists(catalog)) {
        std::fprintf(stderr, "writing the release with DuckDB into %s ...\n", qPrintable(folder));
        if (QProcess::execute(fixtures + QStringLiteral("/make-overture-release.sh"),
                { folder, QStringLiteral("bench") })
            != 0)
            return 1;
    }
    std::vector<BenchFile> files;
    {
        QFile f(catalog);
        StacDocument document;
        QString why;
        if (!f.open(QIODevice::ReadOnly)
            || !parseStacDocument(f.readAll(), QUrl::fromLocalFile(catalog), document, &why)) {
            std::fprintf(stderr, "bench_overture: %s cannot be read %s\n", qPrintable(catalog),
                qPrintable(why));
            return 1;
        }
        for (const StacDocument &item : std::as_const(document.features)) {
            BenchFile file;
            file.path = folder + QLatin1Char('/') + item.id + QStringLiteral(".parquet");
            if (item.bbox.size() != 4)
                continue;
            file.box.hasBbox = true;
            file.box.west = item.bbox.at(0);
            file.box.south = item.bbox.at(1);
            file.box.east = item.bbox.at(2);
            file.box.north = item.bbox.at(3);
            files.push_back(file);
        }
    }
    qint64 releaseBytes = 0;
    for (const BenchFile &file : files)
        releaseBytes += QFileInfo(file.path).size();

    Settings settings;
    ServicesConfig services;
    ResultModel results;
    SilentPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    const QString category = QStringLiteral("pizza");
    const QRegularExpression pattern = overtureCategoryPattern(category);

    std::printf("bench_overture: %s, %zu files (%.1f MB), category \"%s\", median of %d runs "
                "[range]\n",
        qPrintable(folder), files.size(), double(releaseBytes) / 1e6, qPrintable(category), runs);
    // A file's footer is read once for any search of it (and kept in the cache after it).
    std::printf("%-6s %5s %7s %7s %9s %9s %10s %7s %7s %18s %18s %6s %16s\n", "radius", "files",
        "places", "duckdb", "read MB", "w/o foot", "answer RG", "ratio", "w/o f.", "ours ms",
        "duckdb ms", "ratio", "peak MB (first)");
    std::vector<int> radii { 1000, 5000, 20000 };
    if (args.size() > 3)
        radii = { args.at(3).toInt() };
    for (const int radius : radii) {
        NominatimPlace centre;
        centre.lat = QString::number(kLat);
        centre.lon = QString::number(kLon);
        const OvertureArea area = overtureArea(centre, radius);
        int opened = 0;
        qint64 footer = 0;
        for (const BenchFile &file : files) {
            if (area.meets(file.box.west, file.box.east, file.box.south, file.box.north)) {
                ++opened;
                footer += footerBytes(file.path);
            }
        }

        std::vector<double> ms;
        std::vector<qint64> bytes;
        std::vector<long> peaks;
        int places = 0;
        for (int i = 0; i < runs; ++i) {
            const OurRun run = readOnce(session, files, area, pattern);
            ms.push_back(run.ms);
            bytes.push_back(run.bytes);
            peaks.push_back(run.peakKiB);
            places = run.places;
        }

        QProcess duck;
        duck.start(QStringLiteral("node"),
            { fixtures + QStringLiteral("/query-overture.mjs"),
                folder + QStringLiteral("/places-*.parquet"), QString::number(kLon),
                QString::number(kLat), QString::number(radius),
                QString::number(area.box.west, 'f', 7), QString::number(area.box.south, 'f', 7),
                QString::number(area.box.east, 'f', 7), QString::number(area.box.north, 'f', 7),
                overpassCategoryPattern(category), QString::number(runs) });
        if (!duck.waitForFinished(600000) || duck.exitCode() != 0) {
            std::fprintf(stderr, "bench_overture: DuckDB's query failed: %s\n",
                duck.readAllStandardError().constData());
            return 1;
        }
        const QJsonObject answer = QJsonDocument::fromJson(duck.readAllStandardOutput()).object();
        std::vector<double> duckMs;
        for (const QJsonValue &t : answer.value(QLatin1String("times")).toArray())
            duckMs.push_back(t.toDouble());
        const double groupBytes = answer.value(QLatin1String("groupBytes")).toDouble();

        const auto [msLow, msHigh] = range(ms);
        const auto [duckLow, duckHigh] = range(duckMs);
        const auto [peakLow, peakHigh] = range(peaks);
        const double readMb = double(median(bytes)) / 1e6;
        const double data = double(median(bytes) - footer);
        std::printf("%4d km %5d %7d %7d %9.2f %9.2f %10.2f %6.2fx %6.2fx %7.1f [%4.0f-%4.0f] "
                    "%7.1f [%4.0f-%4.0f] %5.2fx %5.1f [%4.1f-%4.1f]\n",
            radius / 1000, opened, places, answer.value(QLatin1String("count")).toInt(), readMb,
            data / 1e6, groupBytes / 1e6, groupBytes > 0 ? double(median(bytes)) / groupBytes : 0.0,
            groupBytes > 0 ? data / groupBytes : 0.0, median(ms), msLow, msHigh, median(duckMs),
            duckLow, duckHigh, median(ms) / median(duckMs), double(peaks.front()) / 1024,
            double(peakLow) / 1024, double(peakHigh) / 1024);
        std::fflush(stdout);
    }
    return 0;
}
