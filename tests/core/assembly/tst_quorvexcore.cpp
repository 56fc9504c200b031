#include "JournalQuery.h"
#include "ScriptedPrompter.h"
#include "assembly/QuorvexCore.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class tst_QuorvexCore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondCoreSeesWhatTheFirstLeft();
    void directoryChoiceAndToken_data();
    void directoryChoiceAndToken();
    void sessionListsIntoModelAndJournal();
};

void tst_QuorvexCore::init()
{
    QDir(GetAppDataPath()).removeRecursively();
    QDir(GetAppDataPath()).mkpath(QStringLiteral("."));
    QFile::remove(LeadJournal::defaultFileName());
}

// The folder is made by the first core; what it saves (the password under its key file) and
// what the user configured are what a second core in the same folder starts with.
void tst_QuorvexCore::secondCoreSeesWhatTheFirstLeft()
{
    ScriptedPrompter prompter;
    const QString folder = GetAppDataPath() + u"/Velmora/Quorvex"_qs;
    QVERIFY(!QFileInfo::exists(folder));
    {
        QuorvexCore first(LeadJournal::Program::Desktop, prompter);
        QCOMPARE(first.AppDataFolder, folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(first.settingsFileName(), folder + u"/settings.dat"_qs);
        first.settings.eDelimiter = u";"_qs;
        first.settings.ePassword = u"s3cret"_qs;
        QVERIFY(SaveSettings(first.settings, first.settingsFileName(), first.passwordProtector()));
    }
    writeFile(folder + u"/services.ini"_qs,
        "[geocoding]\nkeys=K1,K2\n[links]\ntutorial=http://127.0.0.1/t\n");

    QuorvexCore second(LeadJournal::Program::CommandLine, prompter);
    QCOMPARE(second.AppDataFolder, folder);
    QCOMPARE(second.settings.eDelimiter, u";"_qs);
    QCOMPARE(second.settings.ePassword, u"s3cret"_qs);
    QCOMPARE(second.services.tutorial, u"http://127.0.0.1/t"_qs);
    // The session was made with the services read, not with the defaults.
    QCOMPARE(second.session().GeoCodeList, (QStringList { u"K1"_qs, u"K2"_qs }));
    // Assembling opens no journal: a shell whose settings turn it off must never get a file.
    QTest::qWait(50);
    QVERIFY(!QFileInfo::exists(LeadJournal::defaultFileName()));
}

void tst_QuorvexCore::directoryChoiceAndToken_data()
{
    QTest::addColumn<QByteArray>("settingsFile");
    QTest::addColumn<QByteArray>("servicesFile");
    QTest::addColumn<bool>("hasToken");
    QTest::addColumn<QString>("source");

    const QByteArray osmChosen = "<%%cmbPlaceSource%%>openstreetmap<%%/cmbPlaceSource%%>\r\n";
    // A file written before the choice existed: it keeps the directory it always had.
    const QByteArray noChoice = "<%%eDelimiter%%>;<%%/eDelimiter%%>\r\n";
    QTest::newRow("first start") << QByteArray() << QByteArray() << false << u"overture"_qs;
    QTest::newRow("first start, token given")
        << QByteArray() << QByteArray("[signin]\napp_id=42\n") << true << u"overture"_qs;
    QTest::newRow("no choice, no way to sign in")
        << noChoice << QByteArray() << false << u"openstreetmap"_qs;
    QTest::newRow("no choice, token given") << noChoice << QByteArray() << true << u"graph"_qs;
    QTest::newRow("no choice, app id configured")
        << noChoice << QByteArray("[signin]\napp_id=42\n") << false << u"graph"_qs;
    QTest::newRow("overture chosen")
        << QByteArray("<%%cmbPlaceSource%%>overture<%%/cmbPlaceSource%%>\r\n") << QByteArray()
        << true << u"overture"_qs;
    QTest::newRow("choice kept over a token")
        << osmChosen << QByteArray() << true << u"openstreetmap"_qs;
    // A settings file that cannot be read (here a folder) leaves the defaults; the start goes on.
    QTest::newRow("unreadable settings")
        << QByteArray("folder") << QByteArray() << false << u"openstreetmap"_qs;
}

void tst_QuorvexCore::directoryChoiceAndToken()
{
    QFETCH(QByteArray, settingsFile);
    QFETCH(QByteArray, servicesFile);
    QFETCH(bool, hasToken);
    QFETCH(QString, source);

    const QString folder = prepareAppDataFolder();
    if (settingsFile == "folder")
        QVERIFY(QDir(folder).mkdir(u"settings.dat"_qs));
    else if (!settingsFile.isEmpty())
        writeFile(folder + u"/settings.dat"_qs, settingsFile);
    if (!servicesFile.isEmpty())
        writeFile(folder + u"/services.ini"_qs, servicesFile);

    ScriptedPrompter prompter;
    QuorvexCore core(LeadJournal::Program::CommandLine, prompter,
        hasToken ? std::optional(u"TOKEN"_qs) : std::nullopt);
    QCOMPARE(core.settings.cmbPlaceSource, source);
    QCOMPARE(core.session().FBToken, hasToken ? u"TOKEN"_qs : QString());
    // The choice is the run's: the file is written only when the settings dialog is confirmed.
    QCOMPARE(QFileInfo::exists(core.settingsFileName()), !settingsFile.isEmpty());
}

// The session lists into the core's own model and records to the core's journal.
void tst_QuorvexCore::sessionListsIntoModelAndJournal()
{
    ScriptedPrompter prompter;
    QuorvexCore core(LeadJournal::Program::CommandLine, prompter);
    SearchSession &session = core.session();
    session.runStarted(u"openstreetmap"_qs, u"pizza"_qs, u"Rome"_qs, 0);
    LeadRow row;
    row[ColBusinessName] = u"Da Mario"_qs;
    row[PlaceIdValue] = u"node/7"_qs;
    QVERIFY(session.claimPlace(row[PlaceIdValue]));
    session.listRow(row);
    session.runEnded();
    QCOMPARE(core.results().rowCount(), 1);
    QVERIFY(core.journal().waitUntilWritten());

    const QString file = LeadJournal::defaultFileName();
    QCOMPARE(queryJournal(file, u"SELECT program FROM starts"_qs),
        (QList<QStringList> { { u"cli"_qs } }));
    QCOMPARE(queryJournal(file, u"SELECT source, category FROM runs"_qs),
        (QList<QStringList> { { u"openstreetmap"_qs, u"pizza"_qs } }));
    QCOMPARE(queryJournal(file, u"SELECT place_id FROM leads"_qs),
        (QList<QStringList> { { u"node/7"_qs } }));
}

QTEST_GUILESS_MAIN(tst_QuorvexCore)
#include "tst_quorvexcore.moc"
