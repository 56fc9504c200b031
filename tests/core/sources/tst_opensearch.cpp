/*
 * Runs a search of both open directories end to end, once through SearchSession and SearchRun in
 * this process and once through the command-line program. Nominatim and Overpass are played by a
 * loopback FixtureServer with canned JSON, while the Overture side is read from a Parquet file in
 * the folder named by an environment variable. A test sets its routes first, then points the
 * services configuration at the server's URLs and starts the search. The expected values rest on
 * both fixtures at once, so a change to a canned place or to the Parquet file alters counts, ids
 * and order together.
 */
#include "FixtureServer.h"
#include "ScriptedPrompter.h"
#include "support/ChildProcess.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/PasswordProtector.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmPlaceSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Berlin's centre, where the Overture fixtures' known places lie.
const QByteArray kNominatim
    = R"([{"place_id":1,"osm_type":"relation","osm_id":62422,"lat":"52.52","lon":"13.405",)"
      R"("display_name":"Berlin","boundingbox":["52.33","52.68","13.08","13.77"],)"
      R"("address":{"country_code":"de"}}])";

// OpenStreetMap's dentists there: the Overture fixtures' "Zahnarztpraxis Mitte" a metre away
// under its legal form; "Ordination Weiss" 300 m from Overture's; one that Overture lacks.
const QByteArray kOverpass
    = R"({"version":0.6,"generator":"Overpass API","elements":[)"
      R"({"type":"node","id":1,"lat":52.52001,"lon":13.40501,"tags":{"amenity":"dentist",)"
      R"("name":"Zahnarztpraxis Mitte GmbH","addr:street":"Unter den Linden","addr:housenumber":"1a",)"
      R"("addr:city":"Berlin","addr:postcode":"10117","opening_hours":"Mo-Fr 08:00-18:00",)"
      R"("email":"praxis@mitte.example"}},)"
      R"({"type":"node","id":2,"lat":52.5229,"lon":13.4052,"tags":{"amenity":"dentist",)"
      R"("name":"Ordination Weiss"}},)"
      R"({"type":"node","id":3,"lat":52.5250,"lon":13.4100,"tags":{"amenity":"dentist",)"
      R"("name":"Zahnarzt Schmidt"}}]})";

// Returns an empty string when the variable is unset. Callers append a slash and the file name
// themselves, so the value is taken without a trailing slash.
QString fixtures()
{
    return qEnvironmentVariable("QUORVEX_OVERTURE_FIXTURES");
}

} // namespace

// Both open directories in one search, against loopback stand-ins of both: each business once,
// its values from the directory that has them, both attributions, the count of those in both.
class tst_OpenSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsEachBusinessOnce();
    void commandLineSaysHowManyAreInBoth();
};

// QtTest runs this before the other slots and skips them all if it fails, so missing fixtures show
// up as one clear message and not as wrong place counts further on.
void tst_OpenSearch::initTestCase()
{
    // The emptiness check comes first because an unset variable would otherwise turn the path into
    // "/places-west.parquet" at the root of the file system.
    QVERIFY2(!fixtures().isEmpty() && QFileInfo::exists(fixtures() + u"/places-west.parquet"_qs),
        "the Overture fixtures are missing (QUORVEX_OVERTURE_FIXTURES)");
}

// One session runs the same search twice to show that known places are not listed again. Then a
// second session searches with Overpass answering 500. The order matters: the route is replaced
// only after the checks that need both directories.
void tst_OpenSearch::listsEachBusinessOnce()
{
    QTemporaryDir cacheHome;
    // On Linux, QStandardPaths takes the cache folder from this variable. It is set before the
    // session exists, and QTemporaryDir removes the folder at the end of the test.
    qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
    clearOsmGeocodingMemory();
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/nominatim/search", FixtureServer::text(kNominatim, "application/json"));
    server.route("/overpass/api/interpreter", FixtureServer::text(kOverpass, "application/json"));

    Settings settings;
    settings.cmbPlaceSource = u"open"_qs;
    settings.eRandom = u"5"_qs;
    // Extraction is off, yet the first row is still expected to have an address further down: that
    // one comes from the email tag of node 1.
    settings.cExtractEmails = false;
    settings.cCheckMail = false;
    ServicesConfig services;
    services.nominatimUrl = server.url(u"/nominatim/search"_qs);
    services.overpassUrl = server.url(u"/overpass/api/interpreter"_qs);
    services.overtureFiles = fixtures() + u"/places-west.parquet"_qs;
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    QStringList status;
    // Texts for other panels are dropped, so status.last() is the last text of panel 0 even if
    // another panel was written to later.
    connect(&session, &SearchSession::statusTextChanged, this,
        [&status](int panel, const QString &text) {
            if (panel == 0)
                status.append(text);
        });

    SearchRun run(session);
    QCOMPARE(run.start(u"dentist"_qs, u"Berlin"_qs, u"1000"_qs), SearchRun::Outcome::Ran);
    // Three OpenStreetMap nodes and three Overture places make six, and the one joined pair brings
    // them down to five.
    QCOMPARE(status.last(), u"Process Completed! 5 places, 1 found in both."_qs);

    QStringList ids;
    for (int r = 0; r < results.rowCount(); ++r) {
        ids.append(results.value(r, PlaceIdValue));
        // The joined row and the rows found in a single directory all carry the same kind, so the
        // id is what tells them apart.
        QCOMPARE(results.source(r), PlaceSourceKind::Open);
    }
    // OpenStreetMap's places come first in the order of the Overpass answer, then the Overture
    // places that joined none. A joined row stands at its OpenStreetMap position with both ids,
    // separated by a bar.
    QCOMPARE(ids,
        (QStringList { u"node/1|overture:known-dentist"_qs, u"node/2"_qs, u"node/3"_qs,
            u"overture:known-alternate"_qs, u"overture:known-nopoint"_qs }));
    // OpenStreetMap's name, address and hours; Overture Maps' phone, site and profiles.
    QCOMPARE(results.value(0, ColBusinessName), u"Zahnarztpraxis Mitte GmbH"_qs);
    // Put together from two tags, addr:housenumber before addr:street; city and postcode are not
    // part of it.
    QCOMPARE(results.value(0, ColAddress), u"1a Unter den Linden"_qs);
    QCOMPARE(results.value(0, ColOpeningHours), u"Mo-Fr 08:00-18:00"_qs);
    QCOMPARE(results.value(0, ColPhone), u"+49 30 1234567"_qs);
    QCOMPARE(results.value(0, ColInternationalPhone), u"+49301234567"_qs);
    QCOMPARE(results.value(0, ColWebsite), u"https://praxis-mitte.test/"_qs);
    QCOMPARE(results.value(0, ColFacebook), u"https://www.facebook.com/praxismitte"_qs);
    QCOMPARE(results.value(0, ColEmail), u"praxis@mitte.example"_qs);
    // An address is listed with the page of the directory it came from, here the same link as the
    // details link of node 1.
    QCOMPARE(results.value(0, ColEmailSource), u"https://www.openstreetmap.org/node/1"_qs);
    QCOMPARE(results.value(0, ColDetailsLink), u"https://www.openstreetmap.org/node/1"_qs);
    // Rows 1 and 3 share a name but stay apart: 300 m is beyond the distance of about 100 m within
    // which an equal name joins two places.
    QCOMPARE(results.value(1, ColBusinessName), u"Ordination Weiss"_qs);
    QCOMPARE(results.value(3, ColBusinessName), u"Ordination Weiss"_qs);

    // Either id of the joined place is taken in: a later search of either directory passes it
    // over.
    QVERIFY(session.DupStr.contains(u"node/1"_qs));
    QVERIFY(session.DupStr.contains(u"overture:known-dentist"_qs));
    // The same session finds the same six places and adds no row. Finding nothing new still counts
    // as Ran, not as a failure.
    QCOMPARE(run.start(u"dentist"_qs, u"Berlin"_qs, u"1000"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(results.rowCount(), 5);

    // One directory failing: the other's places are listed, and the run ends with the failure.
    server.route("/overpass/api/interpreter", FixtureServer::text("down", "text/plain", 500));
    // A new session and an empty model are needed here, since the first session already holds the
    // ids of all the Overture places and would pass them over.
    ResultModel alone;
    SearchSession fresh(settings, services, alone, prompter);
    QStringList freshStatus;
    connect(&fresh, &SearchSession::statusTextChanged, this,
        [&freshStatus](int panel, const QString &text) {
            if (panel == 0)
                freshStatus.append(text);
        });
    SearchRun failing(fresh);
    QCOMPARE(failing.start(u"dentist"_qs, u"Berlin"_qs, u"1000"_qs), SearchRun::Outcome::Failed);
    // The three Overture places, now including known-dentist as a row of its own because there is
    // no node to join it with.
    QCOMPARE(alone.rowCount(), 3);
    // Just the start of the text is compared; the whole text is printed if the check fails.
    QVERIFY2(freshStatus.last().startsWith(u"Directory failed: the "_qs),
        qPrintable(freshStatus.last()));
}

// quorvex-cli --source open: the same places, the count of those in both on standard error
// with both directories' attributions.
void tst_OpenSearch::commandLineSaysHowManyAreInBoth()
{
    // The child process has its own memory and settings, so all it learns about this server comes
    // through the files written below.
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/nominatim/search", FixtureServer::text(kNominatim, "application/json"));
    server.route("/overpass/api/interpreter", FixtureServer::text(kOverpass, "application/json"));
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex"_qs;
    // mkpath creates missing parent folders too and also succeeds when the folder is already
    // there.
    QVERIFY(QDir().mkpath(folder));
    Settings settings;
    settings.cExtractEmails = false;
    // The settings and the key file of the PasswordProtector go into the same folder as
    // services.ini, under the XDG_CONFIG_HOME that the child inherits.
    QVERIFY(SaveSettings(
        settings, folder + u"/settings.dat"_qs, PasswordProtector(folder + u"/settings.key"_qs)));
    QFile ini(folder + u"/services.ini"_qs);
    // Truncate drops what an earlier run left; the server's URLs are written anew each time.
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[openstreetmap]\ngeocoding_url=" + server.url(u"/nominatim/search"_qs).toUtf8()
        + "\noverpass_url=" + server.url(u"/overpass/api/interpreter"_qs).toUtf8()
        + "\n[overture]\nfiles=" + fixtures().toUtf8() + "/places-west.parquet\n");
    // Closing flushes the buffered text to disk. Without it the child could start and read an
    // empty or partial file.
    ini.close();

    QProcess cli;
    endWithParent(cli);
    cli.start(QStringLiteral(QUORVEX_CLI_PATH),
        { u"--source"_qs, u"open"_qs, u"--category"_qs, u"dentist"_qs, u"--location"_qs,
            u"Berlin"_qs, u"--radius"_qs, u"1000"_qs, u"--no-journal"_qs, u"--no-mail-check"_qs,
            u"--columns"_qs, u"Business Name,Opening Hours,Website"_qs });
    // Events keep flowing meanwhile: the fixture server of this process answers.
    QVERIFY(QTest::qWaitFor([&cli] { return cli.state() == QProcess::NotRunning; }, 120000));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // Both are checked because the exit code means nothing after a crash. The collected error
    // output serves as the message.
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(err));
    QVERIFY2(err.contains(u"Process Completed! 5 places, 1 found in both."_qs), qPrintable(err));
    QVERIFY2(err.contains(u"\u00A9 OpenStreetMap contributors"_qs), qPrintable(err));
    QVERIFY2(err.contains(u"\u00A9 Overture Maps Foundation"_qs), qPrintable(err));
    const QList<QByteArray> lines = cli.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 6);
    // The columns were requested as name, hours, website but are printed as name, website, hours:
    // the request selects columns and does not order them. Trimming also removes a carriage return
    // left by the split at line feeds.
    QCOMPARE(lines.at(1).trimmed(),
        QByteArray("\"Zahnarztpraxis Mitte GmbH\",\"https://praxis-mitte.test/\","
                   "\"Mo-Fr 08:00-18:00\""));
}

// Creates a QCoreApplication, which gives the event loop that the server and the child process
// need without requiring a display.
QTEST_GUILESS_MAIN(tst_OpenSearch)
#include "tst_opensearch.moc"
