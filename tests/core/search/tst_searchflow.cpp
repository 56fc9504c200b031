#include "FixtureServer.h"
#include "JournalQuery.h"
#include "OutcomeRecorder.h"
#include "ScriptedPrompter.h"
#include "TestCertificates.h"
#include "TinyproxyProcess.h"
#include "core/sources/graph/GeocodingAnswer.h"
#include "journal/LeadJournal.h"
#include "journal/SessionRestore.h"
#include "mail/ScriptRunner.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/HarvestPool.h"
#include "search/SearchList.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "text/Random.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A place object as the Graph API writes it (compact, escaped slashes).
struct Place
{
    QString id;
    QString name;
    QString link; // path on the server, or empty
    QString website; // path on the server, or empty
    QString phone {}; // as the directory gives it, or empty
};

} // namespace

// Whole runs against one loopback TLS server standing in for the geocoding service, the Graph
// API, the details pages and the business web sites.
class tst_SearchFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pagesThroughAndListsNewPlaces();
    void crawlsOnlyWhenNeeded_data();
    void crawlsOnlyWhenNeeded();
    void stopDuringCrawlEndsSearch();
    void quotaRefusalsEmptyKeyList();
    void centreOfFirstResultWithoutBounds();
    void locationNotFoundSendsNothingFurther_data();
    void locationNotFoundSendsNothingFurther();
    void failedPageAfterTheFirstFailsTheRun();
    void severalSitesAtOnceListTheSameRows_data();
    void severalSitesAtOnceListTheSameRows();
    void stopDuringSeveralReads();
    void stopThenStartListsEveryPlaceOnce_data();
    void stopThenStartListsEveryPlaceOnce();
    void aTricklingSiteEndsAtItsLimit_data();
    void aTricklingSiteEndsAtItsLimit();
    void rendersCountAgainstTheSitesTime_data();
    void rendersCountAgainstTheSitesTime();
    void aSilentHostIsGivenUpSoonAndPassedOver();
    void rowsBehindASlowPlaceAreKeptAtOnce();
    void redirectsToOneHostAreReadOneAtATime();
    void randomProxiesWithADeadOneDuringSeveralReads();
    void proxyListEditedDuringARun_data();
    void proxyListEditedDuringARun();
    void thoroughSearchFillsProfilesAndPhone_data();
    void thoroughSearchFillsProfilesAndPhone();
    void listGeocodesEachLocationOnce();
    void phonesAreReadInTheGeocodedCountry_data();
    void phonesAreReadInTheGeocodedCountry();

private:
    QString placeJson(const Place &p) const;
    QByteArray pageJson(const QList<Place> &places, const QString &cursor) const;
    SearchRun::Outcome search(
        const QString &category, const QString &location, const QString &radius = u"0"_qs);
    QList<FixtureServer::Request> requestsTo(const QByteArray &path) const;
    QStringList panelTexts(int panel) const;

    TestCertificates m_certificates;
    QTemporaryDir m_dir;
    std::unique_ptr<FixtureServer> m_server;
    Settings m_settings;
    ServicesConfig m_services;
    std::unique_ptr<ResultModel> m_results;
    ScriptedPrompter m_prompter;
    std::unique_ptr<SearchSession> m_session;
    QList<QPair<int, QString>> m_status;
};

void tst_SearchFlow::initTestCase()
{
    m_certificates = TestCertificates::make();
    QVERIFY(m_certificates.isValid());
    QVERIFY(m_certificates.writeCaFile(m_dir.filePath(u"ca.pem"_qs)));
    Random::seed(7);
}

void tst_SearchFlow::init()
{
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->startTls(m_certificates.serverCertificate, m_certificates.serverKey));
    m_settings = Settings {};
    m_settings.eRandom = u"0"_qs;
    m_settings.cExtractEmails = true;
    // The plain harvest unless a test asks for the thorough one: these sites are built for it.
    m_settings.cThoroughSearch = false;
    m_services = ServicesConfig {};
    m_services.geocodingUrl = m_server->url(u"/maps/api/geocode/json"_qs);
    m_services.graphUrl = m_server->url(u"/search"_qs);
    m_services.geocodingKeys = QStringList { u"KEY1"_qs };
    m_services.caFile = m_dir.filePath(u"ca.pem"_qs);
    // Mail domains asked through a proxy stay on loopback (and go unanswered).
    m_services.dohUrl = m_server->url(u"/dns-query"_qs);
    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(m_settings, m_services, *m_results, m_prompter);
    m_session->FBToken = u"TOKEN"_qs;
    m_status.clear();
    connect(m_session.get(), &SearchSession::statusTextChanged, this,
        [this](int panel, const QString &text) {
            m_status.append({ panel, text });
        });
    m_server->route("/maps/api/geocode/json",
        FixtureServer::text(
            geocodingAnswer({ { u"Somewhere"_qs, u"-23.55"_qs, u"-46.63"_qs, true } }, u"OK"_qs)
                .toUtf8(),
            "application/json; charset=UTF-8"));
}

void tst_SearchFlow::cleanup()
{
    m_session.reset();
    m_results.reset();
    m_server.reset();
}

QString tst_SearchFlow::placeJson(const Place &p) const
{
    const auto escaped = [this](const QString &path) {
        // A full address stands for a site of its own host; a path is on this server.
        const QString url = path.startsWith(u"http"_qs) ? path : m_server->url(path);
        return QString(url).replace(u"/"_qs, u"\\/"_qs);
    };
    QString json = u"{\"id\":\""_qs + p.id + u"\""_qs;
    if (!p.name.isNull())
        json += u",\"name\":\""_qs + p.name + u"\""_qs;
    json += u",\"checkins\":3"_qs;
    if (!p.phone.isEmpty())
        json += u",\"phone\":\""_qs + p.phone + u"\""_qs;
    if (!p.link.isEmpty())
        json += u",\"link\":\""_qs + escaped(p.link) + u"\""_qs;
    if (!p.website.isEmpty())
        json += u",\"website\":\""_qs + escaped(p.website) + u"\""_qs;
    json += u",\"single_line_address\":\"1 Rua A, S\\u00e3o Paulo\",\"location\":{\"city\":"
            "\"S\\u00e3o Paulo\",\"latitude\":-23.5,\"longitude\":-46.6,\"zip\":\"01000\"},"
            "\"rating_count\":9}"_qs;
    return json;
}

QByteArray tst_SearchFlow::pageJson(const QList<Place> &places, const QString &cursor) const
{
    QStringList objects;
    for (const Place &p : places)
        objects.append(placeJson(p));
    QString json = u"{\"data\":["_qs + objects.join(QLatin1Char(',')) + u"],\"paging\":{"_qs;
    if (cursor.isEmpty())
        json += u"\"cursors\":{\"before\":\"B0\"}}}"_qs;
    else
        json += u"\"cursors\":{\"before\":\"B0\",\"after\":\""_qs + cursor + u"\"},\"next\":\""_qs
            + m_server->url(u"/search?after="_qs + cursor).replace(u"/"_qs, u"\\/"_qs) + u"\"}}"_qs;
    return json.toUtf8();
}

SearchRun::Outcome tst_SearchFlow::search(
    const QString &category, const QString &location, const QString &radius)
{
    SearchRun run(*m_session);
    return run.start(category, location, radius);
}

QList<FixtureServer::Request> tst_SearchFlow::requestsTo(const QByteArray &path) const
{
    QList<FixtureServer::Request> result;
    for (const FixtureServer::Request &r : m_server->requests()) {
        if (r.path() == path)
            result.append(r);
    }
    return result;
}

QStringList tst_SearchFlow::panelTexts(int panel) const
{
    QStringList texts;
    for (const auto &entry : m_status) {
        if (entry.first == panel)
            texts.append(entry.second);
    }
    return texts;
}

void tst_SearchFlow::pagesThroughAndListsNewPlaces()
{
    m_settings.cExtractEmails = false;
    // Page 1: A, B and a nameless place; page 2: B again and D; page 3: E, no cursor.
    m_server->route("/search", [this](const FixtureServer::Request &r) {
        const QUrlQuery query(
            QString::fromUtf8(r.pathAndQuery.mid(r.pathAndQuery.indexOf('?') + 1)));
        const QString after = query.queryItemValue(u"after"_qs);
        if (after.isEmpty())
            return FixtureServer::text(
                pageJson({ { u"1"_qs, u"Caf\\u00e9 A"_qs, {}, {} }, { u"2"_qs, u"B"_qs, {}, {} },
                             { u"3"_qs, QString(), {}, {} } },
                    u"C1"_qs));
        if (after == u"C1"_qs)
            return FixtureServer::text(
                pageJson({ { u"2"_qs, u"B"_qs, {}, {} }, { u"4"_qs, u"D"_qs, {}, {} } }, u"C2"_qs));
        return FixtureServer::text(pageJson({ { u"5"_qs, u"E"_qs, {}, {} } }, QString()));
    });

    QCOMPARE(search(u"pizza & co"_qs, u"São Paulo Centro"_qs, u"5000"_qs), SearchRun::Outcome::Ran);

    // The location reaches the service encoded code unit by code unit; the key unchanged.
    const auto geocoding = requestsTo("/maps/api/geocode/json");
    QCOMPARE(geocoding.size(), 1);
    QCOMPARE(geocoding.at(0).pathAndQuery,
        QByteArray("/maps/api/geocode/json?sensor=false&address=S%E3o%20Paulo%20Centro&key=KEY1"));

    const auto pages = requestsTo("/search");
    QCOMPARE(pages.size(), 3);
    const QByteArray first
        = "/search?limit=100&type=place&center=-23.55,-46.63&q=pizza%20&%20co"
          "&access_token=TOKEN&distance=5000&fields=id,name,checkins,link,phone,"
          "website,single_line_address,location,rating_count,overall_start_rating";
    QCOMPARE(pages.at(0).pathAndQuery, first);
    QCOMPARE(pages.at(1).pathAndQuery, first + "&after=C1");
    QCOMPARE(pages.at(2).pathAndQuery, first + "&after=C2");

    QCOMPARE(panelTexts(1), (QStringList { u"Page: 1"_qs, u"Page: 2"_qs, u"Page: 3"_qs }));
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
    QCOMPARE(panelTexts(2).last(), u"4 items listed"_qs);
    QStringList names;
    for (int i = 0; i < m_results->rowCount(); ++i)
        names.append(m_results->value(i, ColBusinessName));
    QCOMPARE(names, (QStringList { u"Café A"_qs, u"B"_qs, u"D"_qs, u"E"_qs }));
    QCOMPARE(m_results->value(0, ColCategory), u"pizza & co"_qs);
    QCOMPARE(m_results->value(0, ColLocation), u"São Paulo Centro"_qs);
    QCOMPARE(m_results->value(0, ColCity), u"São Paulo"_qs);
    // The map link searches for the address the row shows, not for its escapes.
    QCOMPARE(
        m_results->value(0, ColMapLink), u"http://maps.google.com/maps?q=1+Rua+A,+São+Paulo"_qs);
    QCOMPARE(m_results->value(0, PlaceIdValue), u"1"_qs);
    QVERIFY(m_session->DupStr.contains(u"3"_qs)); // nameless, registered but not listed

    // Again: every place is known, nothing new is listed; the page count starts at 1 again.
    m_status.clear();
    search(u"pizza & co"_qs, u"São Paulo Centro"_qs);
    QCOMPARE(panelTexts(1), (QStringList { u"Page: 1"_qs, u"Page: 2"_qs, u"Page: 3"_qs }));
    QCOMPARE(m_results->rowCount(), 4);
    QVERIFY(!requestsTo("/search").last().pathAndQuery.contains("distance"));

    // A deleted row releases its place, which the next search lists again.
    QVERIFY(m_results->removeRows(2, 1));
    m_session->DupStr.release(u"4"_qs);
    search(u"pizza & co"_qs, u"São Paulo Centro"_qs);
    QCOMPARE(m_results->rowCount(), 4);
    QCOMPARE(m_results->value(3, ColBusinessName), u"D"_qs);
}

void tst_SearchFlow::crawlsOnlyWhenNeeded_data()
{
    QTest::addColumn<bool>("harvest");
    QTest::addColumn<QStringList>("emails"); // per place, in row order
    QTest::addColumn<QByteArrayList>("fetched");
    QTest::newRow("harvesting on")
        << true
        << QStringList { u"owner@one.test"_qs, QString(),
               u"INFO@three-shop.it;sales@three-shop.it"_qs }
        << QByteArrayList { "/site3", "/site3/contact.html", "/about-us" };
    QTest::newRow("harvesting off")
        << false << QStringList { u"owner@one.test"_qs, QString(), QString() } << QByteArrayList {};
}

void tst_SearchFlow::crawlsOnlyWhenNeeded()
{
    QFETCH(bool, harvest);
    QFETCH(QStringList, emails);
    QFETCH(QByteArrayList, fetched);
    m_settings.cExtractEmails = harvest;
    // One: address on the details page, and a website. Two: no website. Three: a website only.
    m_server->route("/search",
        FixtureServer::text(pageJson({ { u"1"_qs, u"One"_qs, u"/place1"_qs, u"/site1"_qs },
                                         { u"2"_qs, u"Two"_qs, u"/place2"_qs, {} },
                                         { u"3"_qs, u"Three"_qs, u"/place3"_qs, u"/site3"_qs } },
            QString())));
    m_server->route("/place1", FixtureServer::text("<p>owner&#064;one.test</p>"));
    m_server->route("/place2", FixtureServer::text("<p>no address</p>"));
    m_server->route("/place3", FixtureServer::text("<p>no address</p>"));
    m_server->route("/site1", FixtureServer::text("<a href=\"/contact\">Contact</a>"));
    m_server->route("/site3",
        FixtureServer::text("<a href='contact.html'>Write to us</a> <a href=\"/x\">Shop</a>"
                            "<a href=\""
            + m_server->url(u"/about-us"_qs).toUtf8() + "\">About</a> sales@three-shop.it"));
    m_server->route("/site3/contact.html", FixtureServer::text("INFO@three-shop.it"));
    m_server->route("/about-us", FixtureServer::text("info@three-shop.it SALES@three-shop.it"));

    search(u"shops"_qs, u"Rome"_qs);

    QStringList got;
    for (int i = 0; i < m_results->rowCount(); ++i)
        got.append(m_results->value(i, ColEmail));
    QCOMPARE(got, emails);
    // An address of the details page names that page, one of the web site the page it was on.
    QVERIFY(!m_results->value(0, ColDetailsLink).isEmpty());
    QCOMPARE(m_results->value(0, ColEmailSource), m_results->value(0, ColDetailsLink));
    QCOMPARE(m_results->value(1, ColEmailSource), QString());
    QCOMPARE(m_results->value(2, ColEmailSource),
        harvest ? m_server->url(u"/site3/contact.html"_qs) + u';' + m_server->url(u"/site3"_qs)
                : QString());
    QByteArrayList sites;
    for (const FixtureServer::Request &r : m_server->requests()) {
        if (!r.path().startsWith("/place") && !r.path().startsWith("/search")
            && !r.path().startsWith("/maps"))
            sites.append(r.path());
    }
    QCOMPARE(sites, fetched);
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
}

void tst_SearchFlow::stopDuringCrawlEndsSearch()
{
    // One site at a time: the place after the one being read is not reached at all.
    m_settings.eSitesAtOnce = 1;
    m_server->route("/search",
        FixtureServer::text(
            pageJson({ { u"1"_qs, u"One"_qs, {}, u"/site1"_qs }, { u"2"_qs, u"Two"_qs, {}, {} } },
                u"C1"_qs)));
    // The user presses Stop while the home page of the first place is being fetched.
    m_server->route("/site1", [this](const FixtureServer::Request &) {
        QMetaObject::invokeMethod(
            m_session.get(), [this] { m_session->stop(); }, Qt::QueuedConnection);
        FixtureServer::Response r = FixtureServer::text("<a href=\"/contact\">c</a>");
        r.stallAfter = 0;
        return r;
    });

    search(u"shops"_qs, u"Rome"_qs);

    QCOMPARE(m_results->rowCount(), 0);
    // Dropped unlisted: the next search lists it.
    QVERIFY(!m_session->DupStr.contains(u"1"_qs));
    QCOMPARE(requestsTo("/search").size(), 1);
    QVERIFY(requestsTo("/contact").isEmpty());
    QVERIFY(!panelTexts(0).contains(u"Process Completed!"_qs));
    QVERIFY(!m_session->flags.GettingData);
    QVERIFY(!m_session->flags.RunInProgress);
}

void tst_SearchFlow::quotaRefusalsEmptyKeyList()
{
    m_services.geocodingKeys = QStringList { u"K1"_qs, u"K2"_qs, u"K3"_qs };
    m_session->GeoCodeList = m_services.geocodingKeys;
    m_server->route("/maps/api/geocode/json",
        FixtureServer::text(geocodingAnswer({}, u"OVER_QUERY_LIMIT"_qs).toUtf8()));

    search(u"shops"_qs, u"Rome"_qs);

    QVERIFY(m_session->GeoCodeList.isEmpty());
    QStringList keys;
    for (const FixtureServer::Request &r : requestsTo("/maps/api/geocode/json"))
        keys.append(QString::fromUtf8(r.pathAndQuery.mid(r.pathAndQuery.indexOf("&key=") + 5)));
    keys.sort();
    QCOMPARE(keys, m_services.geocodingKeys);
    QVERIFY(requestsTo("/search").isEmpty());
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);

    // With every key gone, the next search sends nothing at all.
    m_server->clearRequests();
    search(u"shops"_qs, u"Rome"_qs);
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
}

void tst_SearchFlow::centreOfFirstResultWithoutBounds()
{
    m_server->route("/maps/api/geocode/json",
        FixtureServer::text(geocodingAnswer({ { u"First"_qs, u"41.9"_qs, u"12.5"_qs, false },
                                                { u"Second"_qs, u"45.4"_qs, u"9.2"_qs, true } },
            u"OK"_qs)
                                .toUtf8()));
    m_server->route("/search", FixtureServer::text(pageJson({}, QString())));
    search(u"shops"_qs, u"Rome"_qs);
    const auto pages = requestsTo("/search");
    QCOMPARE(pages.size(), 1);
    QVERIFY2(pages.at(0).pathAndQuery.contains("&center=41.9,12.5&"), pages.at(0).pathAndQuery);
}

// A location the geocoder does not know ends the run as the OpenStreetMap directory ends it; a
// geocoder that refuses or gives no answer fails it. Either way no place search is sent.
void tst_SearchFlow::locationNotFoundSendsNothingFurther_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("outcome");
    QTest::newRow("zero results") << geocodingAnswer({}, u"ZERO_RESULTS"_qs)
                                  << u"Location not found: Atlantis"_qs
                                  << int(RunOutcome::Completed);
    QTest::newRow("denied") << u"{\n   \"error_message\" : \"The provided API key is invalid.\","
                               "\n   \"results\" : [],\n   \"status\" : \"REQUEST_DENIED\"\n}\n"_qs
                            << u"Directory failed: the geocoder answered REQUEST_DENIED: The "
                               "provided API key is invalid."_qs
                            << int(RunOutcome::Failed);
    QTest::newRow("no answer of the layout")
        << u"<html>busy</html>"_qs
        << u"Directory failed: the geocoder gave an answer that cannot be read."_qs
        << int(RunOutcome::Failed);
}

void tst_SearchFlow::locationNotFoundSendsNothingFurther()
{
    QFETCH(QString, answer);
    QFETCH(QString, closing);
    QFETCH(int, outcome);
    m_server->route("/maps/api/geocode/json", FixtureServer::text(answer.toUtf8()));
    m_server->route("/search", FixtureServer::text(pageJson({ { u"1"_qs, u"A"_qs, {}, {} } }, {})));
    OutcomeRecorder recorder;
    m_session->setRecorder(&recorder);
    QCOMPARE(search(u"shops"_qs, u"Atlantis"_qs),
        outcome == int(RunOutcome::Failed) ? SearchRun::Outcome::Failed : SearchRun::Outcome::Ran);
    m_session->setRecorder(nullptr);
    QVERIFY(requestsTo("/search").isEmpty());
    QCOMPARE(panelTexts(0).last(), closing);
    QVERIFY(!panelTexts(0).contains(u"Process Completed!"_qs));
    QCOMPARE(recorder.outcomes, QList<RunOutcome> { RunOutcome(outcome) });
    QCOMPARE(m_results->rowCount(), 0);

    // In a list the location is geocoded once, and its searches still send nothing.
    m_server->clearRequests();
    SearchRun run(*m_session);
    run.startList(crossSearches({ u"shops"_qs, u"bars"_qs }, { u"Atlantis"_qs }, u"0"_qs));
    QCOMPARE(requestsTo("/maps/api/geocode/json").size(), 1);
    QVERIFY(requestsTo("/search").isEmpty());
}

// Rows of the pages before stay; the run fails with the page and the cause. The first page's
// failure still ends it as a search that found nothing.
void tst_SearchFlow::failedPageAfterTheFirstFailsTheRun()
{
    m_settings.cExtractEmails = false;
    bool firstFails = false;
    m_server->route("/search", [&](const FixtureServer::Request &r) {
        if (!r.pathAndQuery.contains("&after="))
            return firstFails
                ? FixtureServer::text("down", "text/plain", 503)
                : FixtureServer::text(pageJson({ { u"1"_qs, u"A"_qs, {}, {} } }, u"C1"_qs));
        if (r.pathAndQuery.endsWith("&after=C1"))
            return FixtureServer::text(pageJson({ { u"2"_qs, u"B"_qs, {}, {} } }, u"C2"_qs));
        return FixtureServer::text("oops", "text/plain", 500);
    });
    OutcomeRecorder recorder;
    m_session->setRecorder(&recorder);
    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Failed);
    QCOMPARE(requestsTo("/search").size(), 3);
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(panelTexts(0).last(),
        u"Directory failed: the place search answered 500 Internal Server Error on page 3."_qs);
    QVERIFY(!panelTexts(0).contains(u"Process Completed!"_qs));

    firstFails = true;
    QCOMPARE(search(u"bars"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
    m_session->setRecorder(nullptr);
    QCOMPARE(recorder.outcomes, (QList<RunOutcome> { RunOutcome::Failed, RunOutcome::Completed }));
}

namespace {

// Web sites on hosts of their own (loopback addresses 127.0.0.2 and up), each answering after a
// pause, counting the requests open at one time on each host and over all of them.
struct SlowSites
{
    std::vector<std::unique_ptr<FixtureServer>> servers;
    int open = 0;
    int mostOpen = 0;
    int closed = 0;
    int delayMs = 0; // may change between runs

    bool start(int hosts, int delay)
    {
        delayMs = delay;
        for (int i = 0; i < hosts; ++i) {
            auto server = std::make_unique<FixtureServer>();
            if (!server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2))))
                return false;
            const QByteArray host = QByteArray::number(i);
            server->routePrefix("/", [this, host](const FixtureServer::Request &r) {
                // Every page names its own address; the home page links two contact pages.
                QByteArray page = r.path().mid(1);
                QByteArray body = "<p>" + page.replace('/', '.') + "@host" + host + ".test</p>";
                if (r.path().endsWith("/home"))
                    body += "<a href=\"contact\">Contact</a><a href=\"about\">About us</a>";
                FixtureServer::Response response = FixtureServer::text(body);
                response.delayMs = delayMs;
                return response;
            });
            QObject::connect(server.get(), &FixtureServer::connectionOpened,
                [this] { mostOpen = qMax(mostOpen, ++open); });
            QObject::connect(server.get(), &FixtureServer::connectionClosed, [this] {
                --open;
                ++closed;
            });
            servers.push_back(std::move(server));
        }
        return true;
    }
    QString site(int place) const
    {
        const FixtureServer &server = *servers.at(place % servers.size());
        return server.url(QStringLiteral("/p%1/home").arg(place));
    }
    int mostOpenOnOneHost() const
    {
        int most = 0;
        for (const auto &server : servers)
            most = qMax(most, server->mostOpenConnections());
        return most;
    }
};

} // namespace

void tst_SearchFlow::severalSitesAtOnceListTheSameRows_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("eight") << 8;
}

// The same places give the same rows in the same order however many sites are read at once;
// never more requests to web sites at once than asked for, and never two to one host (every
// host here is the site of several places, as a chain's is).
void tst_SearchFlow::severalSitesAtOnceListTheSameRows()
{
    QFETCH(int, sitesAtOnce);
    SlowSites sites;
    QVERIFY(sites.start(6, 40));
    QList<Place> places;
    for (int i = 0; i < 24; ++i) {
        // Every fourth place has no web site; its row still keeps its turn.
        // The directory reads each place's details page while the sites are read.
        places.append({ QString::number(100 + i), QStringLiteral("Place %1").arg(i), u"/details"_qs,
            i % 4 == 3 ? QString() : sites.site(i) });
    }
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));
    m_server->route("/details", FixtureServer::text("<html><body>No address here</body></html>"));
    m_settings.eSitesAtOnce = sitesAtOnce;
    QList<std::pair<int, int>> progress;
    connect(m_session.get(), &SearchSession::runProgress, this, [&progress](int done, int total) {
        progress.append({ done, total });
    });

    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);

    QCOMPARE(m_results->rowCount(), places.size());
    for (int i = 0; i < places.size(); ++i) {
        QCOMPARE(m_results->value(i, ColBusinessName), places.at(i).name);
        const QString host = QStringLiteral("@host%1.test").arg(i % 6);
        const QString expected = places.at(i).website.isEmpty()
            ? QString()
            : QStringList { QStringLiteral("p%1.home.about").arg(i) + host,
                  QStringLiteral("p%1.home.contact").arg(i) + host,
                  QStringLiteral("p%1.home").arg(i) + host }
                  .join(u";"_qs);
        QCOMPARE(m_results->value(i, ColEmail), expected);
    }
    QCOMPARE(sites.mostOpenOnOneHost(), 1);
    QVERIFY(sites.mostOpen <= sitesAtOnce);
    const QStringList texts = panelTexts(0);
    if (sitesAtOnce > 1) {
        QVERIFY2(sites.mostOpen > 1, "the sites were read one at a time");
        const QRegularExpression several(
            u"^Reading (\\d+) web sites\\.\\.\\. \\((\\d+) places done\\)$"_qs);
        QVERIFY(std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) {
            const QRegularExpressionMatch m = several.match(text);
            return m.hasMatch() && m.captured(1).toInt() == sites.mostOpen;
        }));
    } else {
        QVERIFY(texts.contains(u"Reading web site: "_qs + siteHost(sites.site(0))));
    }
    // The directory's own requests still say so, and their ends never blank the panel while
    // the sites are read.
    QVERIFY(texts.contains(u"Getting web resource..."_qs));
    const auto firstReading = std::find_if(texts.cbegin(), texts.cend(),
        [](const QString &text) { return text.startsWith(u"Reading "_qs); });
    QVERIFY(firstReading != texts.cend());
    QVERIFY(std::none_of(firstReading, texts.cend(), [](const QString &t) { return t.isEmpty(); }));
    QCOMPARE(texts.last(), u"Process Completed!"_qs);
    // Progress: every place done, against a total the Graph directory never knows.
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), (std::pair { 24, -1 }));
    QCOMPARE(m_session->placesDone(), 24);
}

// Stop breaks off all eight reads at once: the run returns, every transfer is closed, and the
// rows of places read before are kept in order.
void tst_SearchFlow::stopDuringSeveralReads()
{
    SlowSites sites;
    QVERIFY(sites.start(8, 60 * 1000)); // not one answers while the test runs
    QList<Place> places { { u"1"_qs, u"No site"_qs, {}, {} } };
    for (int i = 0; i < 12; ++i)
        places.append(
            { QString::number(10 + i), QStringLiteral("Place %1").arg(i), {}, sites.site(i) });
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));
    m_settings.eSitesAtOnce = 8;
    // Stop once eight sites are being read.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (sites.open == 8)
            m_session->stop();
    });
    watch.start(5);

    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    watch.stop();

    QCOMPARE(sites.mostOpen, 8);
    QCOMPARE(m_results->rowCount(), 1);
    QCOMPARE(m_results->value(0, ColBusinessName), u"No site"_qs);
    QTRY_COMPARE(sites.open, 0);
    QCOMPARE(panelTexts(0).last(), u"Process aborted by user."_qs);
}

void tst_SearchFlow::thoroughSearchFillsProfilesAndPhone_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four") << 4;
}

// Both ways of reading sites run the thorough harvest: the home page is read where its site
// redirects to, and its relative links rest on that address; the profiles and the phone found
// fill only what the place left empty.
void tst_SearchFlow::thoroughSearchFillsProfilesAndPhone()
{
    QFETCH(int, sitesAtOnce);
    m_settings.cThoroughSearch = true;
    m_settings.eSitesAtOnce = sitesAtOnce;
    QList<Place> places;
    for (int i = 0; i < 4; ++i) {
        const QByteArray site = "/site" + QByteArray::number(i);
        // Odd places have a phone of their own.
        places.append({ QString::number(i + 1), QStringLiteral("Place %1").arg(i), {},
            QString::fromLatin1(site), i % 2 ? QStringLiteral("+1 555 000%1").arg(i) : QString() });
        m_server->route(site, FixtureServer::redirect(site + "/it/"));
        m_server->route(site + "/it/",
            FixtureServer::text("<a href=\"kontakt\">Kontakt</a>"
                                "<a href=\"https://www.facebook.com/place"
                + QByteArray::number(i)
                + "/\">f</a><a href=\"https://www.facebook.com/sharer.php?u=x\">share</a>"
                  "<span data-cfemail=\"ee96988b948a8fae808f988b9cc08d8183\">[email]</span>"));
        m_server->route(site + "/it/kontakt",
            FixtureServer::text("<p>info [at] place" + QByteArray::number(i)
                + " [dot] it</p><a href=\"tel:+39%2006%20123%20" + QByteArray::number(i)
                + "\">call</a><a href=\"tel:+39999\">fax</a>"
                  "<a href=\"https://instagram.com/place"
                + QByteArray::number(i)
                + "?hl=it\">i</a><a href=\"https://facebook.com/other\">f</a>"));
    }
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));

    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);

    QCOMPARE(m_results->rowCount(), places.size());
    for (int i = 0; i < places.size(); ++i) {
        const QString n = QString::number(i);
        QCOMPARE(m_results->value(i, ColEmail), u"info@place"_qs + n + u".it;xvezda@naver.com"_qs);
        QCOMPARE(m_results->value(i, ColPhone), i % 2 ? places.at(i).phone : u"+39 06 123 "_qs + n);
        QCOMPARE(m_results->value(i, ColFacebook), u"https://www.facebook.com/place"_qs + n);
        QCOMPARE(m_results->value(i, ColInstagram), u"https://instagram.com/place"_qs + n);
        for (int c = ColLinkedIn; c <= ColTikTok; ++c)
            QVERIFY(m_results->value(i, c).isEmpty());
    }
    // Not the address the place gave: the redirect's.
    QVERIFY(requestsTo("/site0/kontakt").isEmpty());
    QCOMPARE(requestsTo("/site0/it/kontakt").size(), 1);
}

// Random proxies, one of them dead, while eight sites are read at once: every request draws its
// own line, the dead one is dropped for the directory and every reader alike, and no row or
// address is lost to it.
void tst_SearchFlow::randomProxiesWithADeadOneDuringSeveralReads()
{
    TinyproxyProcess proxies[3];
    QStringList working;
    for (TinyproxyProcess &proxy : proxies) {
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
        working << QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    }
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort());
    SlowSites sites;
    QVERIFY(sites.start(8, 20));
    QList<Place> places;
    for (int i = 0; i < 16; ++i)
        places.append(
            { QString::number(100 + i), QStringLiteral("Place %1").arg(i), {}, sites.site(i) });
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));
    m_settings.eSitesAtOnce = 8;
    m_settings.rNoProxy = false;
    m_settings.rRandomProxy = true;
    // Some fifty requests draw from four lines: the dead one is all but certain to be drawn.
    m_settings.eRandomProxies = { working.at(0), dead, working.at(1), working.at(2) };

    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);

    QCOMPARE(m_results->rowCount(), places.size());
    for (int i = 0; i < places.size(); ++i) {
        const QString host = QStringLiteral("@host%1.test").arg(i % 8);
        QCOMPARE(m_results->value(i, ColEmail),
            (QStringList { QStringLiteral("p%1.home.about").arg(i) + host,
                QStringLiteral("p%1.home.contact").arg(i) + host,
                QStringLiteral("p%1.home").arg(i) + host }
                    .join(u";"_qs)));
    }
    QCOMPARE(m_settings.eRandomProxies, working);
    QVERIFY(sites.mostOpen > 1);
    int siteRequests = 0;
    for (const auto &server : sites.servers) {
        for (const FixtureServer::Request &r : server->requests()) {
            QVERIFY(r.throughProxy);
            ++siteRequests;
        }
    }
    QCOMPARE(siteRequests, 3 * places.size());
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
}

void tst_SearchFlow::stopThenStartListsEveryPlaceOnce_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("eight") << 8;
}

// Stop drops the places still waiting or being read; the next search of the same directory
// lists them, and every place comes exactly once over the two runs.
void tst_SearchFlow::stopThenStartListsEveryPlaceOnce()
{
    QFETCH(int, sitesAtOnce);
    SlowSites sites;
    QVERIFY(sites.start(8, 150));
    QList<Place> places;
    for (int i = 0; i < 40; ++i)
        places.append(
            { QString::number(100 + i), QStringLiteral("Place %1").arg(i), {}, sites.site(i) });
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));
    m_settings.eSitesAtOnce = sitesAtOnce;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (m_results->rowCount() >= 3 && sites.open > 0)
            m_session->stop();
    });
    watch.start(5);
    search(u"shops"_qs, u"Rome"_qs);
    watch.stop();
    const int firstRun = m_results->rowCount();
    QVERIFY(firstRun >= 3);
    QVERIFY(firstRun < places.size());
    QVERIFY(!panelTexts(0).contains(u"Process Completed!"_qs));

    sites.delayMs = 0;
    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
    QStringList listed;
    for (int i = 0; i < m_results->rowCount(); ++i)
        listed.append(m_results->value(i, PlaceIdValue));
    QCOMPARE(listed.size(), places.size());
    listed.sort();
    for (int i = 0; i < places.size(); ++i)
        QCOMPARE(listed.at(i), places.at(i).id);
    // Every row came with what its site gave, in the second run too.
    for (int i = firstRun; i < m_results->rowCount(); ++i)
        QVERIFY(m_results->value(i, ColEmail).contains(u".home@host"_qs));
}

void tst_SearchFlow::aTricklingSiteEndsAtItsLimit_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four") << 4;
}

// A site that sends a byte at a time never falls silent, yet its read ends at the site's limit
// with what its pages read in full gave: a home page that trickles gives nothing, a contact page
// that trickles leaves the home page's address.
void tst_SearchFlow::aTricklingSiteEndsAtItsLimit()
{
    QFETCH(int, sitesAtOnce);
    m_settings.eSitesAtOnce = sitesAtOnce;
    m_session->setSiteReadLimits(1500, 1000);
    FixtureServer::Response trickle = FixtureServer::text(QByteArray(2000, ' ') + "late@slow.test");
    trickle.chunked = true;
    trickle.chunkSize = 1;
    trickle.chunkIntervalMs = 50; // 100 s for the whole page
    m_server->route("/trickle", trickle);
    m_server->route("/half",
        FixtureServer::text("home@half.test <a href=\""
            + m_server->url(u"/half/contact"_qs).toUtf8() + "\">Contact</a>"));
    m_server->route("/half/contact", trickle);
    m_server->route("/quick", FixtureServer::text("hello@quick.test"));
    m_server->route("/search",
        FixtureServer::text(pageJson({ { u"1"_qs, u"Trickle"_qs, {}, u"/trickle"_qs },
                                         { u"2"_qs, u"Half"_qs, {}, u"/half"_qs },
                                         { u"3"_qs, u"Quick"_qs, {}, u"/quick"_qs } },
            QString())));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    // Far below what the trickles would take; each site had a second and a half at most.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_results->rowCount(), 3);
    QCOMPARE(m_results->value(0, ColEmail), QString());
    QCOMPARE(m_results->value(1, ColEmail), u"home@half.test"_qs);
    QCOMPARE(m_results->value(2, ColEmail), u"hello@quick.test"_qs);
    QCOMPARE(requestsTo("/half/contact").size(), 1);
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
}

void tst_SearchFlow::rendersCountAgainstTheSitesTime_data()
{
    aTricklingSiteEndsAtItsLimit_data();
}

// A site whose every page's scripts never yield costs its site's limit, not its pages' renders
// one after another: each render gets what is left of the site's time (a page's limit at
// most), and the rows behind it go on.
void tst_SearchFlow::rendersCountAgainstTheSitesTime()
{
    QFETCH(int, sitesAtOnce);
    m_settings.cThoroughSearch = true;
    m_settings.cRunScripts = true;
    m_settings.eSitesAtOnce = sitesAtOnce;
    m_session->setSiteReadLimits(1500, 1000);
    // Waits as a page whose scripts loop for ever does, until its caller gives up (or 4 s).
    struct EndlessRunner final : ScriptRunner
    {
        QString renderedText(
            const QString &, const QUrl &, const std::function<bool()> &stop) override
        {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 4000 && !(stop && stop()))
                QThread::msleep(5);
            QMutexLocker locker(&mutex);
            renderMs.append(clock.elapsed());
            return {};
        }
        QMutex mutex;
        QList<qint64> renderMs;
    } runner;
    m_session->setScriptRunner(&runner);
    const QByteArray endless = "<script>document.write('x'); while (true) {}</script>";
    QByteArray home = endless;
    for (int i = 0; i < 6; ++i) {
        const QByteArray path = "/endless/kontakt" + QByteArray::number(i);
        home += "<a href=\"" + m_server->url(QString::fromLatin1(path)).toUtf8() + "\">Kontakt</a>";
        m_server->route(path, FixtureServer::text(endless));
    }
    m_server->route("/endless", FixtureServer::text(home));
    m_server->route(
        "/quick", FixtureServer::text("<a href=\"mailto:hello@quick-shop.de\">Mail</a>"));
    m_server->route("/search",
        FixtureServer::text(pageJson({ { u"1"_qs, u"Endless"_qs, {}, u"/endless"_qs },
                                         { u"2"_qs, u"Quick"_qs, {}, u"/quick"_qs } },
            QString())));
    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    m_session->setScriptRunner(nullptr);
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_results->value(1, ColEmail), u"hello@quick-shop.de"_qs);
    qint64 spent = 0;
    for (const qint64 ms : std::as_const(runner.renderMs)) {
        // No render past a page's limit (with the time its stop is asked in)...
        QVERIFY2(ms < 1000 + 500, qPrintable(QString::number(ms)));
        spent += ms;
    }
    // ...and all of them within the site's.
    QVERIFY(!runner.renderMs.isEmpty());
    QVERIFY2(spent < 1500 + 500, qPrintable(QString::number(spent)));
}

// Read several at once, a site whose host takes the connection and never answers is given up
// within the answer limit, far below the read limit, and a later place with the same site is
// not read again; their rows are listed without the site's addresses. Another site on that host
// is still asked. A site that answers at once but sends its page slowly, for longer than the
// answer limit, is read in full.
void tst_SearchFlow::aSilentHostIsGivenUpSoonAndPassedOver()
{
    m_settings.eSitesAtOnce = 4;
    m_settings.cCheckMail = false; // the addresses stay where they were found
    m_session->setSiteAnswerLimit(700);
    FixtureServer silent;
    QVERIFY(silent.start(QHostAddress(u"127.0.0.9"_qs)));
    silent.routePrefix("/", [](const FixtureServer::Request &) {
        FixtureServer::Response never = FixtureServer::text("never@silent.test");
        never.delayMs = 120000;
        return never;
    });
    FixtureServer slow;
    QVERIFY(slow.start(QHostAddress(u"127.0.0.10"_qs)));
    FixtureServer::Response trickle = FixtureServer::text(QByteArray(30, ' ') + "late@slow.test");
    trickle.chunked = true;
    trickle.chunkSize = 2;
    trickle.chunkIntervalMs = 100; // two seconds for the page, the headers at once
    slow.route("/home", trickle);
    m_server->route("/quick", FixtureServer::text("hello@quick.test"));
    m_server->route("/search",
        FixtureServer::text(
            pageJson({ { u"1"_qs, u"Silent"_qs, {}, silent.url(u"/a/home"_qs) },
                         { u"2"_qs, u"Slow"_qs, {}, slow.url(u"/home"_qs) },
                         { u"3"_qs, u"Same site"_qs, {}, silent.url(u"/a/home"_qs) },
                         { u"4"_qs, u"Quick"_qs, {}, u"/quick"_qs },
                         { u"5"_qs, u"Same host"_qs, {}, silent.url(u"/b/home"_qs) } },
                QString())));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    // The read limit (20 s a silent page) would take far longer.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(silent.pathsAndQueries(), (QByteArrayList { "/a/home", "/b/home" }));
    QCOMPARE(m_results->rowCount(), 5);
    const QStringList emails = { m_results->value(0, ColEmail), m_results->value(1, ColEmail),
        m_results->value(2, ColEmail), m_results->value(3, ColEmail),
        m_results->value(4, ColEmail) };
    QCOMPARE(emails,
        (QStringList {
            QString(), u"late@slow.test"_qs, QString(), u"hello@quick.test"_qs, QString() }));
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
}

// The rows read in full behind a slow place are in the journal while that place is still being
// read: a crash then loses none of them, and the restore offer brings them back. The run itself
// lists and keeps every row once, in the directory's order.
void tst_SearchFlow::rowsBehindASlowPlaceAreKeptAtOnce()
{
    const QString file = m_dir.filePath(u"leads.sqlite"_qs);
    const QString crashed = m_dir.filePath(u"crashed.sqlite"_qs);
    QFile::remove(file);
    QFile::remove(crashed);
    LeadJournal journal(file, LeadJournal::Program::Desktop);
    QVERIFY(journal.waitForOpen());
    m_session->setRecorder(&journal);
    m_settings.eSitesAtOnce = 4;
    m_session->setSiteReadLimits(6000, 6000);
    FixtureServer::Response trickle = FixtureServer::text(QByteArray(2000, ' '));
    trickle.chunked = true;
    trickle.chunkSize = 1;
    trickle.chunkIntervalMs = 50;
    m_server->route("/trickle", trickle);
    SlowSites sites;
    QVERIFY(sites.start(6, 20));
    QList<Place> places { { u"slow"_qs, u"Slow"_qs, {}, u"/trickle"_qs } };
    QStringList quick;
    for (int i = 0; i < 6; ++i) {
        places.append(
            { QStringLiteral("q%1").arg(i), QStringLiteral("Quick %1").arg(i), {}, sites.site(i) });
        quick << places.last().id;
    }
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));

    // Once every quick site was read (three pages each), the journal is watched for their rows,
    // and the file is copied as a crash would leave it.
    bool keptBeforeListed = false;
    int listedWhenKept = -1;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (keptBeforeListed || sites.closed < 3 * 6)
            return;
        const QList<QStringList> count = queryJournal(file, u"SELECT count(*) FROM leads"_qs);
        if (count.value(0).value(0) != u"6"_qs)
            return;
        keptBeforeListed = true;
        listedWhenKept = m_results->rowCount();
        QVERIFY(execJournal(file, { u"VACUUM INTO '"_qs + crashed + u"'"_qs }));
    });
    watch.start(20);
    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);
    watch.stop();
    QVERIFY(keptBeforeListed);
    QCOMPARE(listedWhenKept, 0);

    // Listed and kept once each, in the list's order.
    QCOMPARE(m_results->rowCount(), places.size());
    QStringList ids { u"slow"_qs };
    ids += quick;
    for (int i = 0; i < places.size(); ++i)
        QCOMPARE(m_results->value(i, PlaceIdValue), ids.at(i));
    QVERIFY(journal.waitUntilWritten());
    QList<QStringList> kept = queryJournal(file, u"SELECT place_id FROM leads ORDER BY id"_qs);
    QStringList keptIds;
    for (const QStringList &row : kept)
        keptIds << row.value(0);
    QCOMPARE(keptIds, ids);
    // A row kept before it was listed is kept as listed: with what the mail check filled in.
    const QList<QStringList> best
        = queryJournal(file, u"SELECT \"Best Email\" FROM leads ORDER BY id"_qs);
    for (int i = 1; i < places.size(); ++i) {
        QVERIFY(!m_results->value(i, ColBestEmail).isEmpty());
        QCOMPARE(best.value(i).value(0), m_results->value(i, ColBestEmail));
    }
    QCOMPARE(queryJournal(file, u"SELECT outcome FROM runs"_qs),
        QList<QStringList> { { u"completed"_qs } });
    m_session->setRecorder(nullptr);

    // After the crash, the next start offers the rows read before it.
    LeadJournal after(crashed, LeadJournal::Program::Desktop);
    QVERIFY(after.waitForOpen());
    ResultModel restoredModel;
    ScriptedPrompter prompter;
    prompter.answers = { true };
    SearchSession restored(m_settings, m_services, restoredModel, prompter);
    QCOMPARE(offerRestore(after, restored, prompter), int(quick.size()));
    QStringList restoredIds;
    for (int i = 0; i < restoredModel.rowCount(); ++i)
        restoredIds << restoredModel.value(i, PlaceIdValue);
    restoredIds.sort();
    QCOMPARE(restoredIds, quick);
}

// Six places on six hosts whose sites all redirect to one host: that host is asked one page at
// a time, as if the sites were its own.
void tst_SearchFlow::redirectsToOneHostAreReadOneAtATime()
{
    FixtureServer target;
    QVERIFY(target.start(QHostAddress(u"127.0.0.9"_qs)));
    target.routePrefix("/", [](const FixtureServer::Request &r) {
        FixtureServer::Response response
            = FixtureServer::text("<p>" + r.path().mid(1, 2) + "@target.test</p>");
        response.delayMs = 100;
        return response;
    });
    std::vector<std::unique_ptr<FixtureServer>> hosts;
    QList<Place> places;
    for (int i = 0; i < 6; ++i) {
        auto server = std::make_unique<FixtureServer>();
        QVERIFY(server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2))));
        server->route(
            "/", FixtureServer::redirect(target.url(QStringLiteral("/p%1/").arg(i)).toUtf8()));
        places.append({ QString::number(i + 1), QStringLiteral("Place %1").arg(i), {},
            server->url(u"/"_qs) });
        hosts.push_back(std::move(server));
    }
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));
    m_settings.eSitesAtOnce = 6;

    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);

    QCOMPARE(m_results->rowCount(), places.size());
    for (int i = 0; i < places.size(); ++i)
        QCOMPARE(m_results->value(i, ColEmail), QStringLiteral("p%1@target.test").arg(i));
    QCOMPARE(target.requests().size(), places.size());
    QCOMPARE(target.mostOpenConnections(), 1);
}

void tst_SearchFlow::proxyListEditedDuringARun_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("one at a time, proxies added") << 1 << false;
    QTest::newRow("one at a time, list replaced") << 1 << true;
    QTest::newRow("eight, proxies added") << 8 << false;
    QTest::newRow("eight, list replaced") << 8 << true;
}

// The user confirms an edited random-proxy list while web sites are read: the requests that follow
// go through the edited list; a working proxy added is used and kept, a dead one added is dropped,
// and a list replaced by one working proxy carries the run to its end.
void tst_SearchFlow::proxyListEditedDuringARun()
{
    QFETCH(int, sitesAtOnce);
    QFETCH(bool, replaced);
    TinyproxyProcess first, second;
    // Each names itself in the Via header it adds, so that a site tells which carried a request.
    first.setExtraConfig("ViaProxyName \"first\"\n");
    second.setExtraConfig("ViaProxyName \"second\"\n");
    QVERIFY2(first.start(), qPrintable(first.errorText()));
    QVERIFY2(second.start(), qPrintable(second.errorText()));
    const QString firstLine = QStringLiteral("127.0.0.1:%1").arg(first.port());
    const QString secondLine = QStringLiteral("127.0.0.1:%1").arg(second.port());
    const QString dead = QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort());
    SlowSites sites;
    QVERIFY(sites.start(8, 20));
    QList<Place> places;
    for (int i = 0; i < 16; ++i)
        places.append(
            { QString::number(100 + i), QStringLiteral("Place %1").arg(i), {}, sites.site(i) });
    m_server->route("/search", FixtureServer::text(pageJson(places, QString())));
    m_settings.eSitesAtOnce = sitesAtOnce;
    m_settings.rNoProxy = false;
    m_settings.rRandomProxy = true;
    m_settings.eRandomProxies = { firstLine };

    // The edit comes with the sixth request to a site, as the dialog's Ok would come.
    const QStringList edited
        = replaced ? QStringList { secondLine } : QStringList { firstLine, dead, secondLine };
    int siteRequests = 0;
    bool editDone = false;
    int firstAfterEdit = 0;
    int throughSecond = 0;
    for (const auto &server : sites.servers) {
        connect(server.get(), &FixtureServer::requestReceived, this,
            [&](const FixtureServer::Request &r) {
                const QByteArray via = r.header("Via");
                if (editDone && via.contains("first"))
                    ++firstAfterEdit;
                if (via.contains("second"))
                    ++throughSecond;
                if (++siteRequests == 6) {
                    m_settings.eRandomProxies = edited;
                    m_session->settingsEdited();
                    editDone = true;
                }
            });
    }

    QCOMPARE(search(u"shops"_qs, u"Rome"_qs), SearchRun::Outcome::Ran);

    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
    QCOMPARE(m_results->rowCount(), places.size());
    for (int i = 0; i < places.size(); ++i) {
        const QString host = QStringLiteral("@host%1.test").arg(i % 8);
        QCOMPARE(m_results->value(i, ColEmail),
            (QStringList { QStringLiteral("p%1.home.about").arg(i) + host,
                QStringLiteral("p%1.home.contact").arg(i) + host,
                QStringLiteral("p%1.home").arg(i) + host }
                    .join(u";"_qs)));
    }
    QCOMPARE(siteRequests, 3 * places.size());
    const QStringList kept
        = replaced ? QStringList { secondLine } : QStringList { firstLine, secondLine };
    QCOMPARE(m_settings.eRandomProxies, kept);
    QVERIFY(throughSecond > 0);
    // Only requests already on their way when the list was replaced went through the old proxy.
    if (replaced)
        QVERIFY2(firstAfterEdit <= sitesAtOnce, QByteArray::number(firstAfterEdit).constData());
}

void tst_SearchFlow::phonesAreReadInTheGeocodedCountry_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four") << 4;
}

// The places give no country: their phones are read in the country the geocoder found the
// searched location in, the country of that search alone, alone or in a list.
void tst_SearchFlow::phonesAreReadInTheGeocodedCountry()
{
    QFETCH(int, sitesAtOnce);
    m_settings.eSitesAtOnce = sitesAtOnce;
    m_settings.cCheckMail = false;
    m_server->route("/maps/api/geocode/json", [](const FixtureServer::Request &r) {
        const bool berlin = r.pathAndQuery.contains("address=Berlin");
        const GeocodingResult result = berlin
            ? GeocodingResult { u"Berlin"_qs, u"52.52"_qs, u"13.4"_qs, true, u"DE"_qs }
            : GeocodingResult { u"Atlantis"_qs, u"10.5"_qs, u"20.5"_qs, true };
        return FixtureServer::text(
            geocodingAnswer({ result }, u"OK"_qs).toUtf8(), "application/json; charset=UTF-8");
    });
    // One place a search, with a site of its own, so that several are read at once.
    m_server->route("/site", FixtureServer::text("<p>Welcome</p>"));
    m_server->route("/search", [this](const FixtureServer::Request &r) {
        const QUrlQuery query(
            QString::fromUtf8(r.pathAndQuery.mid(r.pathAndQuery.indexOf('?') + 1)));
        const QString id
            = query.queryItemValue(u"q"_qs) + u"@"_qs + query.queryItemValue(u"center"_qs);
        return FixtureServer::text(
            pageJson({ { id, id, QString(), u"/site"_qs, u"030 1234567"_qs } }, QString()));
    });

    QCOMPARE(search(u"cafes"_qs, u"Berlin"_qs), SearchRun::Outcome::Ran);
    SearchRun run(*m_session);
    QCOMPARE(
        run.startList(crossSearches({ u"shops"_qs }, { u"Berlin"_qs, u"Atlantis"_qs }, u"0"_qs)),
        SearchRun::Outcome::Ran);

    QCOMPARE(m_results->rowCount(), 3);
    const QStringList expected { u"+49301234567"_qs, u"+49301234567"_qs, QString() };
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(m_results->value(row, ColCountry), QString());
        QCOMPARE(m_results->value(row, ColInternationalPhone), expected.at(row));
    }
    QCOMPARE(m_results->value(2, ColLocation), u"Atlantis"_qs);
}

QTEST_GUILESS_MAIN(tst_SearchFlow)
#include "tst_searchflow.moc"

// A list on the Graph directory asks the geocoder once a location; every search of a location
// pages around its centre and lists its rows under its own category and location.
void tst_SearchFlow::listGeocodesEachLocationOnce()
{
    m_server->route("/search", [this](const FixtureServer::Request &r) {
        const QString q
            = QUrlQuery(QString::fromUtf8(r.pathAndQuery.mid(r.pathAndQuery.indexOf('?') + 1)))
                  .queryItemValue(u"q"_qs);
        return FixtureServer::text(
            pageJson({ { q + u"-1"_qs, q.toUpper(), QString(), QString() } }, QString()));
    });
    SearchRun run(*m_session);
    QCOMPARE(run.startList(
                 crossSearches({ u"shops"_qs, u"bars"_qs }, { u"Rome"_qs, u"Milan"_qs }, u"0"_qs)),
        SearchRun::Outcome::Ran);
    const QList<FixtureServer::Request> geocoding = requestsTo("/maps/api/geocode/json");
    QCOMPARE(geocoding.size(), 2);
    QVERIFY(geocoding.at(0).pathAndQuery.contains("address=Rome"));
    QVERIFY(geocoding.at(1).pathAndQuery.contains("address=Milan"));
    const QList<FixtureServer::Request> pages = requestsTo("/search");
    QCOMPARE(pages.size(), 4);
    for (const FixtureServer::Request &page : pages)
        QVERIFY(page.pathAndQuery.contains("center=-23.55,-46.63"));
    // Rome's places are listed; Milan's search finds the same ids and lists none again.
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_results->value(0, ColCategory), u"shops"_qs);
    QCOMPARE(m_results->value(1, ColCategory), u"bars"_qs);
    QCOMPARE(m_results->value(1, ColLocation), u"Rome"_qs);
}
