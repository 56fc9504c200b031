// The lead journal at scale: 100,000 rows listed by a run through the main window with the
// journal on and off (process CPU time, every thread counted), the size of the file they make,
// and the loading of 1,000,000 known place ids.
#include "BenchRows.h"
#include "app/FMain.h"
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
#include <algorithm>
#include <ctime>
#include <map>
#include <random>
#include <vector>

namespace {
constexpr int kRows = 100000;
constexpr int kKnownIds = 1000000;

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
        const quint32 n = random();
        LeadRow &row = rows[size_t(i)];
        fillBenchRow(row, i, n, QStringLiteral("Restaurant"), QStringLiteral("Springfield, IL"));
    }
    return rows;
}

struct ListingFigures
{
    double cpuMs = 0;
    double wallMs = 0;
    qint64 walBytes = 0;
    qint64 fileBytes = 0;
};

// One run listing every row as the search does: take the place in, list it, let the window
// catch up once a frame.
ListingFigures listRows(const std::vector<LeadRow> &rows, bool journal, bool sorted)
{
    const QString file = LeadJournal::defaultFileName();
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    ListingFigures figures;
    {
        TfrmMain window;
        window.silentUpdateCheck = [] {};
        window.signIn = [] { return true; };
        window.settings.cKeepJournal = journal;
        window.show();
        QCoreApplication::processEvents();
        if (sorted)
            window.lvwResultsColumnClick(ColBusinessName);
        SearchSession &session = *window.session();

        QElapsedTimer wall;
        wall.start();
        const double cpu = processCpuMs();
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
        session.runEnded();
        QCoreApplication::processEvents();
        figures.cpuMs = processCpuMs() - cpu;
        figures.wallMs = double(wall.nsecsElapsed()) / 1e6;
        figures.walBytes = QFileInfo(file + u"-wal"_qs).size();
    }
    figures.fileBytes = QFileInfo(file).size();
    return figures;
}

// A journal of a million leads, written straight in SQL.
void fillJournal(int leads)
{
    const QString file = LeadJournal::defaultFileName();
    QDir(QFileInfo(file).absolutePath()).removeRecursively();
    {
        LeadJournal journal(file, LeadJournal::Program::CommandLine);
        journal.open();
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"filler"_qs);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(u"INSERT INTO runs(session, source, category, location, radius, outcome) "
               "VALUES(1, 'graph', 'Restaurant', 'Springfield, IL', 0, 'completed')"_qs);
        q.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               "INSERT INTO leads(run_id, found_at, place_id, \"Category\", \"Business Name\", "
               "\"City\") SELECT 1, '2026-12-14T17:05:09Z', CAST(100000000000000 + i * 7 AS "
               "TEXT), 'Restaurant', 'Business ' || i, 'Springfield' FROM n"_qs.arg(leads));
    }
    QSqlDatabase::removeDatabase(u"filler"_qs);
}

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
    if (args.contains(QStringLiteral("--journal-only"))) {
        // The journal's own work alone, without the list.
        for (int run = 0; run < runs; ++run) {
            const QString file = LeadJournal::defaultFileName();
            QDir(QFileInfo(file).absolutePath()).removeRecursively();
            LeadJournal journal(file, LeadJournal::Program::CommandLine);
            const double before = processCpuMs();
            journal.runStarted({ u"graph"_qs, u"Restaurant"_qs, u"Springfield, IL"_qs, 0, false });
            const double queued0 = processCpuMs();
            double queueMs = 0;
            for (const LeadRow &row : rows) {
                journal.rowListed(row);
            }
            queueMs = processCpuMs() - queued0;
            journal.runEnded(RunOutcome::Completed);
            out << QStringLiteral("  journal alone: cpu %1 ms (rowListed incl. commits %2)\n")
                       .arg(processCpuMs() - before, 0, 'f', 1)
                       .arg(queueMs, 0, 'f', 1);
        }
        return 0;
    }
    out << "Journal benchmark: " << kRows << " rows listed, " << runs
        << " runs of each, alternating; process CPU ms (every thread), medians then every run\n";

    for (const bool sorted : { false, true }) {
        std::map<bool, std::vector<double>> cpu, wall;
        qint64 fileBytes = 0, walBytes = 0;
        for (int run = 0; run < runs; ++run) {
            for (const bool journal : { false, true }) {
                const ListingFigures f = listRows(rows, journal, sorted);
                cpu[journal].push_back(f.cpuMs);
                wall[journal].push_back(f.wallMs);
                if (journal) {
                    fileBytes = f.fileBytes;
                    walBytes = f.walBytes;
                }
            }
        }
        const double off = median(cpu[false]);
        const double on = median(cpu[true]);
        out << (sorted ? "  list in sorted mode\n" : "  list unsorted (as at start)\n");
        out << QStringLiteral("    journal off: cpu %1 [%2] wall %3\n")
                   .arg(off, 0, 'f', 1)
                   .arg(list(cpu[false]))
                   .arg(median(wall[false]), 0, 'f', 1);
        out << QStringLiteral("    journal on:  cpu %1 [%2] wall %3\n")
                   .arg(on, 0, 'f', 1)
                   .arg(list(cpu[true]))
                   .arg(median(wall[true]), 0, 'f', 1);
        out << QStringLiteral("    journal costs %1 ms CPU more, %2%\n")
                   .arg(on - off, 0, 'f', 1)
                   .arg((on - off) / off * 100, 0, 'f', 1);
        out << QStringLiteral("    file for %1 rows: %2 bytes (%3 per row); WAL before closing: "
                              "%4 bytes\n")
                   .arg(kRows)
                   .arg(fileBytes)
                   .arg(double(fileBytes) / kRows, 0, 'f', 1)
                   .arg(walBytes);
        out.flush();
    }

    if (args.contains(QStringLiteral("--rows-only")))
        return 0;
    fillJournal(kKnownIds);
    // Opening checks the whole file once at start-up; the ids are loaded at every Start.
    std::vector<double> openCpu, openWall, cpu, wall;
    qsizetype loaded = 0;
    for (int run = 0; run < runs; ++run) {
        LeadJournal journal(LeadJournal::defaultFileName(), LeadJournal::Program::CommandLine);
        QElapsedTimer timer;
        timer.start();
        double before = processCpuMs();
        journal.open();
        openCpu.push_back(processCpuMs() - before);
        openWall.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        before = processCpuMs();
        loaded = journal.loadKnownIds();
        cpu.push_back(processCpuMs() - before);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    out << QStringLiteral("  open with %1 leads (integrity check): cpu %2 [%3] wall %4 [%5]\n")
               .arg(kKnownIds)
               .arg(median(openCpu), 0, 'f', 1)
               .arg(list(openCpu))
               .arg(median(openWall), 0, 'f', 1)
               .arg(list(openWall));
    out << QStringLiteral("  load %1 known ids: cpu %2 [%3] wall %4 [%5]\n")
               .arg(loaded)
               .arg(median(cpu), 0, 'f', 1)
               .arg(list(cpu))
               .arg(median(wall), 0, 'f', 1)
               .arg(list(wall));
    out << QStringLiteral("  journal of %1 leads: %2 bytes\n")
               .arg(kKnownIds)
               .arg(QFileInfo(LeadJournal::defaultFileName()).size());
    return 0;
}
