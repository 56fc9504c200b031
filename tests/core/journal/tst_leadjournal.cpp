/*
 * Plays whole starts of the program against one journal file and checks with SQL what they leave
 * in it. A Start bundles settings, list, session and journal; its run() hands places to the
 * session, which lists them and reports to the journal as its recorder. Writing happens behind the
 * caller's back, so tests either wait with waitUntilWritten() or let the Start go out of scope
 * before they query the file. Several Start objects in a row on the same file stand for successive
 * launches, which is how restoring, skipping known places, upgrades and damaged files are tried.
 */
#include "JournalQuery.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "journal/LeadJournal.h"
#include "journal/SessionRestore.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Makes a place whose values differ between tests only by id, name and phone. Columns not set here
// stay empty, which wholeRunSchemaAndValues() uses to check how empty values are stored.
LeadRow lead(const QString &id, const QString &name, const QString &phone = {})
{
    LeadRow row;
    row[ColCategory] = u"pizza"_qs;
    row[ColLocation] = u"Rome, IT"_qs;
    row[ColBusinessName] = name;
    row[ColReviews] = u"12"_qs;
    row[ColFullAddress] = u"Via Roma 1, Roma"_qs;
    row[ColCity] = u"Roma"_qs;
    row[ColPhone] = phone;
    row[ColLatitude] = u"41.9"_qs;
    row[ColLongitude] = u"12.5"_qs;
    row[ColDetailsLink] = u"https://www.facebook.com/"_qs + id + u"?sk=info"_qs;
    row[PlaceIdValue] = id;
    return row;
}

// One start of the program: its settings, list, session and journal.
struct Start
{
    // The session takes references to the four members before it, and members are built in the
    // order of their declaration, so settings, services, results and prompter must stay declared
    // ahead of it.
    explicit Start(
        const QString &fileName, LeadJournal::Program program = LeadJournal::Program::Desktop)
        : session(settings, services, results, prompter)
        , journal(fileName, program)
    {
        // Without a recorder the session would list rows but nothing would reach the journal.
        session.setRecorder(&journal);
        connect();
    }
    void connect()
    {
        // Keeps just the latest text of each status panel, so a test sees what the user would read
        // at the end and not the texts in between.
        QObject::connect(&session, &SearchSession::statusTextChanged, &session,
            [this](int panel, const QString &text) { panels[panel] = text; });
    }
    // A run that finds these places, as a directory hands them in.
    void run(const QList<LeadRow> &found, bool stop = false, const QString &source = u"graph"_qs)
    {
        // A stopped run leaves this flag set. Clearing it lets the next run() on the same Start
        // end as completed.
        session.flags.ShouldStop = false;
        session.runStarted(source, u"pizza"_qs, u"Rome, IT"_qs, 500);
        for (const LeadRow &row : found) {
            // claimPlace() refuses an id that is already listed or, with cSkipKnown on, one the
            // journal knows from an earlier run. Such a place must not be listed, so the row count
            // shows what was refused.
            if (session.claimPlace(row[PlaceIdValue]))
                session.listRow(row);
        }
        if (stop)
            session.stop();
        else
            session.setStatusText(0, u"Process Completed!"_qs);
        // The final status text is set before the run ends; skipsPlacesOfEarlierRuns() expects the
        // number of skipped places to be added to it.
        session.runEnded();
    }

    Settings settings;
    ServicesConfig services;
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session;
    LeadJournal journal;
    // Status texts by panel number: 0 holds the state of the run, 2 the number of listed items.
    QMap<int, QString> panels;
};

} // namespace

class tst_LeadJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pathFollowsXdgDataHome();
    void wholeRunSchemaAndValues();
    void restoredRowsKeepTheirDirectory();
    void stopClosesRunAsStopped();
    void rowsCommittedWithoutEndingTheRun();
    void skipsPlacesOfEarlierRuns();
    void joinedIdsAreKnownByEither();
    void restoreYesNoAndNothingToAsk();
    void startsBeforeTheOfferDoNotCount();
    void deleteForgetsRows();
    void deleteWithJournalOffForgetsRows();
    void busyFileKeepsRowsInOrder();
    void upgradeFromVersion1();
    void firstFoundComesFromTheJournal();
    void newerVersionLeftUntouched();
    void brokenFileIsSetAside_data();
    void brokenFileIsSetAside();
    void brokenFileKeepsItsLog();
    void unwritableFolderKeepsTheRunGoing_data();
    void unwritableFolderKeepsTheRunGoing();
    void turnedOffMakesNoFile();

private:
    // Path of the journal, set by init() and used both for the Start objects and for the queries
    // that look into the file.
    QString m_file;
};

// Gives each test, and each row of a test table, a clean beginning with no journal folder.
void tst_LeadJournal::init()
{
    m_file = LeadJournal::defaultFileName();
    QDir(QFileInfo(m_file).absolutePath()).removeRecursively();
    // unwritableFolderKeepsTheRunGoing() puts a plain file where the folder belongs.
    // removeRecursively() works on folders, so a file left there by a failed run has to be removed
    // this way.
    QFile::remove(QFileInfo(m_file).absolutePath());
    // A connection removed while a query still holds it loses that query's work.
    QTest::failOnWarning(QRegularExpression(u"still in use"_qs));
}

void tst_LeadJournal::pathFollowsXdgDataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!data.isEmpty()); // every test has its own
    QCOMPARE(m_file, data + u"/Velmora/Quorvex/leads.sqlite"_qs);
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // With the variable unset the path must fall back to .local/share in the home folder. The old
    // value is put back afterwards because the other tests rely on it for a folder of their own.
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(LeadJournal::defaultFileName(),
        QDir::homePath() + u"/.local/share/Velmora/Quorvex/leads.sqlite"_qs);
    qputenv("XDG_DATA_HOME", saved);
}

void tst_LeadJournal::wholeRunSchemaAndValues()
{
    {
        Start start(m_file);
        QVERIFY(start.journal.waitForOpen());
        QCOMPARE(start.journal.session(), 1);
        // The third place has the id of the first, so claimPlace() turns it down: two rows are
        // listed and "Uno again" appears nowhere.
        start.run({ lead(u"11"_qs, u"Uno"_qs, u"+39 06 1"_qs), lead(u"22"_qs, u"Due"_qs),
            lead(u"11"_qs, u"Uno again"_qs) });
        QCOMPARE(start.results.rowCount(), 2);
    }
    // On Unix Qt reports the rights of the owner and, separately, those of the current user, which
    // are the same here. The mask keeps these two along with group and others, so the comparison
    // also shows that nobody else can read the file.
    QCOMPARE(QFileInfo(m_file).permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);

    // The journal keeps its layout version in user_version. Raising the version means changing
    // this number here and in the tests for upgraded, broken and newer files.
    QCOMPARE(queryJournal(m_file, u"PRAGMA user_version"_qs), (QList<QStringList> { { u"5"_qs } }));
    QCOMPARE(
        queryJournal(m_file, u"PRAGMA journal_mode"_qs), (QList<QStringList> { { u"wal"_qs } }));
    // table_info() gives the column name in field 1 and the type in field 2. Joining them makes
    // the order of the columns part of the check, and later queries with SELECT * rely on that
    // order.
    const auto columns = [this](const QString &table) {
        QStringList names;
        for (const QStringList &c :
            queryJournal(m_file, u"PRAGMA table_info("_qs + table + u")"_qs))
            names.append(c.at(1) + u' ' + c.at(2));
        return names.join(u", "_qs);
    };
    QCOMPARE(columns(u"runs"_qs),
        u"id INTEGER, session INTEGER, started_at TEXT, ended_at TEXT, source TEXT, "
        "category TEXT, location TEXT, radius INTEGER, outcome TEXT"_qs);
    QCOMPARE(columns(u"leads"_qs),
        u"id INTEGER, run_id INTEGER, found_at TEXT, place_id TEXT, Category TEXT, "
        "Location TEXT, Business Name TEXT, Reviews TEXT, Checkins TEXT, Full Address TEXT, "
        "Address TEXT, City TEXT, State TEXT, Zip Code TEXT, Country TEXT, Phone TEXT, "
        "Email TEXT, Website TEXT, Latitude TEXT, Longitude TEXT, Map Link TEXT, "
        "Details Link TEXT, Facebook TEXT, Instagram TEXT, LinkedIn TEXT, X TEXT, "
        "YouTube TEXT, TikTok TEXT, Best Email TEXT, Undeliverable TEXT, "
        "International Phone TEXT, Opening Hours TEXT, Email Source TEXT, First Found TEXT"_qs);
    QCOMPARE(queryJournal(m_file, u"SELECT \"table\" FROM pragma_foreign_key_list('leads')"_qs),
        (QList<QStringList> { { u"runs"_qs } }));
    // Expects one indexed column for looking up places and one for looking up the rows of a run.
    QCOMPARE(queryJournal(m_file,
                 u"SELECT i.name FROM sqlite_master m, pragma_index_info(m.name) i "
                 "WHERE m.type = 'index' AND m.tbl_name = 'leads' ORDER BY i.name"_qs),
        (QList<QStringList> { { u"place_id"_qs }, { u"run_id"_qs } }));
    QCOMPARE(columns(u"starts"_qs),
        u"session INTEGER, started_at TEXT, program TEXT, restored_from INTEGER, "
        "counted INTEGER"_qs);
    // It listed a row: it is a session whose rows a later start offers again.
    QCOMPARE(
        queryJournal(m_file, u"SELECT session, program, restored_from, counted FROM starts"_qs),
        (QList<QStringList> { { u"1"_qs, u"desktop"_qs, u"NULL"_qs, u"1"_qs } }));

    const QList<QStringList> runs = queryJournal(m_file, u"SELECT * FROM runs"_qs);
    QCOMPARE(runs.size(), 1);
    // Times are stored in UTC to the second with a closing Z, whereas First Found is a plain local
    // date.
    const QRegularExpression utc(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"_qs);
    QVERIFY2(utc.match(runs[0][2]).hasMatch(), qPrintable(runs[0][2]));
    QVERIFY2(utc.match(runs[0][3]).hasMatch(), qPrintable(runs[0][3]));
    QCOMPARE(runs[0].mid(4),
        (QStringList { u"graph"_qs, u"pizza"_qs, u"Rome, IT"_qs, u"500"_qs, u"completed"_qs }));
    QCOMPARE(runs[0].mid(0, 2), (QStringList { u"1"_qs, u"1"_qs }));

    const QList<QStringList> leads = queryJournal(m_file, u"SELECT * FROM leads ORDER BY id"_qs);
    QCOMPARE(leads.size(), 2);
    QVERIFY(utc.match(leads[0][2]).hasMatch());
    QCOMPARE(leads[0][1], u"1"_qs);
    LeadRow first = lead(u"11"_qs, u"Uno"_qs, u"+39 06 1"_qs);
    // The session fills in First Found while listing, so the expected row needs today's date,
    // which lead() leaves empty.
    first[ColFirstFound] = QDate::currentDate().toString(Qt::ISODate);
    QStringList expected { first[PlaceIdValue] };
    // The place id is kept in the row as well but is no result column. It is put in front by hand,
    // and the copy stops after ColumnCount values, which matches the table from place_id onwards.
    expected += QStringList(first.begin(), first.begin() + ColumnCount);
    QCOMPARE(leads[0].mid(3), expected);
    QCOMPARE(leads[1][3], u"22"_qs);
    // Empty values are empty texts, not NULL.
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads WHERE \"Email\" = ''"_qs),
        (QList<QStringList> { { u"2"_qs } }));
    QCOMPARE(
        queryJournal(m_file, u"PRAGMA integrity_check"_qs), (QList<QStringList> { { u"ok"_qs } }));
}

// Stop, and the downloader's own stop when its proxies ran out, both set ShouldStop.
void tst_LeadJournal::stopClosesRunAsStopped()
{
    Start start(m_file);
    QVERIFY(start.journal.waitForOpen());
    // The first run is stopped and the second is not, on the same Start. The second must not
    // inherit the outcome of the first, and its row must carry the new run id.
    start.run({ lead(u"1"_qs, u"One"_qs) }, true);
    start.run({ lead(u"2"_qs, u"Two"_qs) });
    QVERIFY(start.journal.waitUntilWritten());
    QCOMPARE(queryJournal(m_file, u"SELECT id, outcome FROM runs ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"stopped"_qs }, { u"2"_qs, u"completed"_qs } }));
    QCOMPARE(queryJournal(m_file, u"SELECT run_id, place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"1"_qs }, { u"2"_qs, u"2"_qs } }));
}

// While a run goes on its rows reach the file within the batch time, without a commit per row;
// the run's row stays open until the run ends.
void tst_LeadJournal::rowsCommittedWithoutEndingTheRun()
{
    Start start(m_file);
    start.session.runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
    QVERIFY(start.journal.waitForOpen());
    start.session.listRow(lead(u"1"_qs, u"One"_qs));
    start.session.listRow(lead(u"2"_qs, u"Two"_qs));
    // Checked right after listing, before the batch is due: both rows are still queued, so the
    // file shows none. A commit per row would already fail here.
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"0"_qs } }));
    // Both rows must appear within a second without runEnded() being called, so a crash in the
    // middle of a long run loses little.
    QTRY_COMPARE_WITH_TIMEOUT(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"2"_qs } }), 1000);
    QCOMPARE(queryJournal(m_file, u"SELECT ended_at, outcome FROM runs"_qs),
        (QList<QStringList> { { u"NULL"_qs, u"NULL"_qs } }));
    start.session.runEnded();
}

void tst_LeadJournal::skipsPlacesOfEarlierRuns()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.waitForOpen());
        first.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    }
    Start second(m_file);
    second.settings.cSkipKnown = true;
    QVERIFY(second.journal.waitForOpen());
    // Places 1 and 2 are in the journal from the first start. Place 1 comes twice but counts once
    // as skipped, so two are skipped and only "Three" is listed.
    second.run({ lead(u"1"_qs, u"One"_qs), lead(u"3"_qs, u"Three"_qs), lead(u"1"_qs, u"One"_qs),
        lead(u"2"_qs, u"Two"_qs) });
    QCOMPARE(second.results.rowCount(), 1);
    QCOMPARE(second.results.value(0, ColBusinessName), u"Three"_qs);
    QCOMPARE(second.session.skippedKnownCount(), 2);
    QCOMPARE(second.panels[0], u"Process Completed! Skipped places found in earlier runs: 2."_qs);
    // Skipped places are not taken in: with skipping off they are listed again.
    QVERIFY(!second.session.DupStr.contains(u"1"_qs));
    second.settings.cSkipKnown = false;
    // With skipping off, place 1 is listed now. Place 3 is refused as a duplicate because this
    // start already listed it, so the list grows from one row to two.
    second.run({ lead(u"1"_qs, u"One"_qs), lead(u"3"_qs, u"Three"_qs) });
    QCOMPARE(second.results.rowCount(), 2);
    QCOMPARE(second.panels[0], u"Process Completed!"_qs);
    // A place of this start's earlier run counts as known to the next run too.
    second.settings.cSkipKnown = true;
    // Place 3 is still registered as listed, and a duplicate is refused without being counted as
    // skipped. Releasing it lets the check against the journal decide.
    second.session.DupStr.release(u"3"_qs);
    second.run({ lead(u"3"_qs, u"Three"_qs) });
    QCOMPARE(second.session.skippedKnownCount(), 1);
}

// A place two directories list is one place by either id: to the register, to Skip known, to
// its first day and to Delete.
void tst_LeadJournal::joinedIdsAreKnownByEither()
{
    {
        Start first(m_file);
        // A place known to two directories carries both ids in one text, joined by a vertical bar.
        // The next run offers each id alone, and both must be refused as already listed.
        first.run({ lead(u"node/1|overture:a"_qs, u"One"_qs) });
        first.run({ lead(u"node/1"_qs, u"One"_qs), lead(u"overture:a"_qs, u"One"_qs) });
        QCOMPARE(first.results.rowCount(), 1);
        QVERIFY(first.journal.waitUntilWritten());
    }
    // Backdates the stored day, so that a day taken from the journal can be told from today's
    // date.
    QVERIFY(execJournal(m_file, { u"UPDATE leads SET \"First Found\" = '2026-11-30'"_qs }));
    Start second(m_file);
    second.settings.cSkipKnown = true;
    // The first place matches the joined entry by its second id and the last one by node/1,
    // although its other id is new. One shared id is enough, so two are skipped and only node/9 is
    // listed.
    second.run({ lead(u"overture:a"_qs, u"One"_qs), lead(u"node/9"_qs, u"Nine"_qs),
        lead(u"overture:z|node/1"_qs, u"One"_qs) });
    QCOMPARE(second.results.rowCount(), 1);
    QCOMPARE(second.session.skippedKnownCount(), 2);
    second.settings.cSkipKnown = false;
    // Listed again with skipping off, node/1 gets the day stored under the joined id, not today's.
    second.run({ lead(u"node/1"_qs, u"One"_qs) });
    QCOMPARE(second.results.value(1, ColFirstFound), u"2026-11-30"_qs);

    // Deleting the row of both ids lets either be listed again and forgets the rows of each.
    second.session.rowsDeleted({ u"node/1|overture:a"_qs });
    QVERIFY(second.journal.waitUntilWritten());
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"node/9"_qs } }));
    second.run({ lead(u"overture:a"_qs, u"One"_qs) });
    QCOMPARE(second.results.rowCount(), 3);

    // Clearing the list lets go of each id of a merged place too.
    second.run({ lead(u"node/5|overture:e"_qs, u"Five"_qs) });
    QCOMPARE(second.results.rowCount(), 4);
    // The cleared ids are released from the register of listed places, so overture:e is accepted
    // again and makes a fifth row in the model.
    second.session.rowsCleared({ u"node/5|overture:e"_qs });
    second.run({ lead(u"overture:e"_qs, u"Five"_qs) });
    QCOMPARE(second.results.rowCount(), 5);
}

void tst_LeadJournal::restoreYesNoAndNothingToAsk()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.waitForOpen());
        // An empty journal gives nothing to restore: the result is 0 and the user is not asked.
        QCOMPARE(offerRestore(first.journal, first.session, first.prompter), 0);
        QVERIFY(first.prompter.texts.isEmpty());
        // The names are out of alphabetical order and spread over two runs, the second one
        // stopped, so the restore must follow the order of listing and take in all runs of the
        // session.
        first.run({ lead(u"b"_qs, u"Bravo"_qs), lead(u"a"_qs, u"Alpha"_qs) });
        first.run({ lead(u"c"_qs, u"Charlie"_qs) }, true);
    }
    {
        // A command-line start in between is not the desktop program's last session.
        Start cli(m_file, LeadJournal::Program::CommandLine);
        QVERIFY(cli.journal.waitForOpen());
        cli.run({ lead(u"x"_qs, u"X-ray"_qs) });
    }
    {
        Start second(m_file);
        QVERIFY(second.journal.waitForOpen());
        second.prompter.answers = { true };
        // The three rows come from the first desktop start; the row of the command-line start is
        // not among them. The return value is the number of rows restored.
        QCOMPARE(offerRestore(second.journal, second.session, second.prompter), 3);
        QCOMPARE(second.prompter.texts,
            QStringList { u"Restore the 3 results of your last session?"_qs });
        QCOMPARE(second.results.rowCount(), 3);
        QCOMPARE(second.results.value(0, ColBusinessName), u"Bravo"_qs);
        QCOMPARE(second.results.value(2, ColBusinessName), u"Charlie"_qs);
        QCOMPARE(second.results.value(1, PlaceIdValue), u"a"_qs);
        QCOMPARE(second.panels[2], u"3 items listed"_qs);
        QVERIFY(second.session.DupStr.contains(u"a"_qs));
        // Restored rows are not written again; a place found again is not listed twice.
        second.run({ lead(u"a"_qs, u"Alpha"_qs), lead(u"d"_qs, u"Delta"_qs) });
        QCOMPARE(second.results.rowCount(), 4);
    }
    // Three rows of the first start, one of the command-line start and one new row make five. Had
    // the restored rows been written again, there would be eight.
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"5"_qs } }));
    {
        // The restored rows belong to the last session as well.
        Start third(m_file);
        // The last session now consists of the three rows it restored and the one it found, which
        // is why the question names four.
        QVERIFY(third.journal.waitForOpen());
        third.prompter.answers = { false };
        QCOMPARE(offerRestore(third.journal, third.session, third.prompter), 0);
        QCOMPARE(third.prompter.texts,
            QStringList { u"Restore the 4 results of your last session?"_qs });
        QCOMPARE(third.results.rowCount(), 0);
        QCOMPARE(third.session.DupStr.isEmpty(), true);
    }
    // Declining the offer leaves the rows in the file; only deleting them takes them out.
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"5"_qs } }));
    // The start that declined listed nothing: nothing to ask the next time.
    Start fourth(m_file);
    QVERIFY(fourth.journal.waitForOpen());
    QCOMPARE(offerRestore(fourth.journal, fourth.session, fourth.prompter), 0);
    QVERIFY(fourth.prompter.texts.isEmpty());
}

// The rows of the last session come back as their runs' directories listed them, so the window
// names OpenStreetMap for exactly its rows.
void tst_LeadJournal::restoredRowsKeepTheirDirectory()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.waitForOpen());
        first.run({ lead(u"1"_qs, u"One"_qs) });
        // The two runs use different sources, so the directory of a restored row must come from
        // its own run and not from the session as a whole.
        first.run({ lead(u"2"_qs, u"Two"_qs) }, false, u"openstreetmap"_qs);
    }
    Start second(m_file);
    QVERIFY(second.journal.waitForOpen());
    second.prompter.answers = { true };
    QCOMPARE(offerRestore(second.journal, second.session, second.prompter), 2);
    QCOMPARE(second.results.source(0), PlaceSourceKind::Graph);
    QCOMPARE(second.results.source(1), PlaceSourceKind::OpenStreetMap);
}

void tst_LeadJournal::deleteForgetsRows()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.waitForOpen());
        first.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    }
    Start second(m_file);
    // Skipping is on for the whole test, so that the last run can show whether the journal still
    // knows a deleted place.
    second.settings.cSkipKnown = true;
    QVERIFY(second.journal.waitForOpen());
    second.prompter.answers = { true };
    QCOMPARE(offerRestore(second.journal, second.session, second.prompter), 2);
    second.session.listRow(lead(u"3"_qs, u"Three"_qs)); // outside a run: not journalled
    second.run({ lead(u"4"_qs, u"Four"_qs), lead(u"5"_qs, u"Five"_qs) });
    // The rows are still queued when the user deletes: they go all the same.
    second.session.runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
    second.session.listRow(lead(u"6"_qs, u"Six"_qs));
    // The user deletes rows that the list shows.
    QTRY_COMPARE(second.results.listedCount(), 6);
    // One id of each kind is deleted: a restored one, one that is not in the journal, one of the
    // finished run and one of the open run. Places 2 and 4 must survive.
    second.session.rowsDeleted({ u"1"_qs, u"3"_qs, u"5"_qs, u"6"_qs });
    second.session.runEnded();
    QVERIFY(second.journal.waitUntilWritten());
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"2"_qs }, { u"4"_qs } }));
    // A deleted place is forgotten: a later run finds it again.
    second.session.DupStr.release(u"1"_qs);
    // Place 1 goes to the end of the table as a new row, since its old entry is gone.
    second.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    QCOMPARE(second.session.skippedKnownCount(), 0); // 2 is in DupStr (restored), 1 is new
    QVERIFY(second.journal.waitUntilWritten());
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"2"_qs }, { u"4"_qs }, { u"1"_qs } }));
}

void tst_LeadJournal::brokenFileIsSetAside_data()
{
    // A table row gives either SQL statements that build a database or the raw bytes of the file,
    // and leaves the other empty.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a database") << QStringList() << QByteArray(4096, 'x');
    // A file of the current version whose leads table lacks a result column.
    QTest::newRow("column missing") << QStringList {
        u"CREATE TABLE runs(id INTEGER PRIMARY KEY, session INTEGER, started_at TEXT, "
        "ended_at TEXT, source TEXT, category TEXT, location TEXT, radius INTEGER, outcome TEXT)"_qs,
        u"CREATE TABLE leads(id INTEGER PRIMARY KEY, run_id INTEGER, found_at TEXT, "
        "place_id TEXT, \"Category\" TEXT)"_qs,
        u"CREATE TABLE starts(session INTEGER PRIMARY KEY, started_at TEXT, program TEXT, "
        "restored_from INTEGER, counted INTEGER)"_qs,
        u"PRAGMA user_version=5"_qs
    } << QByteArray();
    // An older file that the upgrade cannot take on: its leads have no run.
    QTest::newRow("upgrade impossible") << QStringList {
        u"CREATE TABLE leads(id INTEGER PRIMARY KEY, place_id TEXT)"_qs, u"PRAGMA user_version=1"_qs
    } << QByteArray();
}

void tst_LeadJournal::brokenFileIsSetAside()
{
    QFETCH(QStringList, statements);
    QFETCH(QByteArray, bytes);
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    if (statements.isEmpty()) {
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else {
        QVERIFY(execJournal(m_file, statements));
        // The journal must set the file aside unchanged, so the bytes of the database just built
        // are kept for the comparison below.
        bytes = fileBytes(m_file);
    }
    Start start(m_file);
    // The spy is in place before waitForOpen(), since the notice about the damaged file comes out
    // of opening it.
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    QVERIFY(start.journal.waitForOpen());
    start.run({ lead(u"1"_qs, u"One"_qs) });
    QVERIFY(start.journal.waitUntilWritten());
    // The user is told once, and the notice must contain the new name so that the file can be
    // found.
    QCOMPARE(notices.size(), 1);
    const QStringList aside = QDir(QFileInfo(m_file).absolutePath())
                                  .entryList({ u"leads.sqlite.broken-*"_qs }, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The suffix is a time stamp of eight digits, a T, six digits and a Z, like 20261201T100000Z.
    QVERIFY2(QRegularExpression(u"^leads\\.sqlite\\.broken-\\d{8}T\\d{6}Z$"_qs)
                 .match(aside[0])
                 .hasMatch(),
        qPrintable(aside[0]));
    QVERIFY(notices[0][0].toString().contains(aside[0]));
    QCOMPARE(fileBytes(QFileInfo(m_file).absolutePath() + u'/' + aside[0]), bytes);
    // A fresh journal takes the place of the broken one, and the run that followed is written to
    // it.
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads"_qs),
        (QList<QStringList> { { u"1"_qs } }));
}

// The write-ahead log of a damaged file holds its latest changes: it goes aside with the file,
// byte for byte, and nothing of it is folded into the damaged file.
void tst_LeadJournal::brokenFileKeepsItsLog()
{
    const QString folder = QFileInfo(m_file).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    // The database is built in a folder of its own and only copied to the journal's place, so its
    // own connection never touches the file under test.
    QTemporaryDir made;
    const QString source = made.filePath(u"made.sqlite"_qs);
    QByteArray log;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"maker"_qs);
        db.setDatabaseName(source);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Automatic checkpoints are off, so changes move into the main file only on request. The
        // checkpoint after table a puts its 300 rows there; table b comes later and stays in the
        // log.
        for (const QString &sql : { u"PRAGMA page_size=4096"_qs, u"PRAGMA journal_mode=WAL"_qs,
                 u"PRAGMA wal_autocheckpoint=0"_qs, u"CREATE TABLE a(x TEXT)"_qs,
                 u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO a SELECT printf('%0100d', i) FROM n"_qs,
                 u"PRAGMA wal_checkpoint(TRUNCATE)"_qs, u"CREATE TABLE b(y TEXT)"_qs,
                 u"INSERT INTO b VALUES('only in the log')"_qs })
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // Copied while the log is still unfolded.
        QVERIFY(QFile::copy(source, m_file));
        // The copy has to be made while the connection is open, because closing the last
        // connection would fold the log into the file and delete it.
        QVERIFY(QFile::copy(source + u"-wal"_qs, m_file + u"-wal"_qs));
        log = fileBytes(m_file + u"-wal"_qs);
        QVERIFY(log.size() > 0);
    }
    // The database and query objects must be gone before the connection is removed, hence the
    // inner scope. Otherwise Qt warns that the connection is still in use, and init() turns that
    // warning into a failure.
    QSqlDatabase::removeDatabase(u"maker"_qs);
    // The second page (table a, not in the log) is damaged.
    QByteArray damaged = fileBytes(m_file);
    // Makes sure that the range replaced below lies inside the file: the second page covers bytes
    // 4096 to 8191. A page that was also in the log would be read from there, and the damage would
    // go unnoticed.
    QVERIFY(damaged.size() > 3 * 4096);
    damaged.replace(4096, 4096, QByteArray(4096, '\xA5'));
    {
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }

    {
        Start start(m_file);
        QVERIFY(start.journal.waitForOpen());
    }
    const QStringList aside
        = QDir(folder).entryList({ u"leads.sqlite.broken-*"_qs }, QDir::Files, QDir::Name);
    // Sorted by name, the list holds the database first, then its -shm and -wal files. They carry
    // the same new name in front, as SQLite finds a log by the name of its database.
    QCOMPARE(aside, (QStringList { aside[0], aside[0] + u"-shm"_qs, aside[0] + u"-wal"_qs }));
    QCOMPARE(fileBytes(folder + u'/' + aside[0]), damaged);
    // Had the journal let SQLite run a checkpoint while examining the file, the log and the
    // damaged file would differ from the bytes saved above.
    QCOMPARE(fileBytes(folder + u'/' + aside[2]), log);
    QCOMPARE(queryJournal(m_file, u"PRAGMA user_version"_qs), (QList<QStringList> { { u"5"_qs } }));
}

void tst_LeadJournal::unwritableFolderKeepsTheRunGoing_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("folder cannot be made") << false;
    QTest::newRow("read-only folder") << true;
}

void tst_LeadJournal::unwritableFolderKeepsTheRunGoing()
{
    QFETCH(bool, readOnlyFolder);
    const QString folder = QFileInfo(m_file).absolutePath();
    if (readOnlyFolder) {
        // File permissions do not hold back the superuser, so the case could not arise and is
        // skipped.
        if (geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // A file stands where the folder should be.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        // Only the parent folder is made. Opening this file for writing creates it under the
        // folder's name, so the folder cannot be made any more.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    Start start(m_file);
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    // Two runs follow each other to show that listing goes on and that the failure is announced
    // once, not for each run.
    start.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    start.run({ lead(u"3"_qs, u"Three"_qs) });
    QCOMPARE(start.results.rowCount(), 3);
    QCOMPARE(start.panels[2], u"3 items listed"_qs);
    // Returns false when the rows cannot be written, so a caller can tell a failed journal from a
    // finished one.
    QVERIFY(!start.journal.waitUntilWritten());
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0][0].toString().startsWith(u"Journal not written: "_qs),
        qPrintable(notices[0][0].toString()));
    QVERIFY(!QFile::exists(m_file));
    // Gives the folder back its write permission, or removes the blocking file, so that the path
    // can be used again.
    if (readOnlyFolder)
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    else
        QFile::remove(folder);
}

void tst_LeadJournal::turnedOffMakesNoFile()
{
    Start start(m_file);
    start.settings.cKeepJournal = false;
    start.run({ lead(u"1"_qs, u"One"_qs) });
    // With the journal off and no file present, a deletion must not create one either. The row
    // stays in the model because rowsDeleted() only reports.
    start.session.rowsDeleted({ u"1"_qs });
    QCOMPARE(start.results.rowCount(), 1);
    QVERIFY(!QFileInfo::exists(QFileInfo(m_file).absolutePath()));
    // Turned on later, the next run opens it.
    start.settings.cKeepJournal = true;
    // The setting is looked at again when a run starts. Row 1, listed while the journal was off,
    // is not written later.
    start.run({ lead(u"2"_qs, u"Two"_qs) });
    QVERIFY(start.journal.waitUntilWritten());
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads"_qs),
        (QList<QStringList> { { u"2"_qs } }));
}

// A start counts as a session only once it answered the offer or listed a row: starts that
// ended before (sign-in closed, an update taken, a crash) leave the offer to the next start.
void tst_LeadJournal::startsBeforeTheOfferDoNotCount()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.waitForOpen());
        first.run({ lead(u"a"_qs, u"Alpha"_qs), lead(u"b"_qs, u"Bravo"_qs) });
    }
    // These starts open the journal and end without an offer or a row. They get an entry in the
    // starts table but must not hide the session before them.
    for (int i = 0; i < 2; ++i) {
        Start neverOffered(m_file);
        QVERIFY(neverOffered.journal.waitForOpen());
    }
    {
        Start declined(m_file);
        QVERIFY(declined.journal.waitForOpen());
        declined.prompter.answers = { false };
        // The offer still names the two rows of the first start, past the two starts in between.
        // Declining makes this start count, which the next one relies on.
        QCOMPARE(offerRestore(declined.journal, declined.session, declined.prompter), 0);
        QCOMPARE(declined.prompter.texts,
            QStringList { u"Restore the 2 results of your last session?"_qs });
    }
    // The start that said No is the last session now, and it listed nothing.
    Start next(m_file);
    QVERIFY(next.journal.waitForOpen());
    QCOMPARE(offerRestore(next.journal, next.session, next.prompter), 0);
    QVERIFY(next.prompter.texts.isEmpty());
    // Start 5 is still at 0: its offer had nothing to ask, and it listed nothing. Start 4 has 1
    // because the user answered.
    QCOMPARE(queryJournal(m_file, u"SELECT session, counted FROM starts ORDER BY session"_qs),
        (QList<QStringList> { { u"1"_qs, u"1"_qs }, { u"2"_qs, u"0"_qs }, { u"3"_qs, u"0"_qs },
            { u"4"_qs, u"1"_qs }, { u"5"_qs, u"0"_qs } }));
}

// Delete Selected with the journal switched off still forgets the rows in the file, without
// counting this start.
void tst_LeadJournal::deleteWithJournalOffForgetsRows()
{
    {
        Start first(m_file);
        first.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    }
    {
        Start off(m_file);
        off.settings.cKeepJournal = false;
        off.run({ lead(u"3"_qs, u"Three"_qs) });
        // Place 1 is in the file from the earlier start, while place 3 was listed with the journal
        // off and is not. Asking for both must remove the first and pass over the other.
        off.session.rowsDeleted({ u"1"_qs, u"3"_qs });
        QVERIFY(off.journal.waitUntilWritten());
        QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads"_qs),
            (QList<QStringList> { { u"2"_qs } }));
    }
    // Opening the file just to delete must not add a start, or this one would take the place of
    // the last session and the remaining row would not be offered.
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM starts"_qs),
        (QList<QStringList> { { u"1"_qs } }));
    Start next(m_file);
    QVERIFY(next.journal.waitForOpen());
    QCOMPARE(next.journal.previousSessionRowCount(), 1);
}

// Another program holding the file is no failure: the rows wait, in order, and are written as
// soon as it lets go, the run closed with them. Waiting long is said once.
void tst_LeadJournal::busyFileKeepsRowsInOrder()
{
    {
        // Creates the file with its tables first, so that the holder blocks a complete journal. It
        // also uses up session 1, which is why the later start is expected to be session 2.
        Start earlier(m_file);
        QVERIFY(earlier.journal.waitForOpen());
    }
    JournalHolder holder(m_file);
    QVERIFY(holder.isHolding());
    Start start(m_file);
    // The notice is due after 300 ms, well within the one-second wait below, which leaves time for
    // a wrong second notice to show up.
    start.journal.setWaitNoticeDelay(300);
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    QSignalSpy waiting(&start.journal, &LeadJournal::waitingForFileChanged);
    QElapsedTimer held;
    held.start();
    start.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs), lead(u"3"_qs, u"Three"_qs) });
    QVERIFY(held.elapsed() < 1000); // nothing waits on this thread
    QTRY_VERIFY(start.journal.isWaitingForFile());
    // A second run is started and stopped while the first is still waiting, so two runs with
    // different outcomes are queued and must keep their own rows.
    start.run({ lead(u"4"_qs, u"Four"_qs) }, true);
    QTest::qWait(1000);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(
        notices[0][0].toString(), u"Journal waiting: the file is in use by another program."_qs);
    QCOMPARE(start.results.rowCount(), 4);
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"0"_qs } }));

    holder.release();
    QVERIFY(start.journal.waitUntilWritten());
    QVERIFY(!start.journal.isWaitingForFile());
    // One signal when the waiting begins and one when it ends; the second run joins the same wait.
    QCOMPARE(waiting.size(), 2);
    QCOMPARE(start.journal.session(), 2);
    QCOMPARE(queryJournal(m_file, u"SELECT run_id, place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"1"_qs }, { u"1"_qs, u"2"_qs }, { u"1"_qs, u"3"_qs },
            { u"2"_qs, u"4"_qs } }));
    QCOMPARE(queryJournal(m_file, u"SELECT session, outcome FROM runs ORDER BY id"_qs),
        (QList<QStringList> { { u"2"_qs, u"completed"_qs }, { u"2"_qs, u"stopped"_qs } }));
    QCOMPARE(notices.size(), 1);

    // Rows given up at the end of the program are the only ones lost.
    JournalHolder again(m_file);
    start.run({ lead(u"5"_qs, u"Five"_qs) });
    QTRY_VERIFY(start.journal.isWaitingForFile());
    // Drops what is queued, here row 5. allWritten() then becomes true because nothing is left to
    // write, not because the row was stored.
    start.journal.abandonUnwritten();
    QTRY_VERIFY(start.journal.allWritten());
    again.release();
    start.run({ lead(u"6"_qs, u"Six"_qs) });
    QVERIFY(start.journal.waitUntilWritten());
    // The four rows from before and row 6 make five. The journal has to go on working after giving
    // up rows.
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id"_qs).size(), 5);
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id DESC LIMIT 1"_qs),
        (QList<QStringList> { { u"6"_qs } }));
}

// A file of the first version is upgraded in place, its rows and starts kept.
void tst_LeadJournal::upgradeFromVersion1()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    QString leads = u"CREATE TABLE leads(id INTEGER PRIMARY KEY, run_id INTEGER REFERENCES "
                    "runs(id), found_at TEXT, place_id TEXT"_qs;
    // The first layout had the result columns up to the details link.
    for (const QString &caption : resultColumnCaptions().mid(0, ColDetailsLink + 1))
        leads += u", \""_qs + caption + u"\" TEXT"_qs;
    // Two of the three rows belong to run 1 of start 1. The third has no run and repeats place p1
    // at a later time, for the checks on restoring and on First Found.
    QVERIFY(execJournal(m_file,
        { u"PRAGMA journal_mode=WAL"_qs,
            u"CREATE TABLE runs(id INTEGER PRIMARY KEY, session INTEGER, started_at TEXT, "
            "ended_at TEXT, source TEXT, category TEXT, location TEXT, radius INTEGER, "
            "outcome TEXT)"_qs,
            leads + u')', u"CREATE INDEX leads_place_id ON leads(place_id)"_qs,
            u"CREATE TABLE starts(session INTEGER PRIMARY KEY, started_at TEXT, program TEXT, "
            "restored_from INTEGER)"_qs,
            u"INSERT INTO starts VALUES(1, '2026-12-01T10:00:00Z', 'desktop', NULL)"_qs,
            u"INSERT INTO runs VALUES(1, 1, '2026-12-01T10:00:01Z', '2026-12-01T10:05:00Z', "
            "'graph', 'pizza', 'Rome', 0, 'completed')"_qs,
            u"INSERT INTO leads(run_id, found_at, place_id, \"Business Name\") VALUES"
            "(1, '2026-12-01T10:01:00Z', 'p1', 'Uno'), (1, '2026-12-01T10:02:00Z', 'p2', 'Due')"_qs,
            // Another start's run found p1 again, two days later.
            u"INSERT INTO leads(run_id, found_at, place_id, \"Business Name\") VALUES"
            "(NULL, '2026-12-03T23:59:00Z', 'p1', 'Uno')"_qs,
            u"PRAGMA user_version=1"_qs }));

    Start start(m_file);
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    QVERIFY(start.journal.waitForOpen());
    start.prompter.answers = { true };
    // The row without a run belongs to no session, so two rows are offered and not three.
    QCOMPARE(offerRestore(start.journal, start.session, start.prompter), 2);
    QCOMPARE(start.results.value(1, ColBusinessName), u"Due"_qs);
    start.run({ lead(u"p3"_qs, u"Tre"_qs) });
    QVERIFY(start.journal.waitUntilWritten());
    // An upgrade that works is silent, and the file is not set aside.
    QVERIFY(notices.isEmpty());
    QCOMPARE(queryJournal(m_file, u"PRAGMA user_version"_qs), (QList<QStringList> { { u"5"_qs } }));
    // The index on run_id did not exist in the old file, so the upgrade has to add it.
    QCOMPARE(queryJournal(
                 m_file, u"SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"_qs),
        (QList<QStringList> { { u"leads_place_id"_qs }, { u"leads_run_id"_qs } }));
    // The old table had no counted column. Start 1 must come out as counted, or its rows would not
    // have been offered; start 2 notes that it restored session 1.
    QCOMPARE(queryJournal(
                 m_file, u"SELECT session, restored_from, counted FROM starts ORDER BY session"_qs),
        (QList<QStringList> { { u"1"_qs, u"NULL"_qs, u"1"_qs }, { u"2"_qs, u"1"_qs, u"1"_qs } }));
    QCOMPARE(queryJournal(m_file, u"SELECT run_id, place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"1"_qs, u"p1"_qs }, { u"1"_qs, u"p2"_qs },
            { u"NULL"_qs, u"p1"_qs }, { u"2"_qs, u"p3"_qs } }));
    // The columns added later stand after the first ones, empty for the rows kept before.
    QStringList captions;
    for (const QStringList &c : queryJournal(m_file, u"PRAGMA table_info(leads)"_qs))
        captions.append(c.at(1));
    // The first four columns are id, run_id, found_at and place_id; the rest must follow the order
    // of the program's captions, since added columns land at the end of the table.
    QCOMPARE(captions.mid(4), resultColumnCaptions());
    // Columns added by an upgrade hold NULL in old rows, unlike the empty texts that new rows get.
    QCOMPARE(queryJournal(m_file, u"SELECT \"Facebook\", \"TikTok\" FROM leads WHERE id = 1"_qs),
        (QList<QStringList> { { u"NULL"_qs, u"NULL"_qs } }));
    QCOMPARE(queryJournal(m_file,
                 u"SELECT \"Best Email\", \"Undeliverable\", \"International Phone\" "
                 "FROM leads WHERE id = 1"_qs),
        (QList<QStringList> { { u"NULL"_qs, u"NULL"_qs, u"NULL"_qs } }));
    // Every row kept before knows the local day its place was first found.
    const auto localDay = [](const QString &utc) {
        return QDateTime::fromString(utc, Qt::ISODate).toLocalTime().date().toString(Qt::ISODate);
    };
    const QString p1 = localDay(u"2026-12-01T10:01:00Z"_qs);
    // Both rows of p1 get the day of the earlier find, although the second was found two days
    // later. The id limit leaves out p3, which this start has just listed.
    QCOMPARE(queryJournal(m_file,
                 u"SELECT place_id, \"First Found\" FROM leads WHERE id < 4 ORDER BY id"_qs),
        (QList<QStringList> { { u"p1"_qs, p1 }, { u"p2"_qs, localDay(u"2026-12-01T10:02:00Z"_qs) },
            { u"p1"_qs, p1 } }));
}

// A listed place shows the day a run first listed it: an earlier start's day for a place the
// journal knows, today for a new one, today with the journal off; the journal keeps the day.
void tst_LeadJournal::firstFoundComesFromTheJournal()
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    {
        Start earlier(m_file);
        earlier.run({ lead(u"1"_qs, u"One"_qs) });
        QVERIFY(earlier.journal.waitUntilWritten());
    }
    // Stands in for a find made on an earlier day, as both starts run on the same day here.
    QVERIFY(execJournal(m_file, { u"UPDATE leads SET \"First Found\" = '2026-11-30'"_qs }));
    {
        Start later(m_file);
        later.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
        QCOMPARE(later.results.value(0, ColFirstFound), u"2026-11-30"_qs);
        QCOMPARE(later.results.value(1, ColFirstFound), today);
        QVERIFY(later.journal.waitUntilWritten());
        // The second row of place 1 is written with the old day as well, so the day survives even
        // if the first row is deleted later.
        QCOMPARE(queryJournal(m_file,
                     u"SELECT place_id, \"First Found\" FROM leads ORDER BY id"_qs),
            (QList<QStringList> { { u"1"_qs, u"2026-11-30"_qs }, { u"1"_qs, u"2026-11-30"_qs },
                { u"2"_qs, today } }));
    }
    // The file still knows place 1 with its old day, but with the journal off it is not asked, so
    // today's date is shown.
    Start off(m_file);
    off.settings.cKeepJournal = false;
    off.run({ lead(u"1"_qs, u"One"_qs) });
    QCOMPARE(off.results.value(0, ColFirstFound), today);
}

// A file made by a later version is neither written nor set aside: the journal is off for this
// start and says why once; the list goes on.
void tst_LeadJournal::newerVersionLeftUntouched()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    // The version is one above the current one, and the table has a layout this program does not
    // know. Writing to it or setting it aside would harm the data of the newer program.
    QVERIFY(execJournal(m_file,
        { u"CREATE TABLE leads(id INTEGER PRIMARY KEY, place_id TEXT, shape BLOB)"_qs,
            u"INSERT INTO leads(place_id) VALUES('1')"_qs, u"PRAGMA user_version=6"_qs }));
    const QByteArray before = fileBytes(m_file);
    Start start(m_file);
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    start.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    start.session.rowsDeleted({ u"1"_qs });
    start.run({ lead(u"3"_qs, u"Three"_qs) });
    // Two runs and a deletion were tried, and none of them may be written. The list still has its
    // three rows, because the deletion is only reported.
    QVERIFY(!start.journal.waitUntilWritten());
    QCOMPARE(start.results.rowCount(), 3);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(
        notices[0][0].toString(), u"Journal not written: made by a newer version of Quorvex."_qs);
    QCOMPARE(fileBytes(m_file), before);
    // A write-ahead log beside the file would show that the journal had begun to work with it,
    // even if the file itself was unchanged.
    QVERIFY(!QFile::exists(m_file + u"-wal"_qs));
    QCOMPARE(QDir(QFileInfo(m_file).absolutePath())
                 .entryList({ u"leads.sqlite.broken-*"_qs }, QDir::Files)
                 .size(),
        0);
}

// Runs with a QCoreApplication and no display; it provides the event handling that signals and
// waiting checks such as QTRY_VERIFY need.
QTEST_GUILESS_MAIN(tst_LeadJournal)
#include "tst_leadjournal.moc"
