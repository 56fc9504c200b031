// The two export formats at scale: 100,000 rows with every column, written as delimited text and
// as a workbook, five times each. Prints every run's time, the medians, the file sizes and the
// peak memory of the process after each format (the workbook runs come second, so their peak
// shows what they add).
#include "BenchRows.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "places/ExportWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <vector>

namespace {
constexpr int kRows = 100000;
constexpr int kRuns = 5;

// Wall-clock and processor time of each run: on a shared machine the second is the steadier.
void timeRuns(const char *name, const QString &fileName, const std::function<bool()> &write)
{
    std::vector<qint64> times;
    std::vector<qint64> cpuTimes;
    std::printf("%-10s", name);
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::clock_t cpuStart = std::clock();
        if (!write()) {
            std::printf(" failed\n");
            return;
        }
        times.push_back(timer.elapsed());
        cpuTimes.push_back(qint64(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC);
        std::printf(" %5lld ms", static_cast<long long>(times.back()));
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("  median %lld ms (processor %lld ms), %.1f MB, peak memory %s\n",
        static_cast<long long>(times[kRuns / 2]), static_cast<long long>(cpuTimes[kRuns / 2]),
        QFileInfo(fileName).size() / 1e6, qPrintable(statusValue("VmHWM")));
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ResultModel model;
    std::mt19937 random(20261214);
    LeadRow row;
    for (int i = 0; i < kRows; ++i) {
        fillBenchRow(row, i, random(), QStringLiteral("Restaurant"), QStringLiteral("Springfield"));
        model.addRow(row);
    }
    const QList<int> rows = everyRow(model);
    std::printf("%d rows, every column; peak memory before exporting %s\n", kRows,
        qPrintable(statusValue("VmHWM")));

    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("leads.csv"));
    const QString xlsx = dir.filePath(QStringLiteral("leads.xlsx"));
    timeRuns("delimited", csv,
        [&] { return SaveRecords(csv, model, QString(), QStringLiteral(","), rows); });
    timeRuns(
        "workbook", xlsx, [&] { return SaveWorkbook(xlsx, model, QString(), rows, QString()); });
    return 0;
}
