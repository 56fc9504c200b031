// The lead journal at scale: 100,000 rows listed by a run through the main window with the
// journal on and off (processor time of the window's thread, and of the whole process), the size
// of the file they make; then, on a journal of 1,000,000 leads, how long each journal step holds
// the calling thread (open with its check, restore count, known ids, commit, delete, and the
// upgrade of a version 1 file), with the time the journal's own thread took for it. The mail
// check is off: what is measured is the listing and the journal, and every row must be listed
// (and, with the journal on, kept); the upgrade must take a real version 1 file to the current
// version with every lead. The benchmark fails (exit status 1) when the work did not happen.
#include "BenchRows.h"
#include "JournalQuery.h"
#include "app/FMain.h"
#include "journal/JournalSchema.h"
#include "journal/LeadJournal.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {
// Also the divisor for the bytes per row and the range that the journal steps wrap around in when
// they pick rows.
constexpr int kRows = 100000;
constexpr int kKnownIds = 1000000;

// Seconds and nanoseconds become one figure in milliseconds: 2 s and 500,000,000 ns give 2500.0. A
// single reading means little here; callers subtract two readings of the same clock.
double cpuMs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Adds up the processor time of the threads of this process, so over a stretch with the journal's
// thread busy it can grow faster than the wall clock.
double processCpuMs()
{
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}

// Counts only the thread that calls it. Both readings of a difference must therefore come from the
// same thread, here the one that runs the window or drives the journal.
double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// Works on a copy, so the caller's figures keep their run order for printing. With an even count
// it takes the mean of the two middle values: 3, 1, 2, 10 gives 2.5. The list must hold at least
// one value, which main ensures by making at least one run.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString list(const std::vector<double> &values)
{
    QStringList texts;
    for (double v : values)
        texts.append(QString::number(v, 'f', 1));
    return texts.join(u' ');
}

// Rows as a search gives them (the shape of the result list benchmark's rows).
std::vector<LeadRow> makeRows(std::mt19937 &random)
{
    std::vector<LeadRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        // One draw per row, in row order, so the same seed feeds the same numbers to the same rows
        // at each start of the program.
        const quint32 n = random();
        LeadRow &row = rows[size_t(i)];
        fillBenchRow(row, i, n, QStringLiteral("Restaurant"), QStringLiteral("Springfield, IL"));
    }
    return rows;
}

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_journal: %s\n", qPrintable(what));
    std::exit(1);
}

qint64 leadsInJournal(const QString &file)
{
    const QList<QStringList> count = queryJournal(file, u"SELECT count(*) FROM leads"_qs);
    return count.isEmpty() || count.first().isEmpty() ? -1 : count.first().first().toLongLong();
}

// The three times are differences between a reading before the run and one after it. The sizes
// come from two different moments: walBytes while the window is still open, fileBytes after it has
// closed.
struct ListingFigures
{
    double threadMs = 0;
    double cpuMs = 0;
    double wallMs = 0;
    qint64 walBytes = 0;
    qint64 fileBytes = 0;
};

// One run listing every row as the search does: take the place in, list it, let the window
// catch up once a frame.
// heldFile: another program holds the journal's file the whole time, so that the journal's
// thread writes nothing and only the window's own share of the journal is left.
ListingFigures listRows(
    const std::vector<LeadRow> &rows, bool journal, bool sorted, bool heldFile = false)
{
    const QString file = LeadJournal::defaultFileName();
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    std::unique_ptr<JournalHolder> holder;
    if (heldFile) {
        LeadJournal(file, LeadJournal::Program::CommandLine).waitForOpen();
        holder = std::make_unique<JournalHolder>(file);
    }
    ListingFigures figures;
    {
        TfrmMain window;
        window.silentUpdateCheck = [] {};
        window.signIn = [] { return true; };
        window.settings.cKeepJournal = journal;
        window.settings.cCheckMail = false;
        window.show();
        QCoreApplication::processEvents();
        if (sorted)
            window.lvwResultsColumnClick(ColBusinessName);
        SearchSession &session = *window.session();

        QElapsedTimer wall;
        wall.start();
        const double cpu = processCpuMs();
        const double thread = threadCpuMs();
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        session.runStarted(u"graph"_qs, u"Restaurant"_qs, u"Springfield, IL"_qs, 0);
        for (const LeadRow &row : rows) {
            if (session.claimPlace(row[PlaceIdValue]))
                session.listRow(row);
            if (sinceFrame.elapsed() >= 16) {
                QCoreApplication::processEvents();
                sinceFrame.restart();
            }
        }
        session.finishHarvests();
        session.runEnded();
        QCoreApplication::processEvents();
        figures.threadMs = threadCpuMs() - thread;
        if (window.results()->listedCount() != int(rows.size()))
            fail(u"%1 of %2 rows listed"_qs.arg(window.results()->listedCount()).arg(rows.size()));
        figures.cpuMs = processCpuMs() - cpu;
        figures.wallMs = double(wall.nsecsElapsed()) / 1e6;
        figures.walBytes = QFileInfo(file + u"-wal"_qs).size();
        holder.reset();
    }
    figures.fileBytes = QFileInfo(file).size();
    // With the file held elsewhere the journal keeps nothing: only the window's share counts.
    if (journal && !heldFile && leadsInJournal(file) != qint64(rows.size()))
        fail(u"%1 of %2 rows journalled"_qs.arg(leadsInJournal(file)).arg(rows.size()));
    return figures;
}

// How long the calling thread is held while a journal step runs: the processor time of the
// call itself, and, while it waits for the journal's answer with events flowing, the most
// processor time the thread spent between two turns of its event loop (processor time, so that
// other programs on a busy machine do not count); the longest wall-clock gap is shown beside.
class HoldMeter
{
public:
    HoldMeter()
    {
        m_tick.setInterval(1);
        // Each tick closes one gap and opens the next: it takes the time since the tick before,
        // keeps it if it is the longest so far, and sets both marks anew. If the thread is busy
        // for 40 ms, the tick comes late and the gap shows it.
        QObject::connect(&m_tick, &QTimer::timeout, &m_tick, [this] {
            const double cpu = threadCpuMs();
            m_longestCpu = std::max(m_longestCpu, cpu - m_tickCpu);
            m_longestGap = std::max(m_longestGap, double(m_sinceTick.nsecsElapsed()) / 1e6);
            m_tickCpu = cpu;
            m_sinceTick.restart();
        });
    }
    // Runs call, then turns the event loop until done returns true, and leaves the results in the
    // public fields until the next measure. The loop has no time limit, so done must become true
    // at some point. If it is true at once, the loop is not entered, the gap stays 0 and the held
    // time is that of the call.
    template <typename Call, typename Done> void measure(Call &&call, Done &&done)
    {
        QElapsedTimer wall;
        wall.start();
        m_longestCpu = m_longestGap = 0;
        const double before = threadCpuMs();
        call();
        callMs = threadCpuMs() - before;
        // Read again after the call, so that the first gap begins here and the call's own time is
        // not counted in it as well.
        m_tickCpu = threadCpuMs();
        m_sinceTick.start();
        m_tick.start();
        // WaitForMoreEvents sleeps until something happens. The 1 ms timer is what wakes it, so
        // done is asked again even when no other event arrives.
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_tick.stop();
        // A call of 3 ms followed by a longest turn of 5 ms gives 5, not 8: the two are separate
        // stretches between which the thread was free.
        longestMs = std::max(callMs, m_longestCpu);
        gapMs = m_longestGap;
        wallMs = double(wall.nsecsElapsed()) / 1e6;
    }

    double callMs = 0;
    double longestMs = 0;
    double gapMs = 0;
    double wallMs = 0;

private:
    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    double m_tickCpu = 0;
    double m_longestCpu = 0;
    double m_longestGap = 0;
};

// The filled sessions have the numbers 1 to 10. Higher numbers belong to the benchmark's own
// openings, and the update at the end of each run relies on that.
constexpr int kSessions = 10;
constexpr int kStepRows = 10000;

// A journal of a million leads in ten desktop sessions, written straight in SQL.
void fillJournal(int leads)
{
    const QString file = LeadJournal::defaultFileName();
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    {
        // Opening the journal once gives the file the tables that the SQL below writes to. The
        // block closes it before the second connection starts.
        LeadJournal journal(file, LeadJournal::Program::CommandLine);
        journal.waitForOpen();
    }
    {
        // The connection and its query live in a block of their own, because
        // QSqlDatabase::removeDatabase must not be called while objects still use the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"filler"_qs);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        // Clears what the opening above may have entered, so that the sessions 1 to 10 inserted
        // next are the only ones.
        q.exec(u"DELETE FROM starts"_qs);
        for (int s = 1; s <= kSessions; ++s) {
            // Session and run share one number, so each session has exactly one run and the leads
            // can be tied to it by arithmetic alone.
            q.exec(u"INSERT INTO starts(session, program, counted) VALUES(%1, 'desktop', 1)"_qs.arg(
                s));
            q.exec(
                u"INSERT INTO runs(id, session, source, category, location, radius, outcome) "
                "VALUES(%1, %1, 'graph', 'Restaurant', 'Springfield, IL', 0, 'completed')"_qs.arg(
                    s));
        }
        // Integer division spreads the leads evenly: with 1,000,000 leads and 10 sessions, leads 1
        // to 100,000 get run 1 and lead 100,001 gets run 2. The place ids go up in steps of 7,
        // from 100000000000007 for the first lead; the delete step in main builds its ids by the
        // same formula, so change both together. A single statement is also a single transaction,
        // which keeps the filling quick.
        q.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO leads(run_id, found_at, place_id, \"Category\", \"Business Name\", "
               "\"City\") SELECT 1 + (i - 1) * %2 / %1, '2026-12-14T17:05:09Z', "
               "CAST(100000000000000 + i * 7 AS TEXT), 'Restaurant', 'Business ' || i, "
               "'Springfield' FROM n"_qs.arg(leads)
                   .arg(kSessions));
    }
    QSqlDatabase::removeDatabase(u"filler"_qs);
}

// A file as the first version made it (its four tables and their columns, no index on the runs
// of the leads, no counted starts), with the same million leads in ten sessions.
void makeVersion1(int leads)
{
    const QString file = LeadJournal::defaultFileName();
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QString leadsTable = u"CREATE TABLE leads(id INTEGER PRIMARY KEY, run_id INTEGER "
                         "REFERENCES runs(id), found_at TEXT, place_id TEXT"_qs;
    for (const char *caption : { "Category", "Location", "Business Name", "Reviews", "Checkins",
             "Full Address", "Address", "City", "State", "Zip Code", "Country", "Phone", "Email",
             "Website", "Latitude", "Longitude", "Map Link", "Details Link" })
        leadsTable += u", \""_qs + QLatin1String(caption) + u"\" TEXT"_qs;
    leadsTable += u")"_qs;
    QStringList statements = { u"CREATE TABLE runs(id INTEGER PRIMARY KEY, session INTEGER, "
                               "started_at TEXT, ended_at TEXT, source TEXT, category TEXT, "
                               "location TEXT, radius INTEGER, outcome TEXT)"_qs,
        leadsTable, u"CREATE INDEX leads_place_id ON leads(place_id)"_qs,
        u"CREATE TABLE starts(session INTEGER PRIMARY KEY, started_at TEXT, program TEXT, "
        "restored_from INTEGER)"_qs };
    for (int s = 1; s <= kSessions; ++s) {
        statements.append(u"INSERT INTO starts(session, program) VALUES(%1, 'desktop')"_qs.arg(s));
        statements.append(
            u"INSERT INTO runs(id, session, source, category, location, radius, outcome) "
            "VALUES(%1, %1, 'graph', 'Restaurant', 'Springfield, IL', 0, 'completed')"_qs.arg(s));
    }
    statements.append(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO leads(run_id, found_at, place_id, \"Category\", \"Business Name\", "
        "\"City\") SELECT 1 + (i - 1) * %2 / %1, '2026-12-14T17:05:09Z', "
        "CAST(100000000000000 + i * 7 AS TEXT), 'Restaurant', 'Business ' || i, "
        "'Springfield' FROM n"_qs.arg(leads)
            .arg(kSessions));
    statements.append(u"PRAGMA user_version=1"_qs);
    if (!execJournal(file, statements))
        fail(u"the version 1 file could not be made"_qs);
}

// One entry per run in each of the three lists, in run order, so the same index means the same
// run.
struct StepFigures
{
    std::vector<double> longest, gap, wall;
    void add(const HoldMeter &meter)
    {
        longest.push_back(meter.longestMs);
        gap.push_back(meter.gapMs);
        wall.push_back(meter.wallMs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never touch the real user's settings or journal.
    QTemporaryDir config;
    QTemporaryDir data;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QApplication app(argc, argv);

    int runs = 5;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--runs"));
    if (at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());

    std::mt19937 random(1234u);
    const std::vector<LeadRow> rows = makeRows(random);
    QTextStream out(stdout);
    if (!args.contains(QStringLiteral("--steps-only"))) {
        out << "Journal benchmark: " << kRows << " rows listed, " << runs
            << " runs of each, alternating; CPU ms of the window's thread (and of the whole "
               "process), medians then every run\n";
        for (const bool sorted : { false, true }) {
            std::map<bool, std::vector<double>> thread, cpu, wall;
            qint64 fileBytes = 0, walBytes = 0;
            for (int run = 0; run < runs; ++run) {
                for (const bool journal : { false, true }) {
                    const ListingFigures f = listRows(rows, journal, sorted);
                    thread[journal].push_back(f.threadMs);
                    cpu[journal].push_back(f.cpuMs);
                    wall[journal].push_back(f.wallMs);
                    if (journal) {
                        fileBytes = f.fileBytes;
                        walBytes = f.walBytes;
                    }
                }
            }
            const double off = median(thread[false]);
            const double on = median(thread[true]);
            out << (sorted ? "  list in sorted mode\n" : "  list unsorted (as at start)\n");
            for (const bool journal : { false, true }) {
                out << QStringLiteral("    journal %1: window thread %2 [%3] process %4 [%5] "
                                      "wall %6\n")
                           .arg(journal ? u"on "_qs : u"off"_qs)
                           .arg(median(thread[journal]), 0, 'f', 1)
                           .arg(list(thread[journal]))
                           .arg(median(cpu[journal]), 0, 'f', 1)
                           .arg(list(cpu[journal]))
                           .arg(median(wall[journal]), 0, 'f', 1);
            }
            out << QStringLiteral("    journal costs the window's thread %1 ms more, %2%; the "
                                  "process %3 ms more\n")
                       .arg(on - off, 0, 'f', 1)
                       .arg((on - off) / off * 100, 0, 'f', 1)
                       .arg(median(cpu[true]) - median(cpu[false]), 0, 'f', 1);
            out << QStringLiteral("    file for %1 rows: %2 bytes (%3 per row); WAL before "
                                  "closing: %4 bytes\n")
                       .arg(kRows)
                       .arg(fileBytes)
                       .arg(double(fileBytes) / kRows, 0, 'f', 1)
                       .arg(walBytes);
            out.flush();
        }
    }
    if (!args.contains(QStringLiteral("--steps-only"))) {
        // The window's own share: the journal's thread kept idle by a file held elsewhere.
        std::map<bool, std::vector<double>> thread;
        for (int run = 0; run < runs; ++run) {
            for (const bool journal : { false, true })
                thread[journal].push_back(listRows(rows, journal, false, journal).threadMs);
        }
        const double off = median(thread[false]);
        const double on = median(thread[true]);
        out << QStringLiteral("  unsorted, the file held by another program (the journal's "
                              "thread idle): window thread off %1 [%2] on %3 [%4]: %5 ms more, "
                              "%6%\n")
                   .arg(off, 0, 'f', 1)
                   .arg(list(thread[false]))
                   .arg(on, 0, 'f', 1)
                   .arg(list(thread[true]))
                   .arg(on - off, 0, 'f', 1)
                   .arg((on - off) / off * 100, 0, 'f', 1);
        out.flush();
    }
    {
        // rowListed alone, as the window's thread pays for it, without the list.
        const QString file = LeadJournal::defaultFileName();
        QDir(QFileInfo(file).absolutePath()).removeRecursively();
        LeadJournal(file, LeadJournal::Program::CommandLine).waitForOpen();
        std::vector<double> alone;
        for (int run = 0; run < runs; ++run) {
            LeadJournal journal(file, LeadJournal::Program::CommandLine);
            journal.runStarted({ u"graph"_qs, u"Restaurant"_qs, u"Springfield, IL"_qs, 0, false });
            QCoreApplication::processEvents();
            const double before = threadCpuMs();
            for (size_t i = 0; i < rows.size(); ++i) {
                journal.rowListed(rows[i]);
                if (i % 1000 == 999)
                    QCoreApplication::processEvents();
            }
            alone.push_back(threadCpuMs() - before);
            journal.waitUntilWritten();
        }
        out << QStringLiteral("  rowListed for %1 rows alone, events flowing every 1000 rows: "
                              "%2 [%3] ms CPU of the calling thread\n")
                   .arg(kRows)
                   .arg(median(alone), 0, 'f', 1)
                   .arg(list(alone));
        out.flush();
    }
    if (args.contains(QStringLiteral("--rows-only")) || args.contains(QStringLiteral("--alone")))
        return 0;

    out << "Journal steps on " << kKnownIds << " leads (" << kSessions
        << " sessions), ms: held = most CPU time of the calling thread in one go (the call, "
           "or between two turns of its event loop), longest wall-clock gap, until answered; "
           "medians of "
        << runs << " then every run\n";
    out.flush();
    fillJournal(kKnownIds);
    std::map<QString, StepFigures> steps;
    double longestRow = 0;
    double allRows = 0;
    const QString file = LeadJournal::defaultFileName();
    for (int run = 0; run < runs; ++run) {
        HoldMeter meter;
        auto journal = std::make_unique<LeadJournal>(file, LeadJournal::Program::Desktop);
        meter.measure([&] { journal->open(); }, [&] { return journal->session() != 0; });
        steps[u"open and check"_qs].add(meter);
        qint64 count = 0;
        meter.measure([] {}, [&] { return (count = journal->previousSessionRowCount()) >= 0; });
        steps[u"restore count (%1 rows)"_qs.arg(count)].add(meter);
        meter.measure(
            [&] {
                journal->runStarted(
                    { u"graph"_qs, u"Restaurant"_qs, u"Springfield, IL"_qs, 0, true });
            },
            [&] { return journal->knownIdsReady(); });
        steps[u"known ids"_qs].add(meter);
        // Listed as a run lists them, events flowing between places; the commit is what waits
        // for the run's end.
        meter.measure(
            [&] {
                for (int i = 0; i < kStepRows; ++i) {
                    const double one = threadCpuMs();
                    journal->rowListed(rows[size_t(i + run * kStepRows) % rows.size()]);
                    const double took = threadCpuMs() - one;
                    longestRow = std::max(longestRow, took);
                    allRows += took;
                    if (i % 100 == 99)
                        QCoreApplication::processEvents();
                }
            },
            [] { return true; });
        meter.measure(
            [&] {
                journal->runEnded(RunOutcome::Completed);
                journal->writeNow();
            },
            [&] { return journal->allWritten(); });
        steps[u"commit %1 rows"_qs.arg(kStepRows)].add(meter);
        QStringList ids;
        for (int i = 0; i < kStepRows; ++i)
            ids.append(QString::number(100000000000000LL + qint64(run * kStepRows + i + 1) * 7));
        meter.measure([&] { journal->rowsDeleted(ids); }, [&] { return journal->allWritten(); });
        steps[u"delete %1 rows"_qs.arg(kStepRows)].add(meter);
        meter.measure([&] { journal.reset(); }, [] { return true; });
        steps[u"close"_qs].add(meter);
        // The next run's offer is again the one of the filled sessions.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"uncount"_qs);
            db.setDatabaseName(file);
            db.open();
            QSqlQuery(db).exec(
                u"UPDATE starts SET counted = 0 WHERE session > %1"_qs.arg(kSessions));
        }
        QSqlDatabase::removeDatabase(u"uncount"_qs);
    }
    {
        makeVersion1(kKnownIds);
        HoldMeter meter;
        {
            LeadJournal journal(file, LeadJournal::Program::Desktop);
            meter.measure([&] { journal.open(); }, [&] { return journal.session() != 0; });
        }
        steps[u"open with upgrade from version 1 (once)"_qs].add(meter);
        // Upgraded in place with every lead, not set aside as broken.
        const QList<QStringList> version = queryJournal(file, u"PRAGMA user_version"_qs);
        if (version.isEmpty() || version.first().value(0).toInt() != JournalSchema::kVersion
            || leadsInJournal(file) != kKnownIds)
            fail(u"the version 1 file was not upgraded with its %1 leads"_qs.arg(kKnownIds));
    }
    for (const auto &[name, figures] : steps) {
        out << QStringLiteral("  %1: held %2 [%3] longest gap %4 [%5] answered %6 [%7]\n")
                   .arg(name)
                   .arg(median(figures.longest), 0, 'f', 2)
                   .arg(list(figures.longest))
                   .arg(median(figures.gap), 0, 'f', 1)
                   .arg(list(figures.gap))
                   .arg(median(figures.wall), 0, 'f', 1)
                   .arg(list(figures.wall));
    }
    out << QStringLiteral("  rowListed: longest %1 ms CPU, on average %2 us (with the reading of "
                          "the clocks around it)\n")
               .arg(longestRow, 0, 'f', 3)
               .arg(allRows * 1000 / (runs * kStepRows), 0, 'f', 2);
    out << QStringLiteral("  journal of %1 leads: %2 bytes\n")
               .arg(kKnownIds)
               .arg(QFileInfo(file).size());
    return 0;
}
