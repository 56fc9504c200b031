// The filter bar at scale, driven through the main window offscreen: 100,000 rows added one by
// one in sorted mode without and with a filter set, the filter text typed a key at a time, the
// toggles switched, and a long export that runs beside the window. Prints every run's figures
// and their medians (wall and this thread's CPU time).
#include "BenchRows.h"
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "places/ResultFilterModel.h"
#include "places/ResultModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <vector>

namespace {
// The printed labels spell out "100k rows", so they have to change along with this number.
constexpr int kRows = 100000;

// Measures wall time and the processor time of the calling thread. Restart and reading must happen
// on the same thread, and work done on other threads shows in the wall time alone.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = cpuNow();
    }
    double wallMs() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    double cpuMs() const { return (cpuNow() - m_cpu) / 1e6; }

private:
    static double cpuNow()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        // Nanoseconds; a double holds them exactly up to 2^53, about 104 days of processor time.
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

// Takes a copy, so the caller's order survives the sort. An even count gives the mean of the
// middle two: 1, 3, 5, 9 gives 4. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Handles the events that are waiting and returns; it does not wait for new ones.
void pump()
{
    QCoreApplication::processEvents();
}

// The generator's sequence is fixed by the C++ standard, so a seed always gives the same random
// numbers, one per row.
std::vector<LeadRow> makeRows(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<LeadRow> rows(kRows);
    for (int i = 0; i < kRows; ++i)
        fillBenchRow(rows[size_t(i)], i, random(), QStringLiteral("Restaurant"),
            QStringLiteral("Springfield, IL"));
    return rows;
}

// The work measured did not happen as it should: the figures would mean nothing.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_filter: %s\n", qPrintable(what));
    std::exit(1);
}

// How many rows the filter bar should show: the text (ignoring letter case) inside one of the
// shown values, and an e-mail or no web site if asked.
int passing(const std::vector<LeadRow> &rows, const QString &text, bool withEmail = false,
    bool withoutWebsite = false)
{
    const QString wanted = text.trimmed();
    int count = 0;
    for (const LeadRow &row : rows) {
        bool pass = wanted.isEmpty();
        for (int column = 0; column < ColumnCount && !pass; ++column)
            pass = row[size_t(column)].contains(wanted, Qt::CaseInsensitive);
        pass = pass && !(withEmail && row[ColEmail].isEmpty())
            && !(withoutWebsite && !row[ColWebsite].isEmpty());
        count += pass ? 1 : 0;
    }
    return count;
}

void expectShown(TfrmMain &window, int expected, const QString &when)
{
    if (window.results()->rowCount() != kRows)
        fail(QStringLiteral("%1: %2 rows listed, not %3")
                 .arg(when)
                 .arg(window.results()->rowCount())
                 .arg(kRows));
    if (window.shownResults()->rowCount() != expected)
        fail(QStringLiteral("%1: %2 rows shown, not %3")
                 .arg(when)
                 .arg(window.shownResults()->rowCount())
                 .arg(expected));
}

// As the search lists rows: one at a time, the count shown, the window let through once a frame.
void addAll(TfrmMain &window, const std::vector<LeadRow> &rows)
{
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    for (const LeadRow &row : rows) {
        window.results()->addRow(row);
        window.StatusBar1->setPanelText(2, window.shownResults()->countText());
        // About 60 frames a second. Handling events after each row would measure the event loop
        // more than the adding.
        if (sinceFrame.elapsed() >= 16) {
            pump();
            sinceFrame.restart();
        }
    }
    // Lets the window take in the rows added since the last frame, so that their cost is counted
    // too.
    pump();
}

std::unique_ptr<TfrmMain> newWindow()
{
    auto window = std::make_unique<TfrmMain>();
    window->silentUpdateCheck = [] {};
    window->signIn = [] { return true; };
    window->show();
    pump();
    // The column is clicked while the list is still empty, so the rows arrive with the sorting
    // already chosen.
    window->lvwResultsColumnClick(ColBusinessName);
    return window;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);

    int runs = 5;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    std::map<QString, std::vector<double>> times;
    std::map<QString, std::vector<double>> cpuTimes;
    const auto record = [&](const QString &name, double wall, double cpu) {
        times[name].push_back(wall);
        cpuTimes[name].push_back(cpu);
        std::printf("  %-58s %9.1f ms wall %9.1f ms cpu\n", qPrintable(name), wall, cpu);
    };
    std::vector<double> ratios;

    for (int run = 0; run < runs; ++run) {
        std::printf("run %d\n", run + 1);
        const std::vector<LeadRow> rows = makeRows(1234u + unsigned(run));

        double plainCpu = 0;
        {
            auto window = newWindow();
            Stopwatch watch;
            addAll(*window, rows);
            plainCpu = watch.cpuMs();
            record(
                QStringLiteral("add 100k rows, sorted mode, no filter"), watch.wallMs(), plainCpu);
            expectShown(*window, kRows, QStringLiteral("rows added without a filter"));
        }
        {
            auto window = newWindow();
            window->edtFilter->setText(QStringLiteral("main street"));
            window->chkWithEmail->setChecked(true);
            Stopwatch watch;
            addAll(*window, rows);
            const double filteredCpu = watch.cpuMs();
            record(QStringLiteral("add 100k rows, sorted mode, text + With e-mail"), watch.wallMs(),
                filteredCpu);
            ratios.push_back(filteredCpu / plainCpu);
            expectShown(*window, passing(rows, QStringLiteral("main street"), true),
                QStringLiteral("rows added with a filter set"));
            if (window->shownResults()->rowCount() == 0)
                fail(QStringLiteral("the filter set while adding rows lets no row through"));

            // Typing: each key filters the whole list again and the view takes it in.
            window->edtFilter->clear();
            window->chkWithEmail->setChecked(false);
            pump();
            std::vector<double> keyWall, keyCpu;
            QString typed;
            bool someLeftOut = false;
            for (const QChar c : QStringLiteral("business 12")) {
                typed += c;
                Stopwatch key;
                window->edtFilter->setText(typed);
                pump();
                keyWall.push_back(key.wallMs());
                keyCpu.push_back(key.cpuMs());
                const int expected = passing(rows, typed);
                expectShown(*window, expected, QStringLiteral("typed \"%1\"").arg(typed));
                someLeftOut = someLeftOut || expected < kRows;
            }
            if (!someLeftOut)
                fail(QStringLiteral("no key typed left a row out"));
            std::printf("  keys one by one (ms wall):");
            for (const double ms : keyWall)
                std::printf(" %.1f", ms);
            std::printf("\n");
            record(QStringLiteral("type a key in the filter (worst of 11 keys)"),
                *std::max_element(keyWall.begin(), keyWall.end()),
                *std::max_element(keyCpu.begin(), keyCpu.end()));
            window->edtFilter->clear();
            pump();
            for (QCheckBox *box : { window->chkWithEmail, window->chkWithoutWebsite }) {
                Stopwatch on;
                box->setChecked(true);
                pump();
                record(QStringLiteral("toggle on: ") + box->text(), on.wallMs(), on.cpuMs());
                const bool email = box == window->chkWithEmail;
                expectShown(*window, passing(rows, {}, email, !email),
                    QStringLiteral("toggled on: ") + box->text());
                Stopwatch off;
                box->setChecked(false);
                pump();
                record(QStringLiteral("toggle off: ") + box->text(), off.wallMs(), off.cpuMs());
                expectShown(*window, kRows, QStringLiteral("toggled off: ") + box->text());
            }

            // Export Data of every row to a workbook and to delimited text: the longest time the
            // window's thread did not get to its events while the file was written.
            QTemporaryDir out;
            for (const QString &name :
                { QStringLiteral("leads.xlsx"), QStringLiteral("leads.csv") }) {
                window->askExportFileName = [&] { return out.filePath(name); };
                QElapsedTimer sinceTick;
                double longestGap = 0;
                QTimer tick;
                QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
                    longestGap = std::max(longestGap, double(sinceTick.nsecsElapsed()) / 1e6);
                    sinceTick.restart();
                });
                Stopwatch whole;
                window->btnExportAll->click();
                sinceTick.start();
                tick.start(5);
                while (window->isExporting())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                tick.stop();
                // Every row and a heading: a delimited file has a line for each, a workbook
                // holds at least a byte for each.
                QFile written(out.filePath(name));
                if (!written.open(QIODevice::ReadOnly))
                    fail(QStringLiteral("no file written: ") + name);
                const QByteArray bytes = written.readAll();
                if (name.endsWith(QLatin1String(".csv")) ? bytes.count('\n') < kRows + 1
                                                         : bytes.size() < kRows)
                    fail(QStringLiteral("not every row exported: ") + name);
                record(
                    QStringLiteral("export 100k rows, ") + name + QStringLiteral(": whole export"),
                    whole.wallMs(), whole.cpuMs());
                record(QStringLiteral("export 100k rows, ") + name
                        + QStringLiteral(": longest gap between 5 ms ticks"),
                    longestGap, 0);
            }
        }
    }

    std::printf("\nmedians of %d runs\n", runs);
    for (const auto &[name, values] : times)
        std::printf("  %-58s %9.1f ms wall %9.1f ms cpu  (wall %.1f to %.1f)\n", qPrintable(name),
            median(values), median(cpuTimes[name]), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end()));
    std::printf("  adding rows with a filter set costs %.0f%% of the time without (cpu, median; "
                "%.0f%% to %.0f%%)\n",
        100 * median(ratios), 100 * *std::min_element(ratios.begin(), ratios.end()),
        100 * *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
