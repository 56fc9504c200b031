#include "JournalQuery.h"
#include "ScriptedPrompter.h"
#include "TestFiles.h"
#include "journal/LeadJournal.h"
#include "journal/SessionRestore.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QDir>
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
    explicit Start(
        const QString &fileName, LeadJournal::Program program = LeadJournal::Program::Desktop)
        : session(settings, services, results, prompter)
        , journal(fileName, program)
    {
        session.setRecorder(&journal);
        connect();
    }
    void connect()
    {
        QObject::connect(&session, &SearchSession::statusTextChanged, &session,
            [this](int panel, const QString &text) { panels[panel] = text; });
    }
    // A run that finds these places, as a directory hands them in.
    void run(const QList<LeadRow> &found, bool stop = false)
    {
        session.flags.ShouldStop = false;
        session.runStarted(u"graph"_qs, u"pizza"_qs, u"Rome, IT"_qs, 500);
        for (const LeadRow &row : found) {
            if (session.claimPlace(row[PlaceIdValue]))
                session.listRow(row);
        }
        if (stop)
            session.stop();
        else
            session.setStatusText(0, u"Process Completed!"_qs);
        session.runEnded();
    }

    Settings settings;
    ServicesConfig services;
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session;
    LeadJournal journal;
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
    void stopClosesRunAsStopped();
    void rowsCommittedWithoutEndingTheRun();
    void skipsPlacesOfEarlierRuns();
    void restoreYesNoAndNothingToAsk();
    void deleteForgetsRows();
    void garbageFileIsSetAside();
    void unwritableFolderKeepsTheRunGoing_data();
    void unwritableFolderKeepsTheRunGoing();
    void turnedOffMakesNoFile();

private:
    QString m_file;
};

void tst_LeadJournal::init()
{
    m_file = LeadJournal::defaultFileName();
    QDir(QFileInfo(m_file).absolutePath()).removeRecursively();
}

void tst_LeadJournal::pathFollowsXdgDataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    QVERIFY(!data.isEmpty()); // every test has its own
    QCOMPARE(m_file, data + u"/Velmora/Quorvex/leads.sqlite"_qs);
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(LeadJournal::defaultFileName(),
        QDir::homePath() + u"/.local/share/Velmora/Quorvex/leads.sqlite"_qs);
    qputenv("XDG_DATA_HOME", saved);
}

void tst_LeadJournal::wholeRunSchemaAndValues()
{
    {
        Start start(m_file);
        QVERIFY(start.journal.open());
        QCOMPARE(start.journal.session(), 1);
        start.run({ lead(u"11"_qs, u"Uno"_qs, u"+39 06 1"_qs), lead(u"22"_qs, u"Due"_qs),
            lead(u"11"_qs, u"Uno again"_qs) });
        QCOMPARE(start.results.rowCount(), 2);
    }
    QCOMPARE(QFileInfo(m_file).permissions() & 0x7777,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser);

    QCOMPARE(queryJournal(m_file, u"PRAGMA user_version"_qs), (QList<QStringList> { { u"1"_qs } }));
    QCOMPARE(
        queryJournal(m_file, u"PRAGMA journal_mode"_qs), (QList<QStringList> { { u"wal"_qs } }));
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
        "YouTube TEXT, TikTok TEXT"_qs);
    QCOMPARE(queryJournal(m_file, u"SELECT \"table\" FROM pragma_foreign_key_list('leads')"_qs),
        (QList<QStringList> { { u"runs"_qs } }));
    QCOMPARE(queryJournal(m_file,
                 u"SELECT name FROM pragma_index_info((SELECT name FROM sqlite_master "
                 "WHERE type = 'index' AND tbl_name = 'leads'))"_qs),
        (QList<QStringList> { { u"place_id"_qs } }));

    const QList<QStringList> runs = queryJournal(m_file, u"SELECT * FROM runs"_qs);
    QCOMPARE(runs.size(), 1);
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
    const LeadRow first = lead(u"11"_qs, u"Uno"_qs, u"+39 06 1"_qs);
    QStringList expected { first[PlaceIdValue] };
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
    QVERIFY(start.journal.open());
    start.run({ lead(u"1"_qs, u"One"_qs) }, true);
    start.run({ lead(u"2"_qs, u"Two"_qs) });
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
    start.session.listRow(lead(u"1"_qs, u"One"_qs));
    start.session.listRow(lead(u"2"_qs, u"Two"_qs));
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"0"_qs } }));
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
        QVERIFY(first.journal.open());
        first.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    }
    Start second(m_file);
    second.settings.cSkipKnown = true;
    QVERIFY(second.journal.open());
    second.run({ lead(u"1"_qs, u"One"_qs), lead(u"3"_qs, u"Three"_qs), lead(u"1"_qs, u"One"_qs),
        lead(u"2"_qs, u"Two"_qs) });
    QCOMPARE(second.results.rowCount(), 1);
    QCOMPARE(second.results.value(0, ColBusinessName), u"Three"_qs);
    QCOMPARE(second.session.skippedKnownCount(), 2);
    QCOMPARE(second.panels[0], u"Process Completed! Skipped places found in earlier runs: 2."_qs);
    // Skipped places are not taken in: with skipping off they are listed again.
    QVERIFY(!second.session.DupStr.contains(u"1"_qs));
    second.settings.cSkipKnown = false;
    second.run({ lead(u"1"_qs, u"One"_qs), lead(u"3"_qs, u"Three"_qs) });
    QCOMPARE(second.results.rowCount(), 2);
    QCOMPARE(second.panels[0], u"Process Completed!"_qs);
    // A place of this start's earlier run counts as known to the next run too.
    second.settings.cSkipKnown = true;
    second.session.DupStr.release(u"3"_qs);
    second.run({ lead(u"3"_qs, u"Three"_qs) });
    QCOMPARE(second.session.skippedKnownCount(), 1);
}

void tst_LeadJournal::restoreYesNoAndNothingToAsk()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.open());
        QCOMPARE(offerRestore(first.journal, first.session, first.prompter), 0);
        QVERIFY(first.prompter.texts.isEmpty());
        first.run({ lead(u"b"_qs, u"Bravo"_qs), lead(u"a"_qs, u"Alpha"_qs) });
        first.run({ lead(u"c"_qs, u"Charlie"_qs) }, true);
    }
    {
        // A command-line start in between is not the desktop program's last session.
        Start cli(m_file, LeadJournal::Program::CommandLine);
        QVERIFY(cli.journal.open());
        cli.run({ lead(u"x"_qs, u"X-ray"_qs) });
    }
    {
        Start second(m_file);
        QVERIFY(second.journal.open());
        second.prompter.answers = { true };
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
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"5"_qs } }));
    {
        // The restored rows belong to the last session as well.
        Start third(m_file);
        QVERIFY(third.journal.open());
        third.prompter.answers = { false };
        QCOMPARE(offerRestore(third.journal, third.session, third.prompter), 0);
        QCOMPARE(third.prompter.texts,
            QStringList { u"Restore the 4 results of your last session?"_qs });
        QCOMPARE(third.results.rowCount(), 0);
        QCOMPARE(third.session.DupStr.isEmpty(), true);
    }
    QCOMPARE(queryJournal(m_file, u"SELECT count(*) FROM leads"_qs),
        (QList<QStringList> { { u"5"_qs } }));
    // The start that declined listed nothing: nothing to ask the next time.
    Start fourth(m_file);
    QVERIFY(fourth.journal.open());
    QCOMPARE(offerRestore(fourth.journal, fourth.session, fourth.prompter), 0);
    QVERIFY(fourth.prompter.texts.isEmpty());
}

void tst_LeadJournal::deleteForgetsRows()
{
    {
        Start first(m_file);
        QVERIFY(first.journal.open());
        first.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    }
    Start second(m_file);
    second.settings.cSkipKnown = true;
    QVERIFY(second.journal.open());
    second.prompter.answers = { true };
    QCOMPARE(offerRestore(second.journal, second.session, second.prompter), 2);
    second.session.listRow(lead(u"3"_qs, u"Three"_qs)); // outside a run: not journalled
    second.run({ lead(u"4"_qs, u"Four"_qs), lead(u"5"_qs, u"Five"_qs) });
    // The rows are still queued when the user deletes: they go all the same.
    second.session.runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
    second.session.listRow(lead(u"6"_qs, u"Six"_qs));
    second.session.rowsDeleted({ u"1"_qs, u"3"_qs, u"5"_qs, u"6"_qs });
    second.session.runEnded();
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"2"_qs }, { u"4"_qs } }));
    // A deleted place is forgotten: a later run finds it again.
    second.session.DupStr.release(u"1"_qs);
    second.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    QCOMPARE(second.session.skippedKnownCount(), 0); // 2 is in DupStr (restored), 1 is new
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads ORDER BY id"_qs),
        (QList<QStringList> { { u"2"_qs }, { u"4"_qs }, { u"1"_qs } }));
}

void tst_LeadJournal::garbageFileIsSetAside()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_file).absolutePath()));
    const QByteArray garbage(4096, 'x');
    {
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    Start start(m_file);
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    QVERIFY(start.journal.open());
    start.run({ lead(u"1"_qs, u"One"_qs) });
    QCOMPARE(notices.size(), 1);
    const QStringList aside = QDir(QFileInfo(m_file).absolutePath())
                                  .entryList({ u"leads.sqlite.broken-*"_qs }, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression(u"^leads\\.sqlite\\.broken-\\d{8}T\\d{6}Z$"_qs)
                 .match(aside[0])
                 .hasMatch(),
        qPrintable(aside[0]));
    QVERIFY(notices[0][0].toString().contains(aside[0]));
    QCOMPARE(fileBytes(QFileInfo(m_file).absolutePath() + u'/' + aside[0]), garbage);
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads"_qs),
        (QList<QStringList> { { u"1"_qs } }));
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
        if (geteuid() == 0)
            QSKIP("the superuser writes into read-only folders");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
        // A file stands where the folder should be.
        QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    Start start(m_file);
    QSignalSpy notices(&start.journal, &LeadJournal::notice);
    start.run({ lead(u"1"_qs, u"One"_qs), lead(u"2"_qs, u"Two"_qs) });
    start.run({ lead(u"3"_qs, u"Three"_qs) });
    QCOMPARE(start.results.rowCount(), 3);
    QCOMPARE(start.panels[2], u"3 items listed"_qs);
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0][0].toString().startsWith(u"Journal not written: "_qs),
        qPrintable(notices[0][0].toString()));
    QVERIFY(!QFile::exists(m_file));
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
    start.session.rowsDeleted({ u"1"_qs });
    QCOMPARE(start.results.rowCount(), 1);
    QVERIFY(!QFileInfo::exists(QFileInfo(m_file).absolutePath()));
    // Turned on later, the next run opens it.
    start.settings.cKeepJournal = true;
    start.run({ lead(u"2"_qs, u"Two"_qs) });
    QCOMPARE(queryJournal(m_file, u"SELECT place_id FROM leads"_qs),
        (QList<QStringList> { { u"2"_qs } }));
}

QTEST_GUILESS_MAIN(tst_LeadJournal)
#include "tst_leadjournal.moc"
