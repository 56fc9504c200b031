// The result list at scale: 100,000 rows added one by one in sorted mode, header-click sorts,
// scrolling, Select All and Delete Selected, driven through the main window offscreen.
// Prints the times of every run, their medians, the heap that the rows cost beyond their texts,
// and the peak memory of the process.
#include "BenchRows.h"
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "mail/InternationalPhone.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/Settings.h"
#include "sources/ListPlace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <map>
#include <random>
#include <vector>

namespace {
constexpr int kRows = 100000;

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Rows as a search gives them: one category and location for all, the business values of each
// place, some of them empty, and in no particular order.
std::vector<LeadRow> makeRows(std::mt19937 &random, size_t *textChars)
{
    const QString category = QStringLiteral("Restaurant");
    const QString location = QStringLiteral("Springfield, IL");
    std::vector<LeadRow> rows(kRows);
    *textChars = 0;
    for (int i = 0; i < kRows; ++i) {
        const quint32 n = random();
        LeadRow &row = rows[size_t(i)];
        fillBenchRow(row, i, n, category, location);
        for (const QString &value : row)
            *textChars += size_t(value.size());
    }
    return rows;
}

// Wall time and the CPU time of this thread: on a machine shared with other work the CPU time
// is the steadier figure.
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
        return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
    }
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void pump()
{
    QCoreApplication::processEvents();
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_results: %s\n", what);
    std::exit(1);
}

// A row as a directory's parser makes it: the search's category and location, and texts of
// its own for the rest.
LeadRow madeRow(const LeadRow &row, const QString &category, const QString &location)
{
    LeadRow made;
    for (size_t i = 0; i < row.size(); ++i)
        made[i] = QString(row[i].constData(), row[i].size());
    made[ColCategory] = category;
    made[ColLocation] = location;
    return made;
}

// The same rows listed by a run of the search session as an open directory lists the places
// it parsed (each row made, claimed, then handed on without a web site to read; the mail
// check and the journal off, the other settings the program's own), shown in a window of
// their own sorted by Business Name. The rows are made a page at a time just before they are
// listed, as a directory does; making them is the parser's work and is not counted. Returns
// the wall time until the last row is listed; cpu: this thread's, of which handing: in the
// directory's calls, the rest in the event passes between them and at the end.
double listThroughSession(const std::vector<LeadRow> &rows, double *cpu, double *handing)
{
    constexpr size_t kPage = 100;
    TfrmMain window;
    window.silentUpdateCheck = [] {};
    window.signIn = [] { return true; };
    window.show();
    pump();
    window.lvwResultsColumnClick(ColBusinessName);
    SearchSession &session = *window.session();
    session.settings().cCheckMail = false;
    session.settings().cKeepJournal = false;
    session.settings().cExtractEmails = false;
    const QString category = rows.front()[ColCategory];
    const QString location = rows.front()[ColLocation];
    session.runStarted(QStringLiteral("openstreetmap"), category, location, 5000);
    std::vector<LeadRow> page;
    page.reserve(kPage);
    double makingCpu = 0;
    double makingWall = 0;
    double passesCpu = 0;
    Stopwatch timer;
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    for (size_t first = 0; first < rows.size(); first += kPage) {
        const Stopwatch making;
        page.clear();
        for (size_t i = first; i < std::min(rows.size(), first + kPage); ++i)
            page.push_back(madeRow(rows[i], category, location));
        makingCpu += making.cpuMs();
        makingWall += making.wallMs();
        for (LeadRow &row : page) {
            if (!claimAndList(session, std::move(row)))
                fail("a place of the bench was refused");
            if (sinceFrame.elapsed() >= 16) {
                const Stopwatch pass;
                pump();
                passesCpu += pass.cpuMs();
                sinceFrame.restart();
            }
        }
    }
    *handing = timer.cpuMs() - makingCpu - passesCpu;
    session.finishHarvests();
    session.runEnded();
    window.results()->flush();
    pump();
    *cpu = timer.cpuMs() - makingCpu;
    const double wall = timer.wallMs() - makingWall;
    // The work must have happened: every row listed, with the values a row listed alone gets.
    ResultModel &model = *window.results();
    if (model.rowCount() != int(rows.size()))
        fail("not every row was listed through the session");
    int phones = 0;
    for (int r = 0; r < model.rowCount(); r += 97) {
        const QString phone = model.value(r, ColInternationalPhone);
        if (phone
            != internationalPhone(
                model.value(r, ColPhone), countryRegionCode(model.value(r, ColCountry))))
            fail("a row listed through the session has another International Phone");
        phones += phone.isEmpty() ? 0 : 1;
    }
    if (phones == 0)
        fail("no row listed through the session has an International Phone");
    return wall;
}

// Sorting the model alone, without views: what the comparison itself costs.
void sortModelAlone(const std::vector<LeadRow> &rows,
    const std::function<void(const QString &, const Stopwatch &)> &record)
{
    ResultModel model;
    for (const LeadRow &row : rows)
        model.addRow(row);
    const std::pair<int, const char *> steps[] = { { ColReviews, "sort by Reviews (numbers)" },
        { ColFullAddress, "sort by Full Address (text)" } };
    for (const auto &[column, name] : steps) {
        Stopwatch timer;
        model.sort(column);
        record(QStringLiteral("model alone: ") + QLatin1String(name), timer);
    }
    Stopwatch timer;
    model.sort(ColFullAddress, Qt::DescendingOrder);
    record(QStringLiteral("model alone: reverse"), timer);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never touch the real user's settings or lead journal.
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
    // Only the listing through the session, for a profiler.
    const bool sessionOnly = args.contains(QStringLiteral("--session-only"));

    std::map<QString, std::vector<double>> times;
    std::map<QString, std::vector<double>> cpuTimes;
    const std::function<void(const QString &, const Stopwatch &, int)> record
        = [&](const QString &name, const Stopwatch &watch, int per) {
              times[name].push_back(watch.wallMs() / per);
              cpuTimes[name].push_back(watch.cpuMs() / per);
          };
    const auto recordOnce
        = [&](const QString &name, const Stopwatch &watch) { record(name, watch, 1); };
    std::vector<double> sessionRatio;
    std::vector<double> sessionCpuPerRow;
    std::vector<double> sessionHandingPerRow;
    std::vector<double> overheadPerRow;
    std::vector<double> framesPerRun;
    std::vector<double> heapPerRow;
    // All of it ASCII, which the rows keep at one byte a character.
    size_t textChars = 0;

    for (int run = 0; run < runs; ++run) {
        std::mt19937 random(1234u + unsigned(run));
        std::vector<LeadRow> rows = makeRows(random, &textChars);
        {
            double sessionCpu = 0;
            double handing = 0;
            const double sessionWall = listThroughSession(rows, &sessionCpu, &handing);
            sessionHandingPerRow.push_back(handing * 1000 / kRows);
            times[QStringLiteral("list 100k rows through the search session")].push_back(
                sessionWall);
            cpuTimes[QStringLiteral("list 100k rows through the search session")].push_back(
                sessionCpu);
            sessionCpuPerRow.push_back(sessionCpu * 1000 / kRows);
        }
        if (sessionOnly)
            continue;
        sortModelAlone(rows, recordOnce);

        TfrmMain window;
        window.silentUpdateCheck = [] {};
        window.signIn = [] { return true; };
        window.openURL = [](const QString &) { return true; };
        window.show();
        pump();
        ResultModel &model = *window.results();
        PlaceIdRegister &register_ = window.session()->DupStr;

        // Sorted mode from the start, by a text column in which the rows come in no order.
        window.lvwResultsColumnClick(ColBusinessName);

        const size_t heapBefore = heapInUse();
        Stopwatch timer;
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        int frames = 0;
        for (int i = 0; i < kRows; ++i) {
            const LeadRow &row = rows[size_t(i)];
            register_.add(row[PlaceIdValue]);
            model.addRow(row);
            window.StatusBar1->setPanelText(2, model.countText());
            // The search lets the window catch up after every place. Places that come faster
            // than a screen shows frames (60 a second) are let through once a frame: the
            // window then draws and takes in the rows that came since.
            if (sinceFrame.elapsed() >= 16) {
                pump();
                ++frames;
                sinceFrame.restart();
            }
        }
        pump();
        recordOnce(QStringLiteral("add 100k rows one by one, sorted mode"), timer);
        sessionRatio.push_back(
            times[QStringLiteral("list 100k rows through the search session")].back()
            / times[QStringLiteral("add 100k rows one by one, sorted mode")].back());
        if (model.rowCount() != kRows)
            fail("not every row was added");
        framesPerRun.push_back(frames + 1);
        const size_t heapAfter = heapInUse();
        const double perRow = double(heapAfter - heapBefore) / kRows;
        heapPerRow.push_back(perRow);
        overheadPerRow.push_back(perRow - double(textChars) / kRows);
        rows.clear();
        rows.shrink_to_fit();
        // The bench's own copies of the rows were millions of small blocks: the allocator would
        // gather them at the next large allocation, which is then the next step's.
        malloc_trim(0);

        timer.restart();
        window.lvwResultsColumnClick(ColReviews);
        pump();
        recordOnce(QStringLiteral("header click: sort by Reviews (numbers)"), timer);

        timer.restart();
        window.lvwResultsColumnClick(ColFullAddress);
        pump();
        recordOnce(QStringLiteral("header click: sort by Full Address (text)"), timer);

        timer.restart();
        window.lvwResultsColumnClick(ColFullAddress);
        pump();
        recordOnce(QStringLiteral("header click again: reverse"), timer);

        // Scrolling: jump to 200 places and draw the visible rows each time.
        QScrollBar *bar = window.lvwResults->verticalScrollBar();
        std::uniform_int_distribution<int> anywhere(0, bar->maximum());
        timer.restart();
        for (int i = 0; i < 200; ++i) {
            bar->setValue(anywhere(random));
            window.lvwResults->viewport()->repaint();
        }
        record(QStringLiteral("scroll and repaint, per frame"), timer, 200);

        // Scattered selection: every other row of the first 20,000, then Delete Selected.
        QItemSelection scattered;
        const QAbstractItemModel &shown = *window.lvwResults->model();
        for (int r = 0; r < 20000; r += 2)
            scattered.select(shown.index(r, 0), shown.index(r, ColumnCount - 1));
        timer.restart();
        window.lvwResults->selectionModel()->select(scattered, QItemSelectionModel::ClearAndSelect);
        pump();
        recordOnce(QStringLiteral("select 10,000 scattered rows"), timer);
        MessageBoxPrompter::setNextAnswers({ true });
        timer.restart();
        window.btnRDeleteClick();
        pump();
        recordOnce(QStringLiteral("Delete Selected: 10,000 scattered rows"), timer);

        timer.restart();
        window.btnRSelectAllClick();
        pump();
        recordOnce(QStringLiteral("Select All (90,000 rows)"), timer);

        MessageBoxPrompter::setNextAnswers({ true });
        timer.restart();
        window.btnRDeleteClick();
        pump();
        recordOnce(QStringLiteral("Delete Selected: all 90,000 rows"), timer);
        if (model.rowCount() != 0 || !register_.isEmpty())
            std::fprintf(stderr, "rows or ids left after deleting all\n");
    }

    QTextStream out(stdout);
    out << "Result list benchmark: " << kRows << " rows, " << runs
        << " runs; medians in ms, then every run's figure\n";
    out << QStringLiteral("  %1 %2  %3\n").arg(u"CPU"_qs, 9).arg(u"wall"_qs, 9).arg(u"step"_qs);
    for (const auto &[name, values] : times) {
        out << QStringLiteral("  %1 %2  %3  cpu [")
                   .arg(median(cpuTimes[name]), 9, 'f', 2)
                   .arg(median(values), 9, 'f', 2)
                   .arg(name, -42);
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? " " : "") << QString::number(cpuTimes[name][i], 'f', 1);
        out << "] wall [";
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? " " : "") << QString::number(values[i], 'f', 1);
        out << "]\n";
    }
    const QString perRow
        = QStringLiteral("  window thread %1 us a row (median; %2 to %3): %4 in the directory's "
                         "calls, the rest listing in the event passes\n")
              .arg(median(sessionCpuPerRow), 0, 'f', 2)
              .arg(*std::min_element(sessionCpuPerRow.begin(), sessionCpuPerRow.end()), 0, 'f', 2)
              .arg(*std::max_element(sessionCpuPerRow.begin(), sessionCpuPerRow.end()), 0, 'f', 2)
              .arg(median(sessionHandingPerRow), 0, 'f', 2);
    if (sessionOnly) {
        out << perRow;
        return 0;
    }
    out << QStringLiteral("  listing through the session: %1x the rows added straight (wall, "
                          "median; %2 to %3)\n")
               .arg(median(sessionRatio), 0, 'f', 2)
               .arg(*std::min_element(sessionRatio.begin(), sessionRatio.end()), 0, 'f', 2)
               .arg(*std::max_element(sessionRatio.begin(), sessionRatio.end()), 0, 'f', 2);
    out << perRow;
    out << QStringLiteral("  window drawn %1 times while the rows came in (median)\n")
               .arg(median(framesPerRun));
    out << QStringLiteral("  text of a row: %1 characters (ASCII) on average\n")
               .arg(double(textChars) / kRows, 0, 'f', 1);
    out << QStringLiteral("  heap per row, model and view: %1 bytes; beyond the texts: %2 bytes\n")
               .arg(median(heapPerRow), 0, 'f', 1)
               .arg(median(overheadPerRow), 0, 'f', 1);
    out << "  VmHWM (peak) " << statusValue("VmHWM") << ", VmRSS now " << statusValue("VmRSS")
        << "\n";
    return 0;
}
