/*
 * Runs the command-line program as a child process against an HTTP server living in the test
 * process, then reads the SQLite journal the child leaves and checks it along with output and exit
 * codes. The server must be started before configure(), which writes its URLs into the child's
 * service settings; the child can start only after that. Parent and child share the folders under
 * XDG_CONFIG_HOME and XDG_DATA_HOME, which init() empties. Since the server answers from this
 * thread's event loop, a test has to keep that loop turning while the child still needs replies.
 */
#include "FixtureServer.h"
#include "JournalQuery.h"
#include "settings/PasswordProtector.h"
#include "settings/Settings.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Joins raw bytes without JSON escaping, so id and name must hold no quotes or backslashes.
// place("1", "One") gives {"id":"1","name":"One","rating_count":1}.
QByteArray place(const QByteArray &id, const QByteArray &name)
{
    return R"({"id":")" + id + R"(","name":")" + name + R"(","rating_count":1})";
}

} // namespace

// quorvex-cli as a user runs it, with the journal it keeps beside the settings.
class tst_CliJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void killedProcessKeepsListedRows();
    void stopSignalsCloseRunAsStopped_data();
    void stopSignalsCloseRunAsStopped();
    void skipKnownAcrossRunsAndNoJournal();
    void busyFileIsWaitedForAtExit();
    void twoProgramsStartingAtOnce();

private:
    QString journalFile() const;
    void configure(FixtureServer &server);
    int run(const QStringList &extra, QByteArray *out, QByteArray *err);
};

// Reads the environment at each call. XDG_DATA_HOME has to be set, as an unset variable reads as
// empty and the path would then begin at the root folder.
QString tst_CliJournal::journalFile() const
{
    return qEnvironmentVariable("XDG_DATA_HOME") + u"/Velmora/Quorvex/leads.sqlite"_qs;
}

// Qt Test calls this before every test function and again before every data row, so each of the
// three signal rows starts without a journal. The tests rely on that when they expect sessions and
// run ids to count from 1.
void tst_CliJournal::init()
{
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora"_qs).removeRecursively();
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Velmora"_qs).removeRecursively();
}

// A QVERIFY that fails in here returns from this helper only: the test is marked as failed, but
// the calling function carries on.
void tst_CliJournal::configure(FixtureServer &server)
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex"_qs;
    QVERIFY(QDir().mkpath(folder));
    Settings settings;
    settings.eRandom = u"0"_qs;
    // One exported column keeps the expected CSV down to a header and one name per row.
    settings.eExportFields = u"Business Name"_qs;
    const PasswordProtector protector(folder + u"/settings.key"_qs);
    QVERIFY(SaveSettings(settings, folder + u"/settings.dat"_qs, protector));
    // The file is flushed and closed when this local goes out of scope, so the text is complete on
    // disk before the caller starts a child.
    QFile ini(folder + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // Both services point at the fixture server, so geocoding and search requests from the child
    // arrive at the routes set here and in the tests.
    ini.write("[geocoding]\nurl=" + server.url(u"/geo"_qs).toUtf8()
        + "\nkeys=K1\n[graph]\nurl=" + server.url(u"/search"_qs).toUtf8() + "\n");
    // The location reply is the same for every test; each test adds its own /search route.
    server.route("/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
}

// Returns the child's exit code, or -1 if it crashed or did not finish within two minutes. After a
// timeout out and err keep their former contents, so check the result before reading them.
int tst_CliJournal::run(const QStringList &extra, QByteArray *out, QByteArray *err)
{
    QProcess process;
    endWithParent(process);
    process.start(QStringLiteral(QUORVEX_CLI_PATH),
        QStringList {
            u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs, u"T"_qs }
            + extra);
    // The server answers inside this event loop.
    QSignalSpy finished(&process, &QProcess::finished);
    // A blocking waitForFinished() would stop the event loop and leave the child without replies.
    // On the early return the QProcess destructor kills the child.
    if (!finished.wait(120000))
        return -1;
    *out = process.readAllStandardOutput();
    *err = process.readAllStandardError();
    // The exit code means something only after a normal exit, so a crash is mapped to -1 and
    // cannot pass for success.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A run that never ends, every page answered slowly, killed outright after a few seconds: every
// row that was listed a second before the kill is in the file, and the file is whole.
void tst_CliJournal::killedProcessKeepsListedRows()
{
    FixtureServer server;
    QVERIFY(server.start());
    configure(server);
    server.route("/search", [](const FixtureServer::Request &r) {
        // The page number follows the 8 characters of "&after=C": "&after=C3&x=1" gives 3. The
        // first request carries no cursor and counts as page 0.
        const qsizetype at = r.pathAndQuery.indexOf("&after=C");
        const int page = at < 0 ? 0 : r.pathAndQuery.mid(at + 8).split('&').first().toInt();
        QByteArray body = "{\"data\":[";
        for (int k = 0; k < 5; ++k) {
            // Ids run on from page to page, page 3 holding 15 to 19, without gaps or repeats. The
            // row check at the end depends on this.
            const QByteArray id = QByteArray::number(page * 5 + k);
            body += (k ? "," : "") + place(id, "Place " + id);
        }
        // Every reply names a next cursor, which is what keeps the run from ending by itself.
        body += R"(],"paging":{"cursors":{"after":"C)" + QByteArray::number(page + 1) + "\"}}}";
        FixtureServer::Response response = FixtureServer::text(body);
        response.chunked = true;
        // Just over half the body, so it goes out in two pieces: 301 bytes split into 151 and 150.
        response.chunkSize = int(body.size() / 2 + 1);
        response.chunkIntervalMs = 40; // the latency of a real service
        return response;
    });

    QProcess process;
    endWithParent(process);
    QElapsedTimer clock;
    // When each count was seen here, which is no earlier than when the child listed it.
    QList<QPair<qint64, int>> seen;
    // Standard error arrives in arbitrary pieces; an unfinished line stays here until its newline
    // comes.
    QByteArray pending;
    const QRegularExpression countLine(u"Page: \\d+, (\\d+) items listed"_qs);
    connect(&process, &QProcess::readyReadStandardError, this, [&] {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QRegularExpressionMatch m
                = countLine.match(QString::fromLocal8Bit(pending.left(end)));
            if (m.hasMatch())
                seen.append({ clock.elapsed(), m.captured(1).toInt() });
            pending.remove(0, end + 1);
        }
    });
    // Started ahead of the child because the reader calls elapsed(), which is undefined on a timer
    // that was never started.
    clock.start();
    process.start(QStringLiteral(QUORVEX_CLI_PATH),
        { u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs, u"T"_qs });
    // At five places a page, 50 items take ten pages. The macro runs the event loop between
    // checks, so the server and the reader keep working.
    QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty() && seen.last().second >= 50, 60000);
    // Kill in the middle of the run, at a moment unrelated to the batches.
    QTest::qWait(1700);
    // Read before the signal is sent, so the cutoff below is never later than a second before the
    // kill.
    const qint64 killedAt = clock.elapsed();
    ::kill(pid_t(process.processId()), SIGKILL);
    // Blocking is fine at this point, since a killed child needs no more replies.
    QVERIFY(process.waitForFinished(30000));
    // Shows that the kill ended the child and that it had not exited on its own earlier.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);

    int listedBefore = 0;
    for (const auto &[when, count] : seen) {
        // Entries are in time order, so the last match is the newest count old enough. With the
        // kill at 5000 ms, lines seen up to 4000 ms qualify. The 50-item line is at least 1700 ms
        // old by then, so it always falls inside the limit.
        if (when <= killedAt - 1000)
            listedBefore = count;
    }
    QVERIFY(listedBefore >= 50);
    QCOMPARE(queryJournal(journalFile(), u"PRAGMA integrity_check"_qs),
        (QList<QStringList> { { u"ok"_qs } }));
    const QList<QStringList> leads = queryJournal(
        journalFile(), u"SELECT place_id, \"Business Name\" FROM leads ORDER BY id"_qs);
    QVERIFY2(leads.size() >= listedBefore,
        qPrintable(u"%1 rows in the file, %2 listed a second before the kill"_qs.arg(leads.size())
                       .arg(listedBefore)));
    // Rows beyond listedBefore are allowed but must be right too: row 7 has to be "7", "Place 7".
    // The file thus holds an unbroken start of the sequence, with nothing lost or doubled in
    // between.
    for (int i = 0; i < leads.size(); ++i)
        QCOMPARE(leads[i], (QStringList { QString::number(i), u"Place %1"_qs.arg(i) }));
    // The run never ended.
    QCOMPARE(queryJournal(journalFile(), u"SELECT ended_at, outcome FROM runs"_qs),
        (QList<QStringList> { { u"NULL"_qs, u"NULL"_qs } }));
}

void tst_CliJournal::stopSignalsCloseRunAsStopped_data()
{
    // Expected codes follow the shell convention of 128 plus the signal number: SIGINT is 2 and
    // gives 130, SIGTERM 15 gives 143, SIGHUP 1 gives 129.
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("Ctrl+C") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
    QTest::newRow("SIGHUP") << int(SIGHUP) << 129;
}

// Ctrl+C, kill's SIGTERM or a closed terminal's SIGHUP while page 2 is being fetched: the run is
// closed as stopped, its rows kept in the journal and written to the output.
void tst_CliJournal::stopSignalsCloseRunAsStopped()
{
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    FixtureServer server;
    QVERIFY(server.start());
    configure(server);
    server.route("/search", [](const FixtureServer::Request &r) {
        if (!r.pathAndQuery.contains("&after="))
            return FixtureServer::text("{\"data\":[" + place("1", "One") + "," + place("2", "Two")
                + R"(],"paging":{"cursors":{"after":"C1"}}})");
        // The second page must not complete; otherwise the child could finish the run before the
        // signal takes effect.
        FixtureServer::Response stall = FixtureServer::text("{\"data\":[");
        stall.stallAfter = 0;
        return stall;
    });
    QProcess process;
    endWithParent(process);
    // The request itself triggers the signal, so the moment does not depend on timing. By then the
    // child is running and its process id is valid.
    connect(&server, &FixtureServer::requestReceived, this,
        [&process, signalNumber](const FixtureServer::Request &r) {
            if (r.pathAndQuery.contains("&after="))
                ::kill(pid_t(process.processId()), signalNumber);
        });
    QSignalSpy finished(&process, &QProcess::finished);
    QTemporaryDir dir;
    const QString output = dir.filePath(u"leads.csv"_qs);
    process.start(QStringLiteral(QUORVEX_CLI_PATH),
        { u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs, u"T"_qs,
            u"--output"_qs, output });
    QVERIFY(finished.wait(120000));
    // A signal left to its default action would show up as CrashExit; a normal exit means the
    // child handled it and shut down by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The file opens with a UTF-8 byte order mark and ends its lines with CR LF. Both rows of page
    // 1 must be there although page 2 never arrived.
    QCOMPARE(
        written.readAll(), QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"One\"\r\n\"Two\"\r\n"));
    QCOMPARE(
        queryJournal(journalFile(), u"SELECT source, category, location, outcome FROM runs"_qs),
        (QList<QStringList> { { u"graph"_qs, u"shops"_qs, u"Rome"_qs, u"stopped"_qs } }));
    QCOMPARE(queryJournal(journalFile(), u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs }, { u"2"_qs } }));
}

void tst_CliJournal::skipKnownAcrossRunsAndNoJournal()
{
    FixtureServer server;
    QVERIFY(server.start());
    configure(server);
    QByteArray places = place("1", "One") + "," + place("2", "Two");
    // Captured by reference, so a later change to places alters what the next run is served.
    server.route("/search", [&places](const FixtureServer::Request &) {
        return FixtureServer::text("{\"data\":[" + places + "]}");
    });
    QByteArray out, err;

    // Has to be the first run: only while no journaled run has happened can the missing folder
    // prove that the switch creates nothing.
    QCOMPARE(run({ u"--no-journal"_qs }, &out, &err), 0);
    QVERIFY(!QFile::exists(journalFile()));
    QVERIFY(!QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Velmora"_qs).exists());

    QCOMPARE(run({}, &out, &err), 0);
    QCOMPARE(out, QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"One\"\r\n\"Two\"\r\n"));

    // The server now offers 1, 2 and 3. The run above stored 1 and 2, so only 3 is output and the
    // skipped count is 2.
    places += "," + place("3", "Three");
    QCOMPARE(run({ u"--skip-known"_qs }, &out, &err), 0);
    QCOMPARE(out, QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"Three\"\r\n"));
    QVERIFY2(err.contains("Process Completed! Skipped places found in earlier runs: 2."),
        err.constData());

    // Without the switch nothing is skipped; without the journal nothing is written.
    QCOMPARE(run({ u"--no-journal"_qs }, &out, &err), 0);
    QCOMPARE(
        out, QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"One\"\r\n\"Two\"\r\n\"Three\"\r\n"));
    // Four runs of the program leave two entries, because the two with --no-journal are not
    // recorded.
    QCOMPARE(queryJournal(journalFile(), u"SELECT session, outcome FROM runs ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"completed"_qs }, { u"2"_qs, u"completed"_qs } }));
    // The second run stores place 3 alone; skipped places are not entered again under its id.
    QCOMPARE(queryJournal(journalFile(), u"SELECT run_id, place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"1"_qs }, { u"1"_qs, u"2"_qs }, { u"2"_qs, u"3"_qs } }));
}

// Another program holds the journal: the run goes on, its rows go to standard output, and the
// program waits for the file before it ends, saying so; Ctrl+C ends the wait without them.
void tst_CliJournal::busyFileIsWaitedForAtExit()
{
    FixtureServer server;
    QVERIFY(server.start());
    configure(server);
    QByteArray places = place("1", "One") + "," + place("2", "Two");
    server.route("/search", [&places](const FixtureServer::Request &) {
        return FixtureServer::text("{\"data\":[" + places + "]}");
    });
    QByteArray out, err;
    QCOMPARE(run({}, &out, &err), 0); // the file exists

    // The waiting case goes first and adds places 3 and 4 as session 2; the interrupted case then
    // has to leave the journal exactly as it was.
    for (const bool interrupt : { false, true }) {
        // New ids in each pass let the output and the final rows be matched to the pass that
        // produced them.
        places = interrupt ? place("5", "Five") : place("3", "Three") + "," + place("4", "Four");
        JournalHolder holder(journalFile());
        QVERIFY(holder.isHolding());
        QProcess process;
        endWithParent(process);
        QByteArray errors;
        process.start(QStringLiteral(QUORVEX_CLI_PATH),
            { u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs,
                u"T"_qs });
        // The macro evaluates this expression repeatedly, so += gathers the text and a message
        // split over two reads is still found.
        QTRY_VERIFY_WITH_TIMEOUT(
            (errors += process.readAllStandardError()).contains("waiting for the lead journal"),
            30000);
        QCOMPARE(process.state(), QProcess::Running);
        // Rows must already be on standard output while the journal is still held, before the wait
        // is resolved either way.
        QVERIFY(process.readAllStandardOutput().contains(interrupt ? "Five" : "Four"));
        // The spy can be attached this late because the child was just seen running, and finished
        // is delivered only through the event loop.
        QSignalSpy finished(&process, &QProcess::finished);
        if (interrupt)
            ::kill(pid_t(process.processId()), SIGINT);
        else
            holder.release();
        QVERIFY(finished.wait(30000));
        QCOMPARE(process.exitCode(), interrupt ? 130 : 0);
    }
    // Place 5 was printed but is absent here, and its run is missing from the runs table as well.
    QCOMPARE(queryJournal(journalFile(), u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs }, { u"2"_qs }, { u"3"_qs }, { u"4"_qs } }));
    QCOMPARE(queryJournal(journalFile(), u"SELECT session, outcome FROM runs ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"completed"_qs }, { u"2"_qs, u"completed"_qs } }));
}

// Two programs that start at once on a new journal: one makes the file, the other opens it;
// nothing is set aside and both runs are kept under their own session.
void tst_CliJournal::twoProgramsStartingAtOnce()
{
    FixtureServer server;
    QVERIFY(server.start());
    configure(server);
    server.route("/search", [](const FixtureServer::Request &) {
        return FixtureServer::text(
            "{\"data\":[" + place("1", "One") + "," + place("2", "Two") + "]}");
    });
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + u"/Velmora"_qs;
    // How the two starts interleave differs from one attempt to the next, so the race is tried
    // four times.
    for (int round = 0; round < 4; ++round) {
        // init() ran once for the whole function, so each round clears the folder itself to begin
        // with no journal.
        QDir(folder).removeRecursively();
        QProcess first, second;
        endWithParent(first);
        endWithParent(second);
        QSignalSpy firstDone(&first, &QProcess::finished);
        QSignalSpy secondDone(&second, &QProcess::finished);
        const QStringList arguments { u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs,
            u"--token"_qs, u"T"_qs };
        // start() does not wait for the child to end, so both programs run side by side.
        first.start(QStringLiteral(QUORVEX_CLI_PATH), arguments);
        second.start(QStringLiteral(QUORVEX_CLI_PATH), arguments);
        QTRY_VERIFY_WITH_TIMEOUT(firstDone.size() == 1 && secondDone.size() == 1, 60000);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(second.exitCode(), 0);
        const QByteArray errors = first.readAllStandardError() + second.readAllStandardError();
        QVERIFY2(!errors.contains("Journal not written") && !errors.contains("renamed"),
            errors.constData());
        // A missing folder would also list as empty; the queries below are what prove the journal
        // exists.
        QCOMPARE(QDir(folder + u"/Quorvex"_qs)
                     .entryList({ u"leads.sqlite.broken-*"_qs }, QDir::Files)
                     .size(),
            0);
        // Sorted by session because either program may be the one that gets session 1.
        QCOMPARE(queryJournal(journalFile(), u"SELECT session FROM runs ORDER BY session"_qs),
            (QList<QStringList> { { u"1"_qs }, { u"2"_qs } }));
        // Two runs of two places make 4 rows: without --skip-known the same places are stored once
        // for each run.
        QCOMPARE(queryJournal(journalFile(), u"SELECT count(*) FROM leads"_qs),
            (QList<QStringList> { { u"4"_qs } }));
    }
}

// Supplies main() with a QCoreApplication, giving the event loop that the server and QProcess need
// without a display.
QTEST_GUILESS_MAIN(tst_CliJournal)
#include "tst_clijournal.moc"
