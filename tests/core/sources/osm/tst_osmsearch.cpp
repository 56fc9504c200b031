#include "FixtureServer.h"
#include "OutcomeRecorder.h"
#include "ScriptedPrompter.h"
#include "net/PageDownloader.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmAnswers.h"
#include "sources/osm/OsmPlaceSource.h"
#include "support/ChildProcess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

const QByteArray kNominatim
    = R"([{"place_id":1,"osm_type":"relation","osm_id":5,"lat":"-33.8698439",)"
      R"("lon":"151.2082848","display_name":"Sydney","boundingbox":["-34.17","-33.36",)"
      R"("150.26","151.34"]}])";

QByteArray overpass(const QByteArray &elements, const QByteArray &extra = {})
{
    return R"({"version":0.6,"generator":"Overpass API","elements":[)" + elements + "]" + extra
        + "}";
}

const QByteArray kOnePlace = overpass(R"({"type":"node","id":1,"lat":1,"lon":2,)"
                                      R"("tags":{"name":"Open"}})");

// A stand-in query service over a fixed set of nodes: a query finds the nodes that its named set
// holds (a node in every area of one of its statements: circles, measured on the sphere, and
// boxes), and more than limit of them are cut as a busy server cuts them. A box beyond ±90 or
// ±180 is refused, as the real service refuses it.
struct TileServer
{
    struct Node
    {
        int id;
        double lat;
        double lon;
    };
    QList<Node> nodes;
    int limit = 5;
    QByteArray cutRemark
        = R"(runtime error: Query timed out in \"query\" at line 3 after 60 seconds.)";
    bool busyWhenCut = false; // 504 instead of a cut answer

    static bool inArea(const QString &area, const Node &n, bool &valid)
    {
        const QStringList v = QString(area).remove(u"around:"_qs).split(u',');
        const auto at = [&v](int i) { return v.at(i).toDouble(); };
        if (area.startsWith(u"around:"_qs)) {
            const double r = std::numbers::pi / 180;
            const double a = std::pow(std::sin((n.lat - at(1)) * r / 2), 2)
                + std::cos(at(1) * r) * std::cos(n.lat * r)
                    * std::pow(std::sin((n.lon - at(2)) * r / 2), 2);
            return 2 * 6371000.0 * std::asin(std::min(1.0, std::sqrt(a))) <= at(0);
        }
        if (qAbs(at(0)) > 90 || qAbs(at(2)) > 90 || at(0) > at(2) || qAbs(at(1)) > 180
            || qAbs(at(3)) > 180)
            valid = false;
        return n.lat >= at(0) && n.lat <= at(2) && n.lon >= at(1) && n.lon <= at(3);
    }

    FixtureServer::Response answer(const FixtureServer::Request &request) const
    {
        const QString query
            = QString::fromUtf8(QByteArray::fromPercentEncoding(request.body.mid(5)));
        const QString named = query.left(query.indexOf(u"->.named"_qs));
        static const QRegularExpression statement(
            QStringLiteral(R"(nwr\["name"\]((?:\([^)]*\))+))"));
        static const QRegularExpression area(QStringLiteral(R"(\(([^)]*)\))"));
        QList<QStringList> statements;
        for (auto it = statement.globalMatch(named); it.hasNext();) {
            QStringList areas;
            for (auto a = area.globalMatch(it.next().captured(1)); a.hasNext();)
                areas.append(a.next().captured(1));
            statements.append(areas);
        }
        bool valid = !statements.isEmpty();
        QByteArrayList found;
        for (const Node &n : nodes) {
            bool in = false;
            for (const QStringList &areas : std::as_const(statements)) {
                bool all = true;
                for (const QString &a : areas)
                    all = inArea(a, n, valid) && all;
                in = in || all;
            }
            if (in)
                found.append(QByteArrayLiteral(R"({"type":"node","id":)") + QByteArray::number(n.id)
                    + R"(,"lat":)" + QByteArray::number(n.lat, 'f', 7) + R"(,"lon":)"
                    + QByteArray::number(n.lon, 'f', 7) + R"(,"tags":{"name":"P)"
                    + QByteArray::number(n.id) + "\"}}");
        }
        if (!valid)
            return FixtureServer::text(
                "static error: a bounding box out of range", "text/html", 400);
        if (found.size() <= limit)
            return FixtureServer::text(overpass(found.join(',')), "application/json");
        if (busyWhenCut)
            return FixtureServer::text("busy", "text/plain", 504);
        return FixtureServer::text(
            overpass(found.mid(0, limit).join(','), ",\"remark\":\"" + cutRemark + '"'),
            "application/json");
    }

    // The names of the nodes a query holds when no answer is cut.
    QStringList inCircle(double lat, double lon, int radius) const
    {
        QStringList names;
        bool valid = true;
        const QString circle
            = u"around:%1,%2,%3"_qs.arg(radius).arg(lat, 0, 'f', 7).arg(lon, 0, 'f', 7);
        for (const Node &n : nodes) {
            if (inArea(circle, n, valid))
                names.append(u"P"_qs + QString::number(n.id));
        }
        return names;
    }
};

// An address on loopback where nothing listens.
QString deadServer()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/dead").arg(probe.serverPort());
}

} // namespace

// The OpenStreetMap directory against loopback stand-ins for Nominatim, Overpass and the
// business web sites.
class tst_OsmSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void geocodesThenQueriesAndLists();
    void locationNotFound();
    void keepsGeocodingAnswersAndPacesRequests();
    void busyServiceIsRetried_data();
    void busyServiceIsRetried();
    void directoryFailuresEndTheRun_data();
    void directoryFailuresEndTheRun();
    void failedDirectoryFailsTheRun();
    void nextServerWhenOneFails_data();
    void nextServerWhenOneFails();
    void paceIsSharedByGeocodingServers();
    void paceAndAnswersHoldAcrossPrograms();
    void damagedCacheCostsOnlyTime();
    void heldCacheIsDoneWithoutForTheRun();
    void queryWaitsLongerThanTheDefaultReadLimit();
    void stopEndsTheBusyWait();
    void remarkIsShownAtTheEnd();
    void harvestsWebsitesWithoutEmail();
    void cutAnswersAreReadInTiles_data();
    void cutAnswersAreReadInTiles();
    void radiusTilesKeepTheCircle();
    void tilesWrapAcrossTheAntimeridianAndThePoles_data();
    void tilesWrapAcrossTheAntimeridianAndThePoles();
    void tileTooLargeAtTheSmallestSizeFails();
    void listGeocodesEachLocationOnce();
    void phonesAreReadInTheGeocodedCountry_data();
    void phonesAreReadInTheGeocodedCountry();
    void keptAnswersKeepTheirCountry();

private:
    SearchEnd run(const QString &category, const QString &location, int radius = 0);
    QStringList panelTexts(int panel) const;
    QList<FixtureServer::Request> requestsTo(const QByteArray &path) const;

    std::unique_ptr<FixtureServer> m_server;
    Settings m_settings;
    ServicesConfig m_services;
    std::unique_ptr<ResultModel> m_results;
    ScriptedPrompter m_prompter;
    std::unique_ptr<SearchSession> m_session;
    OsmPlaceSource m_source;
    QList<QPair<int, QString>> m_status;
};

void tst_OsmSearch::init()
{
    clearOsmGeocodingMemory();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_settings = Settings {};
    m_settings.eRandom = u"0"_qs;
    m_settings.cmbPlaceSource = u"openstreetmap"_qs;
    m_services = ServicesConfig {};
    m_services.nominatimUrl = m_server->url(u"/nominatim/search"_qs);
    m_services.overpassUrl = m_server->url(u"/overpass/api/interpreter"_qs);
    m_services.osmContact = u"me@example.org"_qs;
    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(m_settings, m_services, *m_results, m_prompter);
    m_source.setSecondOverride(10);
    m_source.setSmallestTileMetres(0);
    m_status.clear();
    connect(m_session.get(), &SearchSession::statusTextChanged, this,
        [this](int panel, const QString &text) {
            m_status.append({ panel, text });
        });
    m_server->route("/nominatim/search", FixtureServer::text(kNominatim, "application/json"));
}

void tst_OsmSearch::cleanup()
{
    m_session.reset();
    m_results.reset();
    m_server.reset();
}

SearchEnd tst_OsmSearch::run(const QString &category, const QString &location, int radius)
{
    m_session->flags.ShouldStop = false;
    return m_source.search(*m_session, category, location, radius);
}

QStringList tst_OsmSearch::panelTexts(int panel) const
{
    QStringList texts;
    for (const auto &[p, text] : m_status) {
        if (p == panel)
            texts.append(text);
    }
    return texts;
}

QList<FixtureServer::Request> tst_OsmSearch::requestsTo(const QByteArray &path) const
{
    QList<FixtureServer::Request> found;
    for (const FixtureServer::Request &r : m_server->requests()) {
        if (r.path() == path)
            found.append(r);
    }
    return found;
}

void tst_OsmSearch::geocodesThenQueriesAndLists()
{
    m_server->route("/overpass/api/interpreter",
        FixtureServer::text(overpass(R"({"type":"node","id":1001,"lat":-33.87,"lon":151.2,)"
                                     R"("tags":{"name":"Café Ümlaut","amenity":"cafe"}},)"
                                     R"({"type":"node","id":1002,"lat":1,"lon":2,"tags":{}},)"
                                     R"({"type":"way","id":2002,"center":{"lat":-33.9,"lon":151},)"
                                     R"("tags":{"name":"Bakery","shop":"bakery"}})"),
            "application/json"));
    QCOMPARE(run(u"café"_qs, u"Sydney NSW"_qs, 1500).closing, QString());

    const auto geo = requestsTo("/nominatim/search");
    QCOMPARE(geo.size(), 1);
    QCOMPARE(geo[0].method, QByteArray("GET"));
    const QUrlQuery q(QUrl(QString::fromLatin1(geo[0].pathAndQuery)).query());
    QCOMPARE(q.queryItemValue(u"q"_qs, QUrl::FullyDecoded), u"Sydney NSW"_qs);
    QCOMPARE(q.queryItemValue(u"format"_qs), u"jsonv2"_qs);
    QCOMPARE(q.queryItemValue(u"limit"_qs), u"1"_qs);
    QCOMPARE(q.queryItemValue(u"addressdetails"_qs), u"1"_qs);
    QCOMPARE(geo[0].header("User-Agent"), QByteArray("Quorvex/2.22 (me@example.org)"));

    const auto search = requestsTo("/overpass/api/interpreter");
    QCOMPARE(search.size(), 1);
    QCOMPARE(search[0].method, QByteArray("POST"));
    QCOMPARE(search[0].header("User-Agent"), QByteArray("Quorvex/2.22 (me@example.org)"));
    QVERIFY(search[0].header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    const QUrlQuery form(QString::fromLatin1(search[0].body));
    const QString query = QUrl::fromPercentEncoding(
        form.queryItemValue(u"data"_qs, QUrl::FullyEncoded).replace(u'+', u' ').toLatin1());
    QVERIFY2(query.startsWith(u"[out:json]"_qs), qPrintable(query));
    QVERIFY(query.contains(u"nwr[\"name\"](around:1500,-33.8698439,151.2082848)->.named;"_qs));
    QVERIFY(query.contains(u"nwr.named[\"amenity\"~\"caf(é|É)\",i];"_qs));

    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_results->value(0, ColBusinessName), u"Café Ümlaut"_qs);
    QCOMPARE(m_results->value(0, PlaceIdValue), u"node/1001"_qs);
    QCOMPARE(m_results->value(1, PlaceIdValue), u"way/2002"_qs);
    QCOMPARE(m_results->value(1, ColLongitude), u"151"_qs);
    QCOMPARE(panelTexts(1), QStringList { u"Page: 1"_qs });
    QCOMPARE(panelTexts(2).last(), u"2 items listed"_qs);
    // The run's progress counts every place of the answer, the nameless one passed over too.
    QCOMPARE(m_session->placesExpectedCount(), 3);
    QCOMPARE(m_session->placesDone(), 3);

    // Registered as ever: a second run of the same search lists nothing new.
    QCOMPARE(run(u"café"_qs, u"Sydney NSW"_qs, 1500).closing, QString());
    QCOMPARE(m_results->rowCount(), 2);

    // Other requests keep the client's own User-Agent.
    m_server->route("/plain", FixtureServer::text("x"));
    QString body;
    QVERIFY(m_session->IdHTTP1().DownloadURL(m_server->url(u"/plain"_qs), body, false));
    QCOMPARE(requestsTo("/plain").at(0).header("User-Agent"),
        QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
}

void tst_OsmSearch::locationNotFound()
{
    m_server->route("/nominatim/search", FixtureServer::text("[]", "application/json"));
    const SearchEnd end = run(u"pizza"_qs, u"Nowhere Land"_qs);
    QCOMPARE(end.closing, u"Location not found: Nowhere Land"_qs);
    QVERIFY(!end.failed);
    QVERIFY(requestsTo("/overpass/api/interpreter").isEmpty());

    // Through the run, the text stays on panel 0 in place of "Process Completed!".
    m_status.clear();
    SearchRun searchRun(*m_session);
    QCOMPARE(searchRun.start(u"pizza"_qs, u"Nowhere Land"_qs, u"0"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(panelTexts(0).last(), u"Location not found: Nowhere Land"_qs);
    QVERIFY(!panelTexts(0).contains(u"Process Completed!"_qs));
    QCOMPARE(requestsTo("/nominatim/search").size(), 1); // the answer was kept
}

void tst_OsmSearch::keepsGeocodingAnswersAndPacesRequests()
{
    m_server->route("/overpass/api/interpreter", FixtureServer::text(overpass({})));
    m_source.setSecondOverride(300);
    QElapsedTimer clock;
    clock.start();
    run(u"a"_qs, u"Sydney"_qs);
    run(u"b"_qs, u"Sydney"_qs); // kept: no request, no wait
    QCOMPARE(requestsTo("/nominatim/search").size(), 1);
    run(u"a"_qs, u"Melbourne"_qs); // a second geocoding request waits for the interval
    QCOMPARE(requestsTo("/nominatim/search").size(), 2);
    QVERIFY2(clock.elapsed() >= 300, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(requestsTo("/overpass/api/interpreter").size(), 3);
}

void tst_OsmSearch::busyServiceIsRetried_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QStringList>("waits");
    QTest::newRow("429 without Retry-After")
        << 429 << QByteArray() << QStringList { u"10"_qs, u"30"_qs, u"60"_qs };
    QTest::newRow("429 with Retry-After")
        << 429 << QByteArray("2") << QStringList { u"2"_qs, u"2"_qs, u"2"_qs };
    QTest::newRow("504") << 504 << QByteArray() << QStringList { u"10"_qs, u"30"_qs, u"60"_qs };
}

void tst_OsmSearch::busyServiceIsRetried()
{
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QStringList, waits);
    m_source.setSecondOverride(1);
    int calls = 0;
    m_server->route("/overpass/api/interpreter", [&](const FixtureServer::Request &) {
        if (++calls <= 3) {
            FixtureServer::Response busy = FixtureServer::text("busy", "text/plain", status);
            if (!retryAfter.isEmpty())
                busy.header("Retry-After", retryAfter);
            return busy;
        }
        return FixtureServer::text(overpass(R"({"type":"node","id":1,"lat":1,"lon":2,)"
                                            R"("tags":{"name":"Open"}})"));
    });
    run(u"x"_qs, u"Sydney"_qs);
    QCOMPARE(calls, 4);
    QStringList shown;
    for (const QString &wait : waits)
        shown.append(u"Directory busy, trying again in "_qs + wait + u" seconds..."_qs);
    QStringList busyTexts;
    for (const QString &text : panelTexts(0)) {
        if (text.startsWith(u"Directory busy"_qs))
            busyTexts.append(text);
    }
    QCOMPARE(busyTexts, shown);
    QCOMPARE(m_results->rowCount(), 1);
}

void tst_OsmSearch::directoryFailuresEndTheRun_data()
{
    QTest::addColumn<QByteArray>("failingPath");
    QTest::addColumn<int>("status"); // 0: nothing listens there
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("requests"); // to the failing service

    const QByteArray search = "/overpass/api/interpreter";
    const QByteArray geocoding = "/nominatim/search";
    QTest::newRow("query service 500")
        << search << 500 << QByteArray("oops")
        << u"Directory failed: the query service answered 500 Internal Server Error."_qs << 1;
    QTest::newRow("query service unreachable")
        << search << 0 << QByteArray()
        << u"Directory failed: the query service could not be reached."_qs << 0;
    QTest::newRow("query service busy to the end")
        << search << 429 << QByteArray("busy")
        << u"Directory failed: the query service is still busy after 3 tries."_qs << 4;
    QTest::newRow("query service unreadable")
        << search << 200 << QByteArray("<html>maintenance</html>")
        << u"Directory failed: the query service gave an answer that cannot be read."_qs << 1;
    QTest::newRow("query service refuses the query")
        << search << 400 << QByteArray("Error: line 1: parse error")
        << u"Directory failed: the query service answered 400 Bad Request."_qs << 1;
    QTest::newRow("geocoder 500")
        << geocoding << 500 << QByteArray("oops")
        << u"Directory failed: the geocoder answered 500 Internal Server Error."_qs << 1;
    QTest::newRow("geocoder unreachable")
        << geocoding << 0 << QByteArray()
        << u"Directory failed: the geocoder could not be reached."_qs << 0;
    QTest::newRow("geocoder busy to the end")
        << geocoding << 504 << QByteArray("busy")
        << u"Directory failed: the geocoder is still busy after 3 tries."_qs << 4;
    QTest::newRow("geocoder unreadable")
        << geocoding << 200 << QByteArray(R"({"error":"x"})")
        << u"Directory failed: the geocoder gave an answer that cannot be read."_qs << 1;
}

// A directory that fails ends the search as failed, with the service and the cause, never as a
// completed search without rows.
void tst_OsmSearch::directoryFailuresEndTheRun()
{
    QFETCH(QByteArray, failingPath);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, closing);
    QFETCH(int, requests);
    m_source.setSecondOverride(1);
    // An area that cannot be split: a query still busy fails the run at once.
    m_source.setSmallestTileMetres(1e9);
    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    if (status == 0) {
        (failingPath == "/nominatim/search" ? m_services.nominatimUrl : m_services.overpassUrl)
            = deadServer();
    } else {
        m_server->route(failingPath, FixtureServer::text(body, "text/plain", status));
    }
    const SearchEnd end = run(u"x"_qs, u"Sydney"_qs);
    QVERIFY(end.failed);
    QCOMPARE(end.closing, closing);
    QCOMPARE(requestsTo(failingPath).size(), requests);
    QCOMPARE(m_results->rowCount(), 0);

    // Whatever failed is asked again by the next run: a failure is never kept as an answer.
    m_server->route(failingPath,
        FixtureServer::text(failingPath == "/nominatim/search" ? kNominatim : kOnePlace));
    m_services.nominatimUrl = m_server->url(u"/nominatim/search"_qs);
    m_services.overpassUrl = m_server->url(u"/overpass/api/interpreter"_qs);
    QCOMPARE(run(u"x"_qs, u"Sydney"_qs).closing, QString());
    QCOMPARE(m_results->rowCount(), 1);
}

// The run, and through it the journal and the command-line companion's exit status, learn that
// the directory failed.
void tst_OsmSearch::failedDirectoryFailsTheRun()
{
    m_server->route("/overpass/api/interpreter", FixtureServer::text("oops", "text/plain", 500));
    OutcomeRecorder recorder;
    m_session->setRecorder(&recorder);
    m_status.clear();
    SearchRun searchRun(*m_session);
    QCOMPARE(searchRun.start(u"x"_qs, u"Sydney"_qs, u"0"_qs), SearchRun::Outcome::Failed);
    QCOMPARE(panelTexts(0).last(),
        u"Directory failed: the query service answered 500 Internal Server Error."_qs);
    QVERIFY(!panelTexts(0).contains(u"Process Completed!"_qs));

    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    QCOMPARE(searchRun.start(u"x"_qs, u"Sydney"_qs, u"0"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
    QCOMPARE(recorder.outcomes, (QList<RunOutcome> { RunOutcome::Failed, RunOutcome::Completed }));
    m_session->setRecorder(nullptr);
}

void tst_OsmSearch::nextServerWhenOneFails_data()
{
    QTest::addColumn<QByteArray>("service"); // "geocoding" or "search"
    QTest::addColumn<int>("status"); // of the first server; 0: nothing listens there
    QTest::addColumn<bool>("secondAsked");

    for (const char *service : { "geocoding", "search" }) {
        QTest::addRow("%s: first down", service) << QByteArray(service) << 0 << true;
        QTest::addRow("%s: first 500", service) << QByteArray(service) << 500 << true;
        QTest::addRow("%s: first 503", service) << QByteArray(service) << 503 << true;
        QTest::addRow("%s: first busy to the end", service) << QByteArray(service) << 429 << true;
        // A refusal is about the request, which the next server would refuse as well.
        QTest::addRow("%s: first 400", service) << QByteArray(service) << 400 << false;
        QTest::addRow("%s: first 404", service) << QByteArray(service) << 404 << false;
    }
}

void tst_OsmSearch::nextServerWhenOneFails()
{
    QFETCH(QByteArray, service);
    QFETCH(int, status);
    QFETCH(bool, secondAsked);
    m_source.setSecondOverride(1);
    const bool geocoding = service == "geocoding";
    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    m_server->route("/first", FixtureServer::text("failing", "text/plain", status));
    m_server->route("/second", FixtureServer::text(geocoding ? kNominatim : kOnePlace));
    const QString first = status == 0 ? deadServer() : m_server->url(u"/first"_qs);
    // Blanks around the commas and an empty entry are ignored.
    const QString servers = u" "_qs + first + u" ,, "_qs + m_server->url(u"/second"_qs) + u" "_qs;
    (geocoding ? m_services.nominatimUrl : m_services.overpassUrl) = servers;

    const SearchEnd end = run(u"x"_qs, u"Sydney"_qs);
    QCOMPARE(requestsTo("/second").size(), secondAsked ? 1 : 0);
    QCOMPARE(end.failed, !secondAsked);
    QCOMPARE(m_results->rowCount(), secondAsked ? 1 : 0);
    if (!secondAsked) {
        // The closing text names the last failure.
        QVERIFY2(end.closing.endsWith(u"answered "_qs + QString::number(status)
                     + (status == 400 ? u" Bad Request."_qs : u" Not Found."_qs)),
            qPrintable(end.closing));
    }
}

// One geocoding request a second holds for all the geocoding servers together: a server that
// failed does not free the next one to go at once.
void tst_OsmSearch::paceIsSharedByGeocodingServers()
{
    m_source.setSecondOverride(400);
    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    m_server->route("/first", FixtureServer::text("failing", "text/plain", 500));
    m_server->route("/second", FixtureServer::text(kNominatim));
    m_services.nominatimUrl = m_server->url(u"/first"_qs) + u","_qs + m_server->url(u"/second"_qs);
    QElapsedTimer clock;
    QList<qint64> asked;
    connect(m_server.get(), &FixtureServer::requestReceived, this,
        [&](const FixtureServer::Request &r) {
            if (r.path() == "/first" || r.path() == "/second") {
                if (!clock.isValid())
                    clock.start();
                asked.append(clock.elapsed());
            }
        });
    QVERIFY(!run(u"x"_qs, u"Sydney"_qs).failed);
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[1] - asked[0] >= 300, QByteArray::number(asked[1] - asked[0]).constData());
}

// Two programs geocoding at once take turns, one request an interval, and what one learnt the
// other does not ask again.
void tst_OsmSearch::paceAndAnswersHoldAcrossPrograms()
{
    m_server->route("/overpass/api/interpreter", FixtureServer::text(overpass({})));
    QElapsedTimer clock;
    clock.start();
    QList<qint64> asked;
    connect(m_server.get(), &FixtureServer::requestReceived, this,
        [&](const FixtureServer::Request &r) {
            if (r.path() == "/nominatim/search")
                asked.append(clock.elapsed());
        });
    const auto startProgram = [this](QProcess &program, const QStringList &locations) {
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(program);
        program.start(QStringLiteral(OSM_GEOCODING_PROGRAM),
            QStringList { m_services.nominatimUrl, m_services.overpassUrl, u"400"_qs } + locations);
    };
    // The fixture server answers from this thread's events: wait without blocking them.
    const auto waitFor = [](QList<QProcess *> programs) {
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(programs.begin(), programs.end(),
                [](QProcess *p) { return p->state() == QProcess::NotRunning; }),
            60000);
        for (QProcess *p : programs)
            QCOMPARE(p->exitCode(), 0);
    };

    QProcess first, second;
    startProgram(first, { u"Oslo"_qs, u"Bergen"_qs, u"Tromsø"_qs });
    // Both begin with Oslo: the one that waited for its turn finds the other's answer kept.
    startProgram(second, { u"Oslo"_qs, u"Lima"_qs, u"Cusco"_qs });
    waitFor({ &first, &second });
    QCOMPARE(asked.size(), 5);
    std::sort(asked.begin(), asked.end());
    for (qsizetype i = 1; i < asked.size(); ++i) {
        // 400 ms apart when taken, give or take how soon each arrived.
        QVERIFY2(asked[i] - asked[i - 1] >= 300,
            qPrintable(u"requests %1 and %2 were %3 ms apart"_qs.arg(i).arg(i + 1).arg(
                asked[i] - asked[i - 1])));
    }

    // The answers are kept for the next program.
    QProcess third;
    startProgram(third, { u"Bergen"_qs, u"Lima"_qs });
    waitFor({ &third });
    QCOMPARE(asked.size(), 5);
    QCOMPARE(requestsTo("/overpass/api/interpreter").size(), 8);
}

// A cache file that is not one is started anew: the search goes on, and answers are kept again.
void tst_OsmSearch::damagedCacheCostsOnlyTime()
{
    const QString folder = qEnvironmentVariable("XDG_CACHE_HOME") + u"/Velmora/Quorvex"_qs;
    QVERIFY(QDir().mkpath(folder));
    QFile file(folder + u"/osm-geocoding.sqlite"_qs);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    QVERIFY(!run(u"x"_qs, u"Sydney"_qs).failed);
    QVERIFY(!run(u"y"_qs, u"Sydney"_qs).failed);
    QCOMPARE(requestsTo("/nominatim/search").size(), 1);
    QCOMPARE(m_results->rowCount(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(16), QByteArray("SQLite format 3\0", 16));
}

// Another program holds the cache file (a sqlite3 shell after BEGIN EXCLUSIVE would): the window's
// events never wait for it, each run gives up on the file after the wait and says so once, and
// this program's own requests still keep their interval.
void tst_OsmSearch::heldCacheIsDoneWithoutForTheRun()
{
    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    QVERIFY(!run(u"x"_qs, u"Sydney"_qs).failed); // the file exists from here on
    const QString file
        = qEnvironmentVariable("XDG_CACHE_HOME") + u"/Velmora/Quorvex/osm-geocoding.sqlite"_qs;
    QVERIFY(QFile::exists(file));

    const QString notice
        = u"Geocoding cache in use by another program: pacing this program alone."_qs;
    QList<qint64> asked;
    QElapsedTimer clock;
    clock.start();
    connect(m_server.get(), &FixtureServer::requestReceived, this,
        [&](const FixtureServer::Request &r) {
            if (r.path() == "/nominatim/search")
                asked.append(clock.elapsed());
        });
    qint64 longestSilence = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this,
        [&] { longestSilence = std::max(longestSilence, sinceTick.restart()); });
    m_source.setCacheHeldWaitOverride(300);
    m_source.setSecondOverride(600);
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"holder"_qs);
        holder.setDatabaseName(file);
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        QVERIFY(hold.exec(u"BEGIN EXCLUSIVE"_qs));

        m_status.clear();
        sinceTick.start();
        tick.start(10);
        QVERIFY(!run(u"x"_qs, u"Melbourne"_qs).failed);
        QCOMPARE(panelTexts(0).count(notice), 1);
        QVERIFY(!run(u"x"_qs, u"Perth"_qs).failed);
        tick.stop();
        QCOMPARE(panelTexts(0).count(notice), 2);
        QVERIFY(hold.exec(u"ROLLBACK"_qs));
    }
    QSqlDatabase::removeDatabase(u"holder"_qs);
    QVERIFY2(longestSilence < 1000, QByteArray::number(longestSilence).constData());
    QCOMPARE(m_results->rowCount(), 1); // the same place each time
    QCOMPARE(asked.size(), 2);
    // Paced alone, still one request an interval.
    QVERIFY2(asked[1] - asked[0] >= 550, QByteArray::number(asked[1] - asked[0]).constData());

    // Released: the next run uses the file again, and has nothing to say about it.
    QVERIFY(!run(u"x"_qs, u"Adelaide"_qs).failed);
    QVERIFY(!run(u"x"_qs, u"Adelaide"_qs).failed);
    QCOMPARE(asked.size(), 3);
    QCOMPARE(panelTexts(0).count(notice), 2);
}

// The query's own [timeout:] is longer than the client's usual silence limit; the request waits
// for it. Takes a little over 20 s: the client's default limit cannot be shortened here without
// shortening the one under test too.
void tst_OsmSearch::queryWaitsLongerThanTheDefaultReadLimit()
{
    // Silent for 21 s after the request, then the whole answer at once.
    QTcpServer slow;
    QVERIFY(slow.listen(QHostAddress::LocalHost));
    connect(&slow, &QTcpServer::newConnection, this, [&slow] {
        QTcpSocket *socket = slow.nextPendingConnection();
        QTimer::singleShot(21000, socket, [socket] {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(kOnePlace.size()) + "\r\nConnection: close\r\n\r\n"
                + kOnePlace);
            socket->disconnectFromHost();
        });
    });
    m_services.overpassUrl = QStringLiteral("http://127.0.0.1:%1/").arg(slow.serverPort());
    const SearchEnd end = run(u"x"_qs, u"Sydney"_qs);
    QVERIFY2(!end.failed, qPrintable(end.closing));
    QCOMPARE(m_results->rowCount(), 1);
}

void tst_OsmSearch::stopEndsTheBusyWait()
{
    m_source.setSecondOverride(0); // real seconds: the wait would be 10 s
    m_server->route("/overpass/api/interpreter", FixtureServer::text("busy", "text/plain", 504));
    connect(m_session.get(), &SearchSession::statusTextChanged, this,
        [this](int panel, const QString &text) {
            if (panel == 0 && text.startsWith(u"Directory busy"_qs))
                QTimer::singleShot(50, m_session.get(), [this] { m_session->stop(); });
        });
    QElapsedTimer clock;
    clock.start();
    run(u"x"_qs, u"Sydney"_qs);
    QVERIFY2(clock.elapsed() < 3000, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(requestsTo("/overpass/api/interpreter").size(), 1);
    QCOMPARE(panelTexts(0).last(), u"Process aborted by user."_qs);
}

void tst_OsmSearch::remarkIsShownAtTheEnd()
{
    m_server->route("/overpass/api/interpreter",
        FixtureServer::text(overpass(R"({"type":"node","id":1,"lat":1,"lon":2,)"
                                     R"("tags":{"name":"One"}})",
            R"(,"remark":"runtime remark: Timeout is 60 and maxsize is 536870912.")")));
    m_status.clear();
    SearchRun searchRun(*m_session);
    searchRun.start(u"x"_qs, u"Sydney"_qs, u"0"_qs);
    // A remark that does not say the answer was cut: the answer is whole.
    QCOMPARE(panelTexts(0).last(),
        u"Process Completed! runtime remark: Timeout is 60 and maxsize is 536870912."_qs);
    QCOMPARE(m_results->rowCount(), 1);
}

void tst_OsmSearch::harvestsWebsitesWithoutEmail()
{
    m_settings.cExtractEmails = true;
    const QByteArray site = m_server->url(u"/site"_qs).toUtf8();
    m_server->route("/overpass/api/interpreter",
        FixtureServer::text(
            overpass(R"({"type":"node","id":1,"lat":1,"lon":2,"tags":{"name":"Tagged",)"
                     R"("email":"shop@tagged.example","website":")"
                + site
                + R"("}},)"
                  R"({"type":"node","id":2,"lat":1,"lon":2,"tags":{"name":"Site only",)"
                  R"("contact:website":")"
                + site
                + R"("}},)"
                  R"({"type":"node","id":3,"lat":1,"lon":2,"tags":{"name":"Nothing"}})")));
    m_server->route("/site", FixtureServer::text("<p>Write to info@site-shop.com</p>"));
    run(u"x"_qs, u"Sydney"_qs);
    QCOMPARE(m_results->rowCount(), 3);
    QCOMPARE(m_results->value(0, ColEmail), u"shop@tagged.example"_qs);
    QCOMPARE(m_results->value(1, ColEmail), u"info@site-shop.com"_qs);
    QCOMPARE(m_results->value(2, ColEmail), QString());
    QCOMPARE(requestsTo("/site").size(), 1);
}

namespace {

// Sydney's answer as Nominatim gives it with addressdetails=1, in the country given (none: no
// address member).
QByteArray nominatimIn(const QByteArray &countryCode)
{
    QByteArray answer = kNominatim;
    if (!countryCode.isEmpty()) {
        answer.insert(answer.lastIndexOf('}'),
            R"(,"address":{"city":"Sydney","country":"Somewhere","country_code":")" + countryCode
                + "\"}");
    }
    return answer;
}

// One place with a phone and, unless empty, its own addr:country.
QByteArray placeWithPhone(int id, const QByteArray &phone, const QByteArray &country = {})
{
    QByteArray tags = R"("name":"Called","phone":")" + phone + '"';
    if (!country.isEmpty())
        tags += R"(,"addr:country":")" + country + '"';
    return overpass(R"({"type":"node","id":)" + QByteArray::number(id)
        + R"(,"lat":1,"lon":2,"tags":{)" + tags + "}}");
}

} // namespace

// A place's phone is read in the place's own country, else in the country the searched location
// was geocoded in, else only when it is written with its country code.
void tst_OsmSearch::phonesAreReadInTheGeocodedCountry_data()
{
    QTest::addColumn<QByteArray>("geocodedCountry");
    QTest::addColumn<QByteArray>("placeCountry");
    QTest::addColumn<QByteArray>("phone");
    QTest::addColumn<QString>("international");
    QTest::newRow("geocoded country")
        << QByteArray("de") << QByteArray() << QByteArray("030 1234567") << u"+49301234567"_qs;
    QTest::newRow("the place's own code first")
        << QByteArray("de") << QByteArray("US") << QByteArray("(413) 637-9820")
        << u"+14136379820"_qs;
    QTest::newRow("the place's own name first") << QByteArray("de") << QByteArray("United States")
                                                << QByteArray("030 1234567") << QString();
    QTest::newRow("unreadable own country") << QByteArray("de") << QByteArray("Atlantis")
                                            << QByteArray("030 1234567") << u"+49301234567"_qs;
    QTest::newRow("no geocoded country")
        << QByteArray() << QByteArray() << QByteArray("030 1234567") << QString();
    QTest::newRow("no country, written with its code")
        << QByteArray() << QByteArray() << QByteArray("+49 30 1234567") << u"+49301234567"_qs;
}

void tst_OsmSearch::phonesAreReadInTheGeocodedCountry()
{
    QFETCH(QByteArray, geocodedCountry);
    QFETCH(QByteArray, placeCountry);
    QFETCH(QByteArray, phone);
    QFETCH(QString, international);
    m_server->route(
        "/nominatim/search", FixtureServer::text(nominatimIn(geocodedCountry), "application/json"));
    m_server->route(
        "/overpass/api/interpreter", FixtureServer::text(placeWithPhone(1, phone, placeCountry)));

    // As a run of the window makes it: through the mail check of a run, its domains unasked.
    m_settings.cCheckMail = false;
    SearchRun searchRun(*m_session);
    QCOMPARE(searchRun.start(u"x"_qs, u"Sydney"_qs, u"0"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(m_results->rowCount(), 1);
    QCOMPARE(m_results->value(0, ColPhone), QString::fromUtf8(phone));
    QCOMPARE(m_results->value(0, ColInternationalPhone), international);
}

// The country comes with a kept geocoding answer too; an answer kept before answers kept their
// country is asked for again.
void tst_OsmSearch::keptAnswersKeepTheirCountry()
{
    m_server->route(
        "/nominatim/search", FixtureServer::text(nominatimIn("de"), "application/json"));
    m_server->route(
        "/overpass/api/interpreter", FixtureServer::text(placeWithPhone(1, "030 1234567")));
    QVERIFY(!run(u"x"_qs, u"Sydney"_qs).failed);
    m_server->route(
        "/overpass/api/interpreter", FixtureServer::text(placeWithPhone(2, "030 7654321")));
    QVERIFY(!run(u"x"_qs, u"Sydney"_qs).failed);
    QCOMPARE(requestsTo("/nominatim/search").size(), 1);
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_results->value(1, ColInternationalPhone), u"+49307654321"_qs);

    // A file as the program wrote it before: no country column, Sydney kept, and that nothing
    // is found for "Nowhere", which holds as it was.
    const QString folder = qEnvironmentVariable("XDG_CACHE_HOME") + u"/Velmora/Quorvex"_qs;
    QVERIFY(QFile::remove(folder + u"/osm-geocoding.sqlite"_qs));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"older"_qs);
        db.setDatabaseName(folder + u"/osm-geocoding.sqlite"_qs);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"CREATE TABLE answers (location TEXT PRIMARY KEY, found INTEGER NOT "
                           "NULL, lat TEXT, lon TEXT, south TEXT, north TEXT, west TEXT, east "
                           "TEXT, kept_ms INTEGER NOT NULL)"_qs));
        QVERIFY(query.exec(u"INSERT INTO answers VALUES ('Sydney', 1, '-33.8698439', "
                           "'151.2082848', '-34.17', '-33.36', '150.26', '151.34', %1)"_qs.arg(
                               QDateTime::currentMSecsSinceEpoch())));
        QVERIFY(query.exec(u"INSERT INTO answers (location, found, kept_ms) VALUES ('Nowhere', "
                           "0, %1)"_qs.arg(QDateTime::currentMSecsSinceEpoch())));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"older"_qs);
    m_server->route(
        "/overpass/api/interpreter", FixtureServer::text(placeWithPhone(3, "030 1112223")));
    QVERIFY(!run(u"x"_qs, u"Sydney"_qs).failed);
    QCOMPARE(requestsTo("/nominatim/search").size(), 2);
    QCOMPARE(m_results->rowCount(), 3);
    QCOMPARE(m_results->value(2, ColInternationalPhone), u"+49301112223"_qs);
    QCOMPARE(run(u"x"_qs, u"Nowhere"_qs).closing, u"Location not found: Nowhere"_qs);
    QCOMPARE(requestsTo("/nominatim/search").size(), 2);
}

QTEST_GUILESS_MAIN(tst_OsmSearch)
#include "tst_osmsearch.moc"

// Sydney's box (-34.17,150.26 to -33.36,151.34) holds 20 places, 14 of them in its north-west
// quarter and 8 of those in that quarter's own north-west quarter: with 5 a query, the area is
// read in three levels of tiles. One place lies on the line between the first tiles.
void tst_OsmSearch::cutAnswersAreReadInTiles_data()
{
    QTest::addColumn<QByteArray>("remark");
    QTest::addColumn<bool>("busy");
    QTest::newRow("timed out") << QByteArray("runtime error: Query timed out in \\\"query\\\" at "
                                             "line 3 after 60 seconds.")
                               << false;
    QTest::newRow("ran out of memory")
        << QByteArray("runtime error: Query ran out of memory in \\\"query\\\" at line 3.")
        << false;
    QTest::newRow("run out of memory")
        << QByteArray("runtime error: Query run out of memory using about 2048 MB of RAM.")
        << false;
    QTest::newRow("busy to the end") << QByteArray() << true;
}

namespace {

QList<TileServer::Node> sydneyNodes()
{
    const double s = -34.17, w = 150.26, n = -33.36, e = 151.34;
    const double midLat = (s + n) / 2, midLon = (w + e) / 2;
    // The centre of each quarter of a box, and a small step within it.
    const auto quarterCentres = [](double s, double w, double n, double e) {
        const double dLat = (n - s) / 4, dLon = (e - w) / 4;
        return QList<QPair<double, double>> { { n - dLat, w + dLon }, { n - dLat, e - dLon },
            { s + dLat, w + dLon }, { s + dLat, e - dLon } };
    };
    QList<TileServer::Node> nodes;
    int id = 100;
    const auto add = [&](double lat, double lon) { nodes.append({ id++, lat, lon }); };
    const QList<QPair<double, double>> quarters = quarterCentres(s, w, n, e);
    const QList<QPair<double, double>> northWest = quarterCentres(midLat, w, n, midLon);
    const auto nw = northWest.at(0);
    const QList<QPair<double, double>> northWestTwice
        = quarterCentres(nw.first - (n - midLat) / 4, w, n, nw.second + (midLon - w) / 4);
    for (const auto &[lat, lon] : northWestTwice) {
        add(lat, lon);
        add(lat + 0.001, lon + 0.001);
    }
    for (qsizetype i = 1; i < 4; ++i) {
        add(northWest.at(i).first, northWest.at(i).second);
        add(northWest.at(i).first + 0.001, northWest.at(i).second + 0.001);
    }
    for (qsizetype i = 1; i < 4; ++i) {
        add(quarters.at(i).first, quarters.at(i).second);
        add(quarters.at(i).first + 0.001, quarters.at(i).second + 0.001);
        // On the line between the north-east and the south-east quarter: in both answers.
        if (i == 1)
            add(midLat, e - 0.01);
    }
    return nodes;
}

} // namespace

void tst_OsmSearch::cutAnswersAreReadInTiles()
{
    QFETCH(QByteArray, remark);
    QFETCH(bool, busy);
    m_source.setSecondOverride(1);
    TileServer tiles;
    tiles.nodes = sydneyNodes();
    tiles.cutRemark = remark;
    tiles.busyWhenCut = busy;
    m_server->route("/overpass/api/interpreter",
        [&tiles](const FixtureServer::Request &request) { return tiles.answer(request); });

    QCOMPARE(run(u"x"_qs, u"Sydney"_qs).closing, QString());
    QStringList listed;
    for (int row = 0; row < m_results->rowCount(); ++row)
        listed.append(m_results->value(row, ColBusinessName));
    QStringList every;
    for (const TileServer::Node &node : std::as_const(tiles.nodes))
        every.append(u"P"_qs + QString::number(node.id));
    // Each place once, in the order of the tiles: the deepest north-west quarters first.
    QCOMPARE(listed.size(), every.size());
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), every.size());
    QCOMPARE(listed, every);

    QStringList areas;
    for (const QString &text : panelTexts(0)) {
        if (text.startsWith(u"Area "_qs))
            areas.append(text);
    }
    QStringList expected { u"Area 1 of 4"_qs, u"Area 1 of 7"_qs };
    for (int n = 1; n <= 10; ++n)
        expected.append(u"Area %1 of 10"_qs.arg(n));
    QCOMPARE(areas, expected);
    // Every tile's query keeps the area's own box: nothing outside it is asked for.
    for (const FixtureServer::Request &request : requestsTo("/overpass/api/interpreter")) {
        QVERIFY(QByteArray::fromPercentEncoding(request.body)
                    .contains("(-34.17,150.26,-33.36,151.34)"));
    }

    // Another program lists the same places in the same order.
    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(m_settings, m_services, *m_results, m_prompter);
    QCOMPARE(run(u"x"_qs, u"Sydney"_qs).closing, QString());
    QStringList again;
    for (int row = 0; row < m_results->rowCount(); ++row)
        again.append(m_results->value(row, ColBusinessName));
    QCOMPARE(again, listed);
}

// A radius search is split in the box around its circle, and every tile still asks for the
// circle.
void tst_OsmSearch::radiusTilesKeepTheCircle()
{
    TileServer tiles;
    tiles.limit = 2;
    // Sydney's centre and three places 1 km to the north-west, north-east and south.
    const double lat = -33.8698439, lon = 151.2082848;
    tiles.nodes = { { 1, lat + 0.009, lon - 0.01 }, { 2, lat + 0.009, lon + 0.01 },
        { 3, lat - 0.009, lon } };
    m_server->route("/overpass/api/interpreter",
        [&tiles](const FixtureServer::Request &request) { return tiles.answer(request); });
    QCOMPARE(run(u"x"_qs, u"Sydney"_qs, 5000).closing, QString());
    QCOMPARE(m_results->rowCount(), 3);
    const QList<FixtureServer::Request> requests = requestsTo("/overpass/api/interpreter");
    QCOMPARE(requests.size(), 5);
    for (const FixtureServer::Request &request : requests) {
        QVERIFY(QByteArray::fromPercentEncoding(request.body)
                    .contains("(around:5000,-33.8698439,151.2082848)"));
    }
    // The tiles lie within the circle's box: 5 km each way.
    const QString firstTile
        = QString::fromUtf8(QByteArray::fromPercentEncoding(requests.at(1).body));
    QVERIFY2(firstTile.contains(u"(around:5000,-33.8698439,151.2082848)(-33.8698439,151.1540"_qs),
        qPrintable(firstTile));
}

// Places on both sides of the antimeridian, and all round a pole, as the uncut answer would have
// them: the tiles find the same places, each once, and ask only for boxes a server takes.
void tst_OsmSearch::tilesWrapAcrossTheAntimeridianAndThePoles_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QList<double>>("nodes"); // id, lat, lon, ...
    QTest::addColumn<int>("inside");
    QTest::newRow("Suva, 300 km") << -18.14 << 178.44 << 300000
                                  << QList<double> { 1, -18.14, 178.44, 2, -17.8, 178.0, 3, -18.5,
                                         179.9, 4, -17.0, -179.9, 5, -18.9, -179.2, 6, -16.8,
                                         -179.99, 7, -19.5, 179.5, 8, -20.5, 178.0, 9, -17.5, 176.5,
                                         10, -21.0, -178.0, 11, 0, 0 }
                                  << 9;
    QTest::newRow("89.8 N, 30 km")
        << 89.8 << 0.0 << 30000
        << QList<double> { 1, 89.9, 120, 2, 89.95, -170, 3, 89.7, 10, 4, 89.95, 180, 5, 89.99, 45,
               6, 89.75, -90, 7, 89.6, 0, 8, 89.0, 0 }
        << 6;
}

void tst_OsmSearch::tilesWrapAcrossTheAntimeridianAndThePoles()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, radius);
    QFETCH(QList<double>, nodes);
    QFETCH(int, inside);
    m_source.setSecondOverride(1);
    const QString centre = u"\"lat\":\"%1\",\"lon\":\"%2\""_qs.arg(lat).arg(lon);
    m_server->route("/nominatim/search",
        FixtureServer::text((u"[{\"place_id\":1,\"osm_type\":\"node\",\"osm_id\":5,"_qs + centre
                                + u",\"display_name\":\"There\",\"boundingbox\":[\"%1\",\"%2\","
                                  "\"%3\",\"%4\"]}]"_qs.arg(lat - 0.01)
                                      .arg(qMin(90.0, lat + 0.01))
                                      .arg(lon - 0.01)
                                      .arg(lon + 0.01))
                                .toUtf8(),
            "application/json"));
    TileServer tiles;
    tiles.limit = 2;
    for (qsizetype i = 0; i + 2 < nodes.size(); i += 3)
        tiles.nodes.append({ int(nodes.at(i)), nodes.at(i + 1), nodes.at(i + 2) });
    m_server->route("/overpass/api/interpreter",
        [&tiles](const FixtureServer::Request &request) { return tiles.answer(request); });

    QCOMPARE(run(u"x"_qs, u"There"_qs, radius).closing, QString());
    QStringList listed;
    for (int row = 0; row < m_results->rowCount(); ++row)
        listed.append(m_results->value(row, ColBusinessName));
    QStringList expected = tiles.inCircle(lat, lon, radius);
    QCOMPARE(expected.size(), inside);
    QCOMPARE(listed.size(), expected.size());
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    QVERIFY(requestsTo("/overpass/api/interpreter").size() > 1);
}

// Rows of the tiles read before are kept; the run fails with the service and the cause.
void tst_OsmSearch::tileTooLargeAtTheSmallestSizeFails()
{
    TileServer tiles;
    tiles.limit = 3;
    // Two places in the north-west, then five on one spot in the south-east.
    tiles.nodes = { { 1, -33.5, 150.5 }, { 2, -33.6, 150.6 } };
    for (int id = 10; id < 15; ++id)
        tiles.nodes.append({ id, -34.0, 151.2 });
    m_server->route("/overpass/api/interpreter",
        [&tiles](const FixtureServer::Request &request) { return tiles.answer(request); });
    m_source.setSmallestTileMetres(20000);
    const SearchEnd end = run(u"x"_qs, u"Sydney"_qs);
    QVERIFY(end.failed);
    QVERIFY2(end.closing.startsWith(u"Directory failed: the query service cut its answer even "
                                    "for an area of "_qs),
        qPrintable(end.closing));
    QVERIFY2(end.closing.endsWith(u" m: runtime error: Query timed out in \"query\" at line 3 "
                                  "after 60 seconds."_qs),
        qPrintable(end.closing));
    QCOMPARE(m_results->rowCount(), 2);
    // 100 km, 50, 25: the tiles of 25 km are the smallest.
    QCOMPARE(requestsTo("/overpass/api/interpreter").size(), 1 + 4 + 4);
    m_source.setSmallestTileMetres(0);
}

// In a list every location is geocoded once, whatever the searches that name it.
void tst_OsmSearch::listGeocodesEachLocationOnce()
{
    m_server->route("/overpass/api/interpreter", FixtureServer::text(kOnePlace));
    OsmPlaceSource source;
    source.setSecondOverride(1);
    source.beginList();
    for (const QString &location : { u"Sydney"_qs, u"Perth"_qs, u"Sydney"_qs }) {
        m_session->flags.ShouldStop = false;
        QCOMPARE(source.search(*m_session, u"x"_qs, location, 0).closing, QString());
        // The kept answers would also spare a request: this list does not even ask for them.
        clearOsmGeocodingMemory();
    }
    QCOMPARE(requestsTo("/nominatim/search").size(), 2);
}
