/*
 * Runs checks against a sample service started as a real child process, asking it over HTTP, HTTPS
 * and raw sockets for the answers of a geocoder, a place search, web sites, a map query service, a
 * release catalog and a DNS resolver. One main service is started before the first check and
 * shared, along with the certificate authority it names; checks that need other arguments start a
 * service of their own. Requests go through helpers that block until the answer is in, and several
 * checks feed answers to the program's own parsers and query builders, so both sides are held to
 * the same format.
 */
#include "mail/ContactPages.h"
#include "mail/AddressRules.h"
#include "mail/EmailScanner.h"
#include "mail/ScriptRunner.h"
#include "mail/HiddenEmails.h"
#include "mail/SocialProfiles.h"
#include "net/DnsMessage.h"
#include "settings/ServicesConfig.h"
#include "sources/osm/OsmAnswers.h"
#include "support/ChildProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

namespace {

// Generous waits: the machine may be loaded and the build sanitised. Nothing here is timed.
constexpr int patienceMs = 120000;

// The commas and underscores need no escaping, so the list goes into the search address as it
// stands. The paging check compares whole addresses, which means the service has to echo this text
// unchanged in its next link.
const QString fields = QStringLiteral(
    "id,name,checkins,link,phone,website,single_line_address,location,rating_count,"
    "overall_start_rating");

// The service binary, started on free ports, with the lines it prints at start read back.
class ServiceProcess final
{
public:
    // Returns only once the service has announced its addresses, so a caller may send requests
    // straight away. False means that it did not start, went silent before the expected lines were
    // in, or printed a first or second line of another form; the address members are then not to
    // be relied on.
    bool start(const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(SAMPLE_SERVICE_BINARY));
        endWithParent(m_process);
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted(patienceMs))
            return false;
        // The service prints a line about its sites only when it spreads them over more than one
        // host. With the option absent, indexOf gives -1 and the first half of the test below
        // settles it.
        const qsizetype hosts = arguments.indexOf(QStringLiteral("--site-hosts"));
        const bool sitesLineToo = hosts >= 0 && arguments.value(hosts + 1) != u"1"_qs;
        // The count must match exactly what the arguments make the service print: too high and
        // start() waits out its patience, too low and a later line is read as if it were the last.
        // Without options it is 2, the addresses and the authority; with --write-config 3; with
        // --site-hosts 3 and no written config also 3.
        const int expected = (arguments.contains(QStringLiteral("--write-config")) ? 3 : 2)
            + (sitesLineToo ? 1 : 0);
        QStringList lines;
        // Output may arrive in fragments, so a line is taken only when its newline is there; a
        // half line stays in the buffer until the next wait. The wait is skipped when a whole line
        // is already buffered, since no further output might come to end it.
        while (lines.size() < expected) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(patienceMs))
                return false;
            while (m_process.canReadLine())
                lines.append(QString::fromUtf8(m_process.readLine()).trimmed());
        }
        // Anchored at both ends, so extra text on the line fails the start. The two captures
        // become the base addresses that requests are built on, without a trailing slash.
        const QRegularExpression listening(QStringLiteral(
            "^listening (http://127\\.0\\.0\\.1:\\d+) (https://127\\.0\\.0\\.1:\\d+)$"));
        const auto match = listening.match(lines.at(0));
        if (!match.hasMatch() || !lines.at(1).startsWith(QLatin1String("ca ")))
            return false;
        http = match.captured(1);
        https = match.captured(2);
        // Drops the three characters of the "ca " mark just checked and leaves the path of the
        // certificate file.
        caFile = lines.at(1).mid(3);
        // The config line comes third, behind the addresses and the authority, and its first seven
        // characters are a label before the path. The label is not checked here.
        if (arguments.contains(QStringLiteral("--write-config")))
            configFile = lines.at(2).mid(7);
        // Printed after the config line when both are there, so it is the last line in either case
        // rather than one at a fixed index.
        if (sitesLineToo)
            sitesLine = lines.last();
        return true;
    }

    // Asks the service to end and waits for it, and kills it only when it has not ended within the
    // patience. A service started inside one check therefore ends with that check, including when
    // a failed comparison returns early.
    ~ServiceProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(patienceMs))
            m_process.kill();
    }

    // Hands over what has come in on standard error since the last call and empties the buffer. A
    // check that looks for several lines must therefore add the pieces up, and one that wants only
    // its own requests calls this once beforehand to discard the older ones.
    QByteArray log() { return m_process.readAllStandardError(); }

    QString http;
    QString https;
    QString caFile;
    // Stays empty unless the service was started with --write-config.
    QString configFile;
    // Stays empty unless --site-hosts was given with a number other than 1.
    QString sitesLine;
    // Reads the file again on each call. A service started within a check is asked for its own
    // authority this way, because the short form of get() trusts that of the main service.
    QList<QSslCertificate> ca() const { return QSslCertificate::fromPath(caFile); }

private:
    QProcess m_process;
};

// What is kept of a reply once the reply itself is gone. Headers that the service did not send are
// left as empty byte arrays.
struct Answer
{
    // Stays 0 when no HTTP answer came at all, as after a failed TLS handshake; the error then
    // tells what happened.
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray retryAfter;
    QUrl url; // after redirects
    // Filled by get() only, since the POST checks ask for no ranges.
    QByteArray contentRange;
};

// The query the program sends for a category in an area written "around:R,LAT,LON" or
// "south,west,north,east".
QString queryFor(const QString &category, const QString &area)
{
    // The coordinates stay text all the way, so the query carries the digits exactly as the check
    // wrote them, with no rounding through a double.
    NominatimPlace place;
    int radius = 0;
    if (area.startsWith(u"around:"_qs)) {
        // Seven characters are cut, the length of "around:". From
        // "around:5000,40.7127281,-74.0060152" come the radius 5000, the latitude 40.7127281 and
        // the longitude -74.0060152; the box edges of the place stay unset.
        const QStringList parts = area.mid(7).split(u',');
        radius = parts.at(0).toInt();
        place.lat = parts.at(1);
        place.lon = parts.at(2);
    } else {
        // Without the prefix the radius stays 0 and the four edges are set instead.
        // "-33.9,151.1,-33.8,151.3" gives south -33.9, west 151.1, north -33.8 and east 151.3.
        // Four parts are required, as each is read by index.
        const QStringList parts = area.split(u',');
        place.south = parts.at(0);
        place.west = parts.at(1);
        place.north = parts.at(2);
        place.east = parts.at(3);
    }
    return overpassQuery(category, place, radius);
}

// The point is the one the geocoder check expects for New York, and the radius is in metres. The
// steering check relies on other areas, such as "1,2,3,4", making a different query from this one.
const QString newYorkAround = QStringLiteral("around:5000,40.7127281,-74.0060152");

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first to fill the rows for its namesake. Most checks share the main service and only read from
// it, but its log and its once-only refusals are state that outlives a single request.
class tst_SampleService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void geocodingPublishedLayout();
    void geocodingFirstResultWithoutBounds();
    void geocodingStatuses_data();
    void geocodingStatuses();

    void placePagesFollowCursorsToALastPageWithout();
    void placePagesInTheApiCompactForm();
    void placeSearchRefusals_data();
    void placeSearchRefusals();

    void detailsPagesOnlyOverTrustedTls();
    void siteLinksReachTheirPagesTheWayAHarvesterJoinsThem();
    void siteShowsEveryShapeOfAThoroughSearch();
    void tokenPageLeadsToTheTokenAddress();
    void updateDescriptorHasTheVersionOnLineThree_data();
    void updateDescriptorHasTheVersionOnLineThree();
    void writtenConfigRunsTheProgramAgainstTheService();
    void benchProfileHarvestsThreeInTen();

    void nominatimInThePublishedJsonv2Layout_data();
    void nominatimInThePublishedJsonv2Layout();
    void overpassAnswersTheAreaInThePublishedLayout_data();
    void overpassAnswersTheAreaInThePublishedLayout();
    void overpassReadsHostileCategoriesLiterally_data();
    void overpassReadsHostileCategoriesLiterally();
    void overpassFindsWhatTheQueryAsks_data();
    void overpassFindsWhatTheQueryAsks();
    void overpassSteeringByCategory_data();
    void overpassSteeringByCategory();
    void overpassRefusesQueriesItCannotRead_data();
    void overpassRefusesQueriesItCannotRead();
    void overpassTilesAcrossTheAntimeridianAndThePoles_data();
    void overpassTilesAcrossTheAntimeridianAndThePoles();
    void postBodiesArriveInPartsAndAreBounded();
    void writtenConfigPointsOpenStreetMapAtTheService();
    void overtureReleaseInThePublishedLayout();

    void slowSitePageLeavesOtherAnswersFree();
    void deadSitesTakeTheConnectionAndNeverAnswer();
    void sitesOnSeveralHostsServeOnlyTheirOwn();
    void dnsOverHttpsForItsOwnMailDomains();

private:
    // A fetch trusting the given authorities (those of the main service when none are given).
    Answer get(const QString &url, const QList<QSslCertificate> &ca, const QByteArray &range = {});
    // Trusts the authority of the main service only, so it cannot reach the HTTPS side of a
    // service that a check started itself; those fetches pass their own list.
    Answer get(const QString &url) { return get(url, m_ca); }
    Answer postQuery(const QString &url, const QString &query);
    Answer overpass(const QString &query)
    {
        return postQuery(m_service.http + u"/overpass/api/interpreter"_qs, query);
    }
    QString searchUrl(const QString &token = QStringLiteral("SAMPLETOKEN")) const;
    QList<QJsonObject> firstPagePlaces();

    // Started in initTestCase() and ended when the test object is destroyed. It is declared before
    // the folder that its config is written to, so the folder is removed first and the process
    // ended after it.
    ServiceProcess m_service;
    QTemporaryDir m_config;
    QList<QSslCertificate> m_ca;
};

// A failure here makes Qt Test skip the remaining checks, which all build on the running service
// or on the authority read from its file.
void tst_SampleService::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Later checks count on these values: 250 places make three pages of at most 100, both refused
    // keys have a row in the status table, and the log is searched for requests. The fixed seed
    // goes with the comparisons of repeated answers. The folder given last is where the written
    // config is looked for.
    QVERIFY(m_service.start({ QStringLiteral("--seed"), QStringLiteral("7"),
        QStringLiteral("--size"), QStringLiteral("250"), QStringLiteral("--refuse-keys"),
        QStringLiteral("spent-key,other-spent"), QStringLiteral("--log"),
        QStringLiteral("--write-config"), m_config.path() }));
    m_ca = QSslCertificate::fromPath(m_service.caFile);
    // Exactly one certificate, so trust in the service hangs on this one authority and leaving it
    // out is enough to make a handshake fail.
    QCOMPARE(m_ca.size(), 1);
}

// Blocks in a local event loop until the reply is finished and returns a copy of what the checks
// need. Errors are not treated as failures here; the caller compares status and error itself. An
// empty range sends no Range header, so the service answers with the whole resource.
Answer tst_SampleService::get(
    const QString &url, const QList<QSslCertificate> &ca, const QByteArray &range)
{
    QNetworkRequest request { QUrl(url) };
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // A transfer that stalls is aborted after this time, and an aborted reply also emits
    // finished(), so the loop below cannot wait forever.
    request.setTransferTimeout(patienceMs);
    // Starts from a copy of the default configuration and adds to it, so trust granted for one
    // fetch does not leak into the next. With an empty list only the default authorities remain,
    // and the service's certificate is refused.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ca);
    request.setSslConfiguration(tls);
    // A manager of its own for every fetch: a resumed TLS session would skip the verification
    // that one of the checks is about.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that is already finished has emitted its signal, and a loop started now would never
    // be told to quit.
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.error = reply->error();
    answer.retryAfter = reply->rawHeader("Retry-After");
    answer.url = reply->url();
    answer.contentRange = reply->rawHeader("Content-Range");
    reply->deleteLater();
    return answer;
}

// The POST counterpart of get(). It adds no authority, so it suits the plain HTTP address of a
// service, which is how it is called here.
Answer tst_SampleService::postQuery(const QString &url, const QString &query)
{
    QNetworkRequest request { QUrl(url) };
    request.setTransferTimeout(patienceMs);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    QNetworkAccessManager manager;
    // A query is full of characters with a meaning in a form body, such as "=", "+" and "&".
    // Encoding all but the unreserved ones keeps it a single value: "[out:json]" travels as
    // "%5Bout%3Ajson%5D", the form in which the log check looks for it.
    QNetworkReply *reply = manager.post(request, "data=" + QUrl::toPercentEncoding(query));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.error = reply->error();
    answer.retryAfter = reply->rawHeader("Retry-After");
    answer.url = reply->url();
    reply->deleteLater();
    return answer;
}

// The order of the parameters matters, because the paging check compares this text with the next
// link of the service, character by character. A cursor is appended at the end, and the refusal
// rows put a wrong or an empty token in the middle.
QString tst_SampleService::searchUrl(const QString &token) const
{
    return m_service.https
        + QStringLiteral("/search?limit=100&type=place&center=40.7127753,-74.0059728&q=pizza")
        + QStringLiteral("&access_token=") + token + QStringLiteral("&distance=5000&fields=")
        + fields;
}

// Fetches the page anew on every call and does not look at the status. An error answer has no data
// array and so gives an empty list, which the callers notice when they count what they found or
// look for a suitable site.
QList<QJsonObject> tst_SampleService::firstPagePlaces()
{
    const Answer page = get(searchUrl());
    QList<QJsonObject> places;
    const QJsonArray data = QJsonDocument::fromJson(page.body).object().value(u"data"_qs).toArray();
    for (const QJsonValue &place : data)
        places.append(place.toObject());
    return places;
}

void tst_SampleService::geocodingPublishedLayout()
{
    const Answer answer = get(m_service.https
        + QStringLiteral("/maps/api/geocode/json?sensor=false&address=New%20York")
        + QStringLiteral("&key=K"));
    // Comparing bytes rather than parsed JSON is the point of this check: a reader that searches
    // the text for marks such as "location" depends on blanks, order and line ends that a JSON
    // parser would forgive.
    QCOMPARE(answer.status, 200);
    // The geometry block exactly as the service publishes it: bounds, location, location_type,
    // viewport, three blanks per level, "name" : value.
    const QByteArray geometry = "         \"geometry\" : {\n"
                                "            \"bounds\" : {\n"
                                "               \"northeast\" : {\n"
                                "                  \"lat\" : 40.9175771,\n"
                                "                  \"lng\" : -73.7002721\n"
                                "               },\n"
                                "               \"southwest\" : {\n"
                                "                  \"lat\" : 40.4773991,\n"
                                "                  \"lng\" : -74.2590899\n"
                                "               }\n"
                                "            },\n"
                                "            \"location\" : {\n"
                                "               \"lat\" : 40.7127753,\n"
                                "               \"lng\" : -74.0059728\n"
                                "            },\n"
                                "            \"location_type\" : \"APPROXIMATE\",\n"
                                "            \"viewport\" : {\n";
    QVERIFY2(answer.body.contains(geometry), answer.body.constData());
    QVERIFY(answer.body.startsWith("{\n   \"results\" : [\n"));
    QVERIFY(answer.body.endsWith("   \"status\" : \"OK\"\n}\n"));
    // Every member line of the whole answer keeps the layout.
    const QRegularExpression memberLine(QStringLiteral("^( {3})+\"[a-z_]+\" : \\S"));
    // A member is recognised by the blank between its closing quote and the colon. A line such as
    // three blanks, "status" : "OK" passes; indented by two or four blanks it fails the pattern,
    // and written without the blank before the colon it fails the second test.
    for (const QByteArray &line : answer.body.split('\n')) {
        if (line.contains("\" :"))
            QVERIFY2(memberLine.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        QVERIFY2(!line.contains("\":"), line.constData());
    }
}

// The word "nobounds" in the address makes the first of two results come without its bounds. A
// text reader that takes the first corners it meets would then land in the viewport, so the
// positions of the marks are checked as well as the parsed members.
void tst_SampleService::geocodingFirstResultWithoutBounds()
{
    const Answer answer
        = get(m_service.https + QStringLiteral("/maps/api/geocode/json?sensor=false")
            + QStringLiteral("&address=12%20Main%20St%20nobounds&key=K"));
    const QJsonArray results
        = QJsonDocument::fromJson(answer.body).object().value(u"results"_qs).toArray();
    QCOMPARE(results.size(), 2);
    const QJsonObject first = results.at(0).toObject().value(u"geometry"_qs).toObject();
    const QJsonObject second = results.at(1).toObject().value(u"geometry"_qs).toObject();
    QVERIFY(!first.contains(u"bounds"_qs));
    QVERIFY(second.contains(u"bounds"_qs));
    QVERIFY(first.value(u"location"_qs) != second.value(u"location"_qs));
    // In the text the first corners belong to the first result's viewport, behind its location,
    // and the next location mark after them is the second result's.
    const qsizetype firstLocation = answer.body.indexOf("\"location\" :");
    // The mark for the location ends in its closing quote, so it does not match "location_type".
    // With no bounds in the first result, the first northeast corner can only come after the
    // location; with bounds it would come before it.
    const qsizetype firstNortheast = answer.body.indexOf("\"northeast\" :");
    QVERIFY(firstLocation < firstNortheast);
    const qsizetype nextLocation = answer.body.indexOf("\"location\" :", firstNortheast);
    // The first "bounds" in the text is that of the second result, and its location follows it. A
    // search for the next location from the first corners onward thus does not stop inside the
    // first result.
    QVERIFY(nextLocation > answer.body.indexOf("\"bounds\" :"));
}

// The address column is already percent-encoded and goes into the request as it is. An empty
// formatted address marks the rows where no result may come back.
void tst_SampleService::geocodingStatuses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("formattedAddress");
    QTest::newRow("found") << u"Springfield"_qs << u"K"_qs << u"OK"_qs << u"Springfield"_qs;
    // Each UTF-16 code unit encoded on its own: %FC is one byte, not UTF-8.
    QTest::newRow("code-unit escapes")
        << u"M%FCnchen%20Nord"_qs << u"K"_qs << u"OK"_qs << u"München Nord"_qs;
    QTest::newRow("utf-8 escapes")
        << u"S%C3%A3o%20Paulo"_qs << u"K"_qs << u"OK"_qs << u"São Paulo"_qs;
    QTest::newRow("nothing there")
        << u"nowhere%20at%20all"_qs << u"K"_qs << u"ZERO_RESULTS"_qs << QString();
    QTest::newRow("denied key") << u"Springfield"_qs << u"denied"_qs << u"REQUEST_DENIED"_qs
                                << QString();
    QTest::newRow("no key") << u"Springfield"_qs << QString() << u"REQUEST_DENIED"_qs << QString();
    QTest::newRow("refused key") << u"Springfield"_qs << u"spent-key"_qs << u"OVER_QUERY_LIMIT"_qs
                                 << QString();
    // The key is judged before the address: an address that finds nothing still gives
    // OVER_QUERY_LIMIT with a refused key, not ZERO_RESULTS.
    QTest::newRow("second refused key")
        << u"nowhere"_qs << u"other-spent"_qs << u"OVER_QUERY_LIMIT"_qs << QString();
}

void tst_SampleService::geocodingStatuses()
{
    QFETCH(QString, address);
    QFETCH(QString, key);
    QFETCH(QString, status);
    QFETCH(QString, formattedAddress);
    const Answer answer
        = get(m_service.https + QStringLiteral("/maps/api/geocode/json?sensor=false")
            + QStringLiteral("&address=") + address + QStringLiteral("&key=") + key);
    // The service answers every status with 200; only the text tells them apart.
    QCOMPARE(answer.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
    QCOMPARE(object.value(u"status"_qs).toString(), status);
    const QJsonArray results = object.value(u"results"_qs).toArray();
    // Without results the text must not hold a location mark either, so a reader that searches the
    // raw answer finds no coordinates to pick up.
    if (formattedAddress.isEmpty()) {
        QVERIFY(results.isEmpty());
        QVERIFY(!answer.body.contains("\"location\" :"));
    } else {
        QCOMPARE(
            results.at(0).toObject().value(u"formatted_address"_qs).toString(), formattedAddress);
    }
}

// Walks the pages as a client does, from cursor to cursor, and collects ids and whether the text
// had a cursor. The last page is the one without "after", and it must offer no next link either.
void tst_SampleService::placePagesFollowCursorsToALastPageWithout()
{
    QStringList ids;
    QList<bool> hadCursor;
    QString url = searchUrl();
    // The bound stops a service that hands out cursors without end. Ten entries in hadCursor would
    // then fail the comparison with three below.
    for (int page = 0; page < 10; ++page) {
        const Answer answer = get(url);
        QCOMPARE(answer.status, 200);
        const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
        for (const QJsonValue &place : object.value(u"data"_qs).toArray())
            ids.append(place.toObject().value(u"id"_qs).toString());
        const QJsonObject paging = object.value(u"paging"_qs).toObject();
        const QString after = paging.value(u"cursors"_qs).toObject().value(u"after"_qs).toString();
        // Looked up in the raw text and not in the parsed object, so the result also holds for a
        // reader that searches for the mark itself.
        hadCursor.append(answer.body.contains("\"after\":"));
        if (after.isEmpty()) {
            QVERIFY(!paging.contains(u"next"_qs));
            break;
        }
        // The next address is the request with this page's cursor, and only that one.
        const QString next = paging.value(u"next"_qs).toString();
        QCOMPARE(next, searchUrl() + QStringLiteral("&after=") + after);
        // Built from the first address each time and not from the current one, because appending
        // to the current one would send two cursors, which the service refuses.
        url = searchUrl() + QStringLiteral("&after=") + after;
    }
    // Two full pages and a rest: 250 places at 100 a page end on the third, which is the one
    // without a cursor.
    QCOMPARE(hadCursor, (QList<bool> { true, true, false }));
    // 250 places, some of them again on a later page.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 250);
    // More ids than distinct ones means that some places are repeated, so whoever collects the
    // pages has to drop duplicates by id.
    QVERIFY(ids.size() > 250);
    QCOMPARE(ids.mid(0, 100).size(), 100);

    // The same search gives the same places.
    QCOMPARE(firstPagePlaces().first().value(u"id"_qs).toString(), ids.first());
}

void tst_SampleService::placePagesInTheApiCompactForm()
{
    const Answer answer = get(searchUrl());
    const QByteArray &text = answer.body;
    QVERIFY(text.startsWith("{\"data\":[{\"id\":\""));
    QVERIFY(!text.contains('\n'));
    QVERIFY(!text.contains(": "));
    // Escapes as the API writes them: every slash and every letter beyond ASCII.
    QVERIFY(text.contains("https:\\/\\/127.0.0.1:"));
    QVERIFY(!text.contains("://"));
    QVERIFY(text.contains("\\u00"));
    // Works whether char is signed or not: a byte from 0x80 up is either negative or above the
    // limit, and both fail. Letters beyond ASCII can then be there only as the escapes looked for
    // above.
    QVERIFY(std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7f; }));
    // rating_count closes every place object: a reader that cuts from {"id":" to the first
    // "rating_count" and on to the next "}" gets the whole object.
    qsizetype from = text.indexOf("{\"id\":\"");
    int objects = 0;
    while (from >= 0) {
        const qsizetype next = text.indexOf("{\"id\":\"", from + 1);
        const qsizetype rating = text.indexOf("\"rating_count\":", from);
        QVERIFY(rating > from && (next < 0 || rating < next));
        const qsizetype close = text.indexOf('}', rating);
        QVERIFY(close > rating);
        QCOMPARE(text.at(close + 1) == ',' || text.at(close + 1) == ']', true);
        ++objects;
        from = next;
    }
    QCOMPARE(objects, 100);

    const QList<QJsonObject> places = firstPagePlaces();
    // Counts the places of the page that do not have the member. For the optional members the
    // count must lie strictly between 0 and 100, so that a reader meets both cases on a single
    // page.
    const auto lacking = [&places](const QString &member) {
        return std::count_if(places.begin(), places.end(),
            [&member](const QJsonObject &p) { return !p.contains(member); });
    };
    for (const QString &member : { u"name"_qs, u"phone"_qs, u"website"_qs, u"link"_qs })
        QVERIFY2(lacking(member) > 0 && lacking(member) < 100, qPrintable(member));
    QCOMPARE(lacking(u"rating_count"_qs), 0);
    bool schemeless = false;
    bool twoAddresses = false;
    for (const QJsonObject &p : places) {
        const QString website = p.value(u"website"_qs).toString();
        // An address without a scheme, one field holding two addresses divided by a blank, and an
        // absent website are the awkward forms a reader of this field must handle.
        schemeless = schemeless || (!website.isEmpty() && !website.startsWith(u"http"_qs));
        twoAddresses = twoAddresses || website.contains(QLatin1Char(' '));
        const QString link = p.value(u"link"_qs).toString();
        if (!link.isEmpty())
            QVERIFY2(link.contains(m_service.https.mid(m_service.https.lastIndexOf(u':'))),
                qPrintable(link));
    }
    QVERIFY(schemeless);
    QVERIFY(twoAddresses);
}

// The rows are filled after initTestCase() has run, so the addresses already carry the port of the
// running service.
void tst_SampleService::placeSearchRefusals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("empty token") << searchUrl(QString()) << QByteArray("access token is required");
    QTest::newRow("wrong token") << searchUrl(u"OTHER"_qs) << QByteArray("Invalid OAuth");
    QTest::newRow("empty centre") << QString(m_service.https
        + u"/search?limit=100&type=place&center=,&q=pizza"
          u"&access_token=SAMPLETOKEN&fields="_qs
        + fields) << QByteArray("center");
    // This is what a client would send if it appended the new cursor to the address of the current
    // page instead of to the first one.
    QTest::newRow("two cursors") << QString(searchUrl() + u"&after=YXwxMDB8MQ&after=YXwyMDB8MQ"_qs)
                                 << QByteArray("more than once");
    QTest::newRow("foreign cursor")
        << QString(searchUrl() + u"&after=bogus"_qs) << QByteArray("Invalid cursor");
}

void tst_SampleService::placeSearchRefusals()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, message);
    const Answer answer = get(url);
    QCOMPARE(answer.status, 400);
    QVERIFY2(answer.body.contains(message), answer.body.constData());
    QVERIFY(answer.body.startsWith("{\"error\":{"));
    // A refusal must hold neither the start of a place object nor a cursor, or a text reader could
    // take it for a page and go on.
    QVERIFY(!answer.body.contains("{\"id\":\""));
    QVERIFY(!answer.body.contains("\"after\":"));
}

// Opens the details page of every linked place on the first page and sorts it by how its mail
// address is written. Each kind must turn up at least once, as must links that were written with
// http:.
void tst_SampleService::detailsPagesOnlyOverTrustedTls()
{
    int plain = 0, encoded = 0, none = 0, httpLinks = 0;
    for (const QJsonObject &p : firstPagePlaces()) {
        QString link = p.value(u"link"_qs).toString();
        if (link.isEmpty())
            continue;
        httpLinks += link.startsWith(u"http:"_qs) ? 1 : 0;
        // Leaves links that are already https: alone, since "http:" does not occur in them. The
        // others keep their port, which is the TLS one, and so become reachable.
        link.replace(u"http:"_qs, u"https:"_qs);
        const Answer answer = get(link + u"?sk=info"_qs);
        QCOMPARE(answer.status, 200);
        const bool withEncoded = answer.body.contains("&#064;");
        // A page with the encoded sign counts as encoded even if a literal one is there too, so
        // each page falls into exactly one of the three groups.
        const bool withPlain = answer.body.contains("@");
        encoded += withEncoded ? 1 : 0;
        plain += withPlain && !withEncoded ? 1 : 0;
        none += !withPlain && !withEncoded ? 1 : 0;
    }
    QVERIFY(plain > 0);
    QVERIFY(encoded > 0);
    QVERIFY(none > 0);
    QVERIFY(httpLinks > 0);

    // Not trusted without the service's authority, and not spoken over plain HTTP.
    const QString someLink
        = m_service.https + u"/details/"_qs + firstPagePlaces().first().value(u"id"_qs).toString();
    // An empty list leaves only the default authorities, and the fresh manager inside get() makes
    // sure that a full handshake takes place, so the failure is one of trust.
    QCOMPARE(get(someLink, {}).error, QNetworkReply::SslHandshakeFailedError);
    // Keeps the TLS port and changes only the scheme. Any error will do, as the way a TLS port
    // turns plain HTTP away is not fixed.
    QCOMPARE_NE(
        get(QString(someLink).replace(u"https:"_qs, u"http:"_qs)).error, QNetworkReply::NoError);
}

// Joins links by plain text, not by the rules for relative addresses, and expects every result to
// be served. That obliges the service to answer paths with a doubled slash.
void tst_SampleService::siteLinksReachTheirPagesTheWayAHarvesterJoinsThem()
{
    QString website;
    for (const QJsonObject &p : firstPagePlaces()) {
        const QString candidate = p.value(u"website"_qs).toString();
        if (candidate.endsWith(u"/"_qs)) { // the form that makes a harvester write "//"
            website = candidate;
            break;
        }
    }
    QVERIFY(!website.isEmpty());
    const Answer home = get(website);
    QCOMPARE(home.status, 200);
    // One home page has to show the different ways links are written: either quote, upper case
    // names, absolute addresses of both schemes, the same path in other letters, a mail link and
    // text around them.
    for (const QByteArray &form : { QByteArray("href=\"/contact-us\""),
             QByteArray("HREF='about.html'"), QByteArray("href=\"http://127.0.0.1:"),
             QByteArray("href='https://127.0.0.1:"), QByteArray("href=\"/CONTACT-US\""),
             QByteArray("href=\"mailto:"), QByteArray(">Recall notice<"), QByteArray("<span>") })
        QVERIFY2(home.body.contains(form), form.constData());

    // Every link, joined to the website as given (leading slash dropped, "/" between), is there.
    const QRegularExpression href(
        QStringLiteral("href=([\"'])([^\"']*)\\1"), QRegularExpression::CaseInsensitiveOption);
    QStringList emails;
    for (const auto &match : href.globalMatch(QString::fromUtf8(home.body))) {
        QString address = match.captured(2);
        // Mail and phone links are never fetched, nor are links to other hosts (profiles, a
        // directory) that no keyword of the plain search names.
        if (address.startsWith(u"mailto:"_qs) || address.startsWith(u"tel:"_qs)
            || (address.contains(u"://"_qs) && !address.contains(u"://127.0.0.1:"_qs)))
            continue;
        if (address.startsWith(u"/"_qs))
            address.remove(0, 1);
        if (!address.contains(u"http://"_qs) && !address.contains(u"https://"_qs))
            address = website + u"/"_qs + address;
        const Answer page = get(address);
        QVERIFY2(page.status == 200, qPrintable(address));
        static const QRegularExpression email(QStringLiteral("[\\w.-]+@[\\w-]+(\\.[\\w-]+)+"));
        for (const auto &found : email.globalMatch(QString::fromUtf8(page.body)))
            emails.append(found.captured());
    }
    // Addresses on the contact pages, one of them in two letter cases.
    QVERIFY(emails.size() >= 4);
    // Looks for an address with capitals whose lower case form is in the list as well. Somebody
    // comparing addresses by exact text would keep both.
    QVERIFY(std::any_of(emails.begin(), emails.end(),
        [&emails](const QString &a) { return a != a.toLower() && emails.contains(a.toLower()); }));
}

// The pages a thorough search reads on a full site, read by the scanners themselves: every hidden
// address found, none of the junk, only the site's own pages chosen, and its profiles and phone.
void tst_SampleService::siteShowsEveryShapeOfAThoroughSearch()
{
    QString website;
    for (const QJsonObject &p : firstPagePlaces()) {
        const QString candidate = p.value(u"website"_qs).toString();
        // The address must be usable as it stands: a scheme in front, no second address behind a
        // blank, and no slash at the end, because the page names are joined to it with a slash of
        // their own.
        if (candidate.startsWith(u"http://"_qs) && !candidate.contains(u' ')
            && !candidate.endsWith(u'/')) {
            website = candidate;
            break;
        }
    }
    QVERIFY(!website.isEmpty());
    const Answer home = get(website);
    QCOMPARE(home.status, 200);
    // The redirect matters for relative links: resolved against ".../site" they would replace the
    // last segment, while against ".../site/" they stay inside the folder. That is why home.url,
    // not the address asked for, is handed to the chooser below.
    QCOMPARE(home.url.toString(), website + u"/"_qs); // redirected into the site's folder

    const QStringList keywords = thoroughContactKeywords();
    const QStringList pages
        = chooseContactPages(QString::fromUtf8(home.body), home.url, keywords, keywords);
    QVERIFY(pages.contains(website + u"/kontakt"_qs));
    QVERIFY(pages.contains(website + u"/impressum"_qs));
    // The chooser must keep to a limit even though the keywords of the thorough search match many
    // links.
    QVERIFY(pages.size() <= 12);
    for (const QString &page : pages)
        QVERIFY2(QUrl(page).host() == u"127.0.0.1"_qs, qPrintable(page));

    SocialProfiles profiles;
    addProfileLinks(profiles, QString::fromUtf8(home.body));
    QString phone = firstPhoneLink(QString::fromUtf8(home.body));
    QStringList emails;
    for (const QString &name : { u"kontakt"_qs, u"impressum"_qs }) {
        const Answer page = get(website + u"/"_qs + name);
        QCOMPARE(page.status, 200);
        const QString text = QString::fromUtf8(page.body);
        // Both scanners add to the same list, the plain one first. The comparison below is exact,
        // so an address that was added twice would fail it just as a wrong one would.
        ExtractEmailsFromPage(emails, text);
        ExtractHiddenEmailsFromPage(emails, text);
        addProfileLinks(profiles, text);
    }
    // The first address sets the domain that the others must share. If nothing was found the
    // domain is empty, the loop does nothing and the comparison of the names fails.
    const QString domain = emails.isEmpty() ? QString() : emails.first().section(u'@', 1);
    QStringList local;
    for (const QString &address : emails) {
        QCOMPARE(address.section(u'@', 1), domain); // no junk, nothing from elsewhere
        local.append(address.section(u'@', 0, 0));
    }
    // The order of finding depends on the page and on the scanner, so it is taken out before
    // comparing.
    local.sort();
    QCOMPARE(local,
        (QStringList { u"buchhaltung"_qs, u"buero"_qs, u"datenschutz"_qs, u"geschaeftsfuehrung"_qs,
            u"jobs"_qs, u"presse"_qs, u"vertrieb"_qs }));
    for (const QString &profile : profiles)
        QVERIFY(profile.startsWith(u"https://"_qs) && !profile.endsWith(u'/'));
    // A share button also links to the network but names no profile, and must not have been taken
    // for one.
    QVERIFY(!profiles[size_t(SocialNetwork::Facebook)].contains(u"sharer"_qs));
    QVERIFY(phone.startsWith(u"+1 555-"_qs));

    // The form page: TYPO3's link and Joomla's cloak are read from the source, the written
    // address needs the page's scripts, and the form's samples are never listed.
    QVERIFY(pages.contains(website + u"/anfrage"_qs));
    const Answer form = get(website + u"/anfrage"_qs);
    QCOMPARE(form.status, 200);
    QStringList formEmails;
    ExtractContactEmailsFromPage(formEmails, QString::fromUtf8(form.body));
    // The order counts here, and so does the length: a sample address picked up from the form
    // would make the list longer. The domain is the one found on the contact pages before.
    QCOMPARE(formEmails, (QStringList { u"anfragen@"_qs + domain, u"verwaltung@"_qs + domain }));
    // The page has an address that only its scripts write, so the scanner has to say that running
    // them may bring more text.
    QVERIFY(mayWriteText(QString::fromUtf8(form.body)));
}

// The token can be reached in two ways, by the timed refresh and by an ordinary link, and both
// must carry the same address, which has to answer too.
void tst_SampleService::tokenPageLeadsToTheTokenAddress()
{
    const Answer page = get(m_service.http + u"/token"_qs);
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains(
        "<meta http-equiv=\"refresh\" content=\"1;url=/done?accesstoken=SAMPLETOKEN\">"));
    QVERIFY(page.body.contains("href=\"/done?accesstoken=SAMPLETOKEN\""));
    QCOMPARE(get(m_service.http + u"/done?accesstoken=SAMPLETOKEN"_qs).status, 200);
}

void tst_SampleService::updateDescriptorHasTheVersionOnLineThree_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("default") << QStringList() << QByteArray("Version=2.22");
    QTest::newRow("offered") << QStringList { u"--offer-version"_qs, u"2.30"_qs }
                             << QByteArray("Version=2.30");
}

// Starts a service for each row, as the offered version is fixed by the arguments at start.
void tst_SampleService::updateDescriptorHasTheVersionOnLineThree()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, line);
    ServiceProcess service;
    QVERIFY(service.start(arguments));
    const Answer answer = get(service.http + u"/updates/mainappupdate.inf"_qs);
    QCOMPARE(answer.status, 200);
    // Index 2 is the third line. value() gives an empty array when the text is shorter, so the
    // comparison fails instead of the access, and trimming removes a carriage return left by the
    // split.
    QCOMPARE(answer.body.split('\n').value(2).trimmed(), line);
}

// Reads the written file through the program's own reader, so a renamed key or a changed folder on
// either side shows up here.
void tst_SampleService::writtenConfigRunsTheProgramAgainstTheService()
{
    const QString folder = m_config.path() + u"/Velmora/Quorvex"_qs;
    QCOMPARE(m_service.configFile, folder + u"/services.ini"_qs);
    // The reader takes the folder and not the file, hence the check of the file's full path just
    // before.
    const ServicesConfig config = readServicesConfig(folder);
    QCOMPARE(config.geocodingUrl, m_service.https + u"/maps/api/geocode/json"_qs);
    QCOMPARE(config.graphUrl, m_service.https + u"/search"_qs);
    QCOMPARE(config.tokenPage, m_service.http + u"/token"_qs);
    QCOMPARE(config.updateFolder, m_service.http + u"/updates/"_qs);
    for (const QString &page : { config.tutorial, config.affiliates, config.protectIp })
        QCOMPARE(get(page).status, 200);
    QCOMPARE(config.geocodingKeys.size(), 2);
    QCOMPARE(config.geocodingKeys.first().size(), 39);
    // The authority named in the config must be the one printed at start, or the program would
    // refuse the service's HTTPS answers.
    QCOMPARE(QSslCertificate::fromPath(config.caFile), m_ca);
    QVERIFY(QFile::exists(folder + u"/settings.dat"_qs));

    // The addresses the program builds from it are answered.
    const Answer geocoding = get(config.geocodingUrl + u"?sensor=false&address=Austin&key="_qs
        + config.geocodingKeys.first());
    QVERIFY(geocoding.body.contains("\"status\" : \"OK\""));
    QCOMPARE(get(config.updateFolder + u"mainappupdate.inf"_qs).status, 200);
    QVERIFY(m_service.log().contains(" 200 "));
}

// Pages through 1000 places but opens only the 100 of the first page. A place counts as harvested
// when its details page shows no address and its site has to be visited instead; 30 of the 100
// must be of that kind.
void tst_SampleService::benchProfileHarvestsThreeInTen()
{
    ServiceProcess service;
    QVERIFY(service.start({ u"--profile"_qs, u"bench"_qs, u"--size"_qs, u"1000"_qs }));
    const QString first = service.https
        + u"/search?limit=100&type=place&center=1.5,2.5&q=cafe&access_token=SAMPLETOKEN&fields="_qs
        + fields;
    // This service has its own authority, so every fetch here passes it explicitly.
    const QList<QSslCertificate> ca = service.ca();
    QString url = first;
    int pages = 0;
    int harvested = 0;
    while (!url.isEmpty()) {
        const QJsonObject object = QJsonDocument::fromJson(get(url, ca).body).object();
        const QJsonArray data = object.value(u"data"_qs).toArray();
        // Every page must be full, so 1000 places make exactly ten. It also ends the loop with a
        // failure if an answer is not a page, since such an answer has no data.
        QCOMPARE(data.size(), 100);
        if (++pages == 1) {
            for (const QJsonValue &value : data) {
                const QJsonObject p = value.toObject();
                QVERIFY(p.contains(u"website"_qs) && p.contains(u"name"_qs));
                const Answer details
                    = get(p.value(u"link"_qs).toString().replace(u"http:"_qs, u"https:"_qs), ca);
                QCOMPARE(details.status, 200);
                if (details.body.contains('@'))
                    continue;
                ++harvested;
                const Answer home = get(p.value(u"website"_qs).toString(), ca);
                // Five occurrences of href= in all: one is taken off for the style sheet, and four
                // links remain.
                QCOMPARE(home.body.count("href=") - 1, 4); // the style sheet and four links
                QCOMPARE(
                    get(p.value(u"website"_qs).toString() + u"/contact-us"_qs, ca).status, 200);
                QCOMPARE(
                    get(p.value(u"website"_qs).toString() + u"/about.html"_qs, ca).status, 200);
            }
        }
        const QString after = object.value(u"paging"_qs)
                                  .toObject()
                                  .value(u"cursors"_qs)
                                  .toObject()
                                  .value(u"after"_qs)
                                  .toString();
        // An empty address ends the loop. Otherwise the cursor goes behind the first address, so
        // only one is ever sent.
        url = after.isEmpty() ? QString() : first + u"&after="_qs + after;
    }
    QCOMPARE(pages, 10);
    QCOMPARE(harvested, 30);
}

// An empty latitude means that the row has no fixed figure to compare. The second row checks that
// "+" is read as a blank and that the escapes are decoded as UTF-8.
void tst_SampleService::nominatimInThePublishedJsonv2Layout_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("results");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lat");
    QTest::newRow("published figures")
        << u"New%20York"_qs << 1 << u"New York"_qs << u"40.7127281"_qs;
    QTest::newRow("form blanks, UTF-8")
        << u"M%C3%BCnchen+Nord"_qs << 1 << u"München Nord"_qs << QString();
    QTest::newRow("nothing there") << u"Nowhere+at+all"_qs << 0 << QString() << QString();
}

void tst_SampleService::nominatimInThePublishedJsonv2Layout()
{
    QFETCH(QString, query);
    QFETCH(int, results);
    QFETCH(QString, name);
    QFETCH(QString, lat);
    const QString url = m_service.http + u"/nominatim/search?q="_qs + query
        + u"&format=jsonv2&limit=1&addressdetails=1&accept-language=en"_qs;
    const Answer answer = get(url);
    QCOMPARE(answer.status, 200);
    // The same question must give the same bytes, so that a run can be repeated and compared.
    QCOMPARE(get(url).body, answer.body);
    QJsonParseError error;
    const QJsonArray array = QJsonDocument::fromJson(answer.body, &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(array.size(), results);
    if (results == 0) {
        // Nothing found is an ordinary answer, an empty array with status 200. The remaining
        // checks need a result and are left out for that row.
        QCOMPARE(answer.body, QByteArray("[]"));
        return;
    }

    // Compact, the members in the geocoder's order.
    QVERIFY(!answer.body.contains('\n') && !answer.body.contains("\": "));
    // Every name must be found further on than the one before. One that is absent gives -1 and
    // fails even in the first round, as -1 is not greater than -1. The opening quote in the search
    // keeps "type" from matching inside "osm_type" or "addresstype".
    qsizetype at = -1;
    for (const char *name : { "place_id", "licence", "osm_type", "osm_id", "lat", "lon", "category",
             "type", "place_rank", "importance", "addresstype", "name", "display_name", "address",
             "boundingbox" }) {
        const qsizetype next = answer.body.indexOf('"' + QByteArray(name) + "\":");
        QVERIFY2(next > at, name);
        at = next;
    }
    const QJsonObject found = array.first().toObject();
    QCOMPARE(found.value(u"licence"_qs).toString(),
        u"Data © OpenStreetMap contributors, ODbL 1.0. https://osm.org/copyright"_qs);
    QVERIFY(found.value(u"place_id"_qs).isDouble() && found.value(u"osm_id"_qs).isDouble());
    QCOMPARE(found.value(u"name"_qs).toString(), name);
    // Numbers that are ids are JSON numbers, but coordinates come as strings, so a reader that
    // asks for a double directly would get its default value.
    QVERIFY(found.value(u"lat"_qs).isString() && found.value(u"lon"_qs).isString());
    if (!lat.isEmpty())
        QCOMPARE(found.value(u"lat"_qs).toString(), lat);
    const QJsonArray box = found.value(u"boundingbox"_qs).toArray();
    QCOMPARE(box.size(), 4);
    double edges[4];
    for (int i = 0; i < 4; ++i) {
        QVERIFY(box.at(i).isString());
        bool ok = false;
        edges[i] = box.at(i).toString().toDouble(&ok);
        QVERIFY(ok);
    }
    const double pointLat = found.value(u"lat"_qs).toString().toDouble();
    const double pointLon = found.value(u"lon"_qs).toString().toDouble();
    // The edges come south, north, west, east, unlike the south, west, north, east of the query
    // service. Requiring the point to lie strictly between them would expose a mix-up of the two
    // orders.
    QVERIFY(edges[0] < pointLat && pointLat < edges[1]); // [south, north, west, east]
    QVERIFY(edges[2] < pointLon && pointLon < edges[3]);
    const QJsonObject address = found.value(u"address"_qs).toObject();
    QVERIFY(!address.value(u"country"_qs).toString().isEmpty());
    QCOMPARE(address.value(u"country_code"_qs).toString().size(), 2);
}

void tst_SampleService::overpassAnswersTheAreaInThePublishedLayout_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QList<double>>("bounds"); // south, west, north, east the places stay in
    // Five kilometres is 0.045 degrees of latitude and 0.06 of longitude here; the places mapped
    // with fewer decimals may stand a little further out.
    QTest::newRow("around") << newYorkAround << QList<double> { 40.66, -74.07, 40.765, -73.94 };
    // The box is widened by 0.005 degrees on each side for coordinates with fewer decimals: south
    // -33.9 becomes -33.905 and east 151.3 becomes 151.305.
    QTest::newRow("bounding box") << u"-33.9,151.1,-33.8,151.3"_qs
                                  << QList<double> { -33.905, 151.095, -33.795, 151.305 };
}

// Checks first the text, then each element, and counts along the way which tags occur. The counts
// at the end make sure that the sample has variety: no kind may be absent and none may be on every
// element.
void tst_SampleService::overpassAnswersTheAreaInThePublishedLayout()
{
    QFETCH(QString, area);
    QFETCH(QList<double>, bounds);
    const QString query = queryFor(u"pizza"_qs, area);
    const Answer answer = overpass(query);
    QCOMPARE(answer.status, 200);
    // The query has no random part, so asking again must bring back the same bytes.
    QCOMPARE(overpass(query).body, answer.body);
    QVERIFY(answer.body.startsWith("{\n  \"version\": 0.6,\n  \"generator\": \"Overpass API "));
    // Coordinates at seven places, so some end in zeros.
    QVERIFY(QRegularExpression(QStringLiteral("\"lat\": -?\\d+\\.\\d{5}00,"))
                .match(QString::fromUtf8(answer.body))
                .hasMatch());
    const QJsonObject object = QJsonDocument::fromJson(answer.body).object();
    QCOMPARE(object.value(u"osm3s"_qs).toObject().value(u"copyright"_qs).toString(),
        u"The data included in this document is from www.openstreetmap.org. The data is made "
        "available under ODbL."_qs);
    QVERIFY(!object.contains(u"remark"_qs));
    const QJsonArray elements = object.value(u"elements"_qs).toArray();
    // Of the catalogue's 250 places there, the named pizza places; not the others.
    QVERIFY2(elements.size() > 150 && elements.size() < 250,
        QByteArray::number(elements.size()).constData());

    QMap<QString, int> counts;
    const QStringList typeOrder { u"node"_qs, u"way"_qs, u"relation"_qs };
    int lastType = 0;
    double lastId = 0;
    QString onlySite;
    for (const QJsonValue &value : elements) {
        const QJsonObject e = value.toObject();
        const int type = typeOrder.indexOf(e.value(u"type"_qs).toString());
        // An unknown type has index -1 and fails, because lastType begins at 0. Within one type
        // the ids must rise strictly, which also rules out the same element twice; with a new type
        // they may start low again.
        QVERIFY(type >= lastType); // nodes, ways, relations, each in id order
        const double id = e.value(u"id"_qs).toDouble();
        QVERIFY(type > lastType || id > lastId);
        lastType = type;
        lastId = id;
        // Nodes have their own coordinates, while ways and relations carry a centre. The two
        // comparisons that follow insist on exactly one of the forms for each element.
        const QJsonObject point = type == 0 ? e : e.value(u"center"_qs).toObject();
        QCOMPARE(e.contains(u"center"_qs), type > 0);
        QCOMPARE(e.contains(u"lat"_qs), type == 0);
        // The default of -999 lies outside every bound, so an element without a coordinate fails
        // the range check instead of passing as 0.
        const double lat = point.value(u"lat"_qs).toDouble(-999);
        const double lon = point.value(u"lon"_qs).toDouble(-999);
        QVERIFY2(lat >= bounds[0] && lat <= bounds[2] && lon >= bounds[1] && lon <= bounds[3],
            qPrintable(QString::number(lat) + u","_qs + QString::number(lon)));

        const QJsonObject tags = e.value(u"tags"_qs).toObject();
        QVERIFY(!tags.value(u"name"_qs).toString().isEmpty());
        QVERIFY2(tags.value(u"cuisine"_qs).toString() == u"pizza"_qs
                || tags.value(u"name"_qs).toString().contains(u"pizza"_qs, Qt::CaseInsensitive),
            QJsonDocument(tags).toJson().constData());
        // Types, tag keys and the note of a place with only a site share one map, so that a single
        // loop at the end can check them all.
        counts[typeOrder.at(type)]++;
        for (const QString &key : tags.keys())
            counts[key]++;
        const bool mail = tags.contains(u"email"_qs) || tags.contains(u"contact:email"_qs);
        // Takes the first that is there of website, contact:website and url, as each call falls
        // back on the next. Only places without either mail tag are noted, and the last of them is
        // visited below.
        const QString site
            = tags.value(u"website"_qs)
                  .toString(
                      tags.value(u"contact:website"_qs).toString(tags.value(u"url"_qs).toString()));
        if (!mail && !site.isEmpty()) {
            counts[u"only a site"_qs]++;
            onlySite = site;
        }
    }
    for (const QString &kind : { u"node"_qs, u"way"_qs, u"relation"_qs, u"only a site"_qs,
             u"email"_qs, u"contact:email"_qs, u"website"_qs, u"contact:website"_qs, u"url"_qs,
             u"phone"_qs, u"contact:phone"_qs, u"addr:housenumber"_qs, u"addr:street"_qs,
             u"addr:place"_qs, u"addr:full"_qs, u"addr:state"_qs, u"addr:province"_qs,
             u"addr:postcode"_qs, u"addr:country"_qs })
        QVERIFY2(counts.value(kind) > 0 && counts.value(kind) < elements.size(), qPrintable(kind));

    // A place known only by its site is harvested there.
    const Answer contact = get(onlySite + u"/contact-us"_qs);
    QCOMPARE(contact.status, 200);
    QVERIFY(contact.body.contains('@'));
}

// These categories hold characters that end strings, filters or statements in the query language,
// or have a meaning in a regular expression. The sixth would close the filter and add statements
// of its own if a quote went in unescaped.
void tst_SampleService::overpassReadsHostileCategoriesLiterally_data()
{
    QTest::addColumn<QString>("category");
    for (const QString &text : { u"\""_qs, u"\\"_qs, u"]"_qs, u";"_qs, u".*"_qs,
             u"pizza\"];node(1);out;("_qs, u"caf\u00e9 [50%] (1,2,3,4) {x}"_qs })
        QTest::newRow(qPrintable(text)) << text;
}

void tst_SampleService::overpassReadsHostileCategoriesLiterally()
{
    QFETCH(QString, category);
    const Answer answer = overpass(queryFor(category, newYorkAround));
    QCOMPARE(answer.status, 200);
    // An unknown category is tagged on the places as it was read back.
    const QJsonArray elements
        = QJsonDocument::fromJson(answer.body).object().value(u"elements"_qs).toArray();
    // Were the text to take effect as query syntax, the answer would be an error or a different
    // set of places, not the usual number.
    QVERIFY(elements.size() > 150);
    int tagged = 0;
    for (const QJsonValue &e : elements) {
        const QJsonObject tags = e.toObject().value(u"tags"_qs).toObject();
        for (const QString &key :
            { u"craft"_qs, u"office"_qs, u"shop"_qs, u"healthcare"_qs, u"leisure"_qs })
            tagged += tags.value(key).toString() == category ? 1 : 0;
    }
    // The category travels through the query builder and the service's reader and comes back as a
    // tag value. One match per place on average is required, over the five keys it may be stored
    // under, so a character lost or doubled on the way shows at once.
    QCOMPARE(tagged, elements.size());
}

void tst_SampleService::overpassFindsWhatTheQueryAsks_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("key"); // every element found has this tag...
    QTest::addColumn<QString>("value"); // ...with this value, or a name that the pattern matches
    QTest::addColumn<QString>("namePattern");
    QTest::newRow("pizza") << queryFor(u"pizza"_qs, newYorkAround) << u"cuisine"_qs << u"pizza"_qs
                           << u"pizza"_qs;
    // The tag is written with an underscore and names may have a blank, so the pattern allows
    // both. The row below does the same for plural and singular: "Dentists" has to find the tag
    // value "dentist".
    QTest::newRow("car repair") << queryFor(u"car repair"_qs, newYorkAround) << u"shop"_qs
                                << u"car_repair"_qs << u"car[ _]repair"_qs;
    QTest::newRow("dentists") << queryFor(u"Dentists"_qs, u"-33.9,151.1,-33.8,151.3"_qs)
                              << u"amenity"_qs << u"dentist"_qs << u"dentists?"_qs;
    // A query written by hand: a comparison, a type and a set of its own.
    QTest::newRow("by hand") << u"[out:json];way(around:5000,40.7127281,-74.0060152)->.a;"
                                "way.a[\"shop\"=\"bakery\"];out;"_qs
                             << u"shop"_qs << u"bakery"_qs << QString();
}

// The service runs the query it is given over the places it made for the area: only what the
// filters match comes back, so a category finds its own kind of place and no other.
void tst_SampleService::overpassFindsWhatTheQueryAsks()
{
    QFETCH(QString, query);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, namePattern);
    const Answer answer = overpass(query);
    QCOMPARE(answer.status, 200);
    const QJsonArray elements
        = QJsonDocument::fromJson(answer.body).object().value(u"elements"_qs).toArray();
    QVERIFY(elements.size() > 10);
    const QRegularExpression name(namePattern, QRegularExpression::CaseInsensitiveOption);
    for (const QJsonValue &e : elements) {
        const QJsonObject tags = e.toObject().value(u"tags"_qs).toObject();
        // The test for an empty pattern is needed because an empty regular expression matches
        // every name, and the row written by hand would then accept anything.
        QVERIFY2(tags.value(key).toString() == value
                || (!namePattern.isEmpty()
                    && name.match(tags.value(u"name"_qs).toString()).hasMatch()),
            QJsonDocument(tags).toJson().constData());
        if (namePattern.isEmpty())
            QCOMPARE(e.toObject().value(u"type"_qs).toString(), u"way"_qs);
    }
}

// A word in the category, in any letter case, decides how the service behaves. The first two rows
// are refused once, while the third succeeds at once but carries a remark.
void tst_SampleService::overpassSteeringByCategory_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<bool>("remark");
    QTest::newRow("busy") << u"busy pizza"_qs << 429 << QByteArray("1") << false;
    QTest::newRow("gateway") << u"Gateway Bakery"_qs << 504 << QByteArray() << false;
    QTest::newRow("slow") << u"slow food"_qs << 200 << QByteArray() << true;
}

// The order of the requests is the check: the first one uses up the refusal for its query, and
// only then can the same query succeed. Sending it beforehand for another purpose would change the
// result.
void tst_SampleService::overpassSteeringByCategory()
{
    QFETCH(QString, category);
    QFETCH(int, firstStatus);
    QFETCH(QByteArray, retryAfter);
    QFETCH(bool, remark);
    const QString query = queryFor(category, newYorkAround);
    const Answer first = overpass(query);
    QCOMPARE(first.status, firstStatus);
    QCOMPARE(first.retryAfter, retryAfter);
    // Once only, and only that query: the same category elsewhere is a query of its own.
    if (firstStatus != 200) {
        QVERIFY(first.body.contains("<strong style=\"color:#FF0000\">Error</strong>"));
        // Had the refusal been counted by category, this second area would be answered with 200.
        // It is refused on its own account, which shows that the whole query is the key.
        QCOMPARE(overpass(queryFor(category, u"1,2,3,4"_qs)).status, firstStatus);
    }
    const Answer again = overpass(query);
    QCOMPARE(again.status, 200);
    const QJsonObject object = QJsonDocument::fromJson(again.body).object();
    QVERIFY(object.value(u"elements"_qs).toArray().size() > 150);
    // A timeout is reported inside an answer with status 200 and a list of elements, so a client
    // that looks at the status alone would take it for complete.
    QCOMPARE(object.value(u"remark"_qs).toString(),
        remark ? u"runtime error: Query timed out in \"query\" at line 1 after 2 seconds."_qs
               : QString());
}

// Places near the antimeridian lie on both sides of it, and near a pole on its far side too, as
// real places do (never past ±180 or ±90); the program's tiles of the area, two boxes where a
// tile crosses the antimeridian, find exactly the places of the whole circle.
void tst_SampleService::overpassTilesAcrossTheAntimeridianAndThePoles_data()
{
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<int>("radius");
    // 300 km are about 2.7 degrees of latitude, and at 18 degrees south about 2.84 of longitude.
    // The circle thus reaches from 178.44 to about 181.3 east, which has to be written as about
    // -178.7.
    QTest::newRow("Suva, 300 km") << u"-18.14"_qs << u"178.44"_qs << 300000;
    // The centre is 0.2 degrees from the pole, about 22 km, so a circle of 30 km reaches over it
    // to places whose longitude is on the opposite side.
    QTest::newRow("89.8 N, 30 km") << u"89.8"_qs << u"0"_qs << 30000;
}

void tst_SampleService::overpassTilesAcrossTheAntimeridianAndThePoles()
{
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(int, radius);
    NominatimPlace centre;
    centre.lat = lat;
    centre.lon = lon;
    const bool pole = qAbs(lat.toDouble()) > 80;
    // Adds the ids of an answer to a set and, if asked, counts the places beyond the line. A check
    // that fails in here returns only from the lambda; the failure is recorded, but the code after
    // the call goes on.
    const auto found = [this, pole](const QString &query, QSet<qint64> *ids, int *beyond) {
        const Answer answer = overpass(query);
        QVERIFY2(answer.status == 200, answer.body.constData());
        for (const QJsonValue &value :
            QJsonDocument::fromJson(answer.body).object().value(u"elements"_qs).toArray()) {
            const QJsonObject e = value.toObject();
            const QJsonObject at = e.contains(u"lat"_qs) ? e : e.value(u"center"_qs).toObject();
            const double elementLat = at.value(u"lat"_qs).toDouble();
            const double elementLon = at.value(u"lon"_qs).toDouble();
            QVERIFY(qAbs(elementLat) <= 90 && qAbs(elementLon) <= 180);
            // East of the antimeridian for Suva; past the pole, on its far side, for the other.
            if (beyond && (pole ? qAbs(elementLon) > 90 : elementLon < 0))
                ++*beyond;
            // A place on the common edge of two tiles may come back from both; the set keeps it
            // once, so the comparison is about which places were found and not how often.
            ids->insert(e.value(u"id"_qs).toInteger());
        }
    };
    QSet<qint64> whole;
    int beyond = 0;
    // The query without a tile is the reference. It has to hold places on both sides of the line,
    // or equal sets would prove nothing about the crossing.
    found(overpassQuery(u"cafe"_qs, centre, radius), &whole, &beyond);
    QVERIFY2(whole.size() > 100, QByteArray::number(whole.size()).constData());
    QVERIFY2(beyond > 0, QByteArray::number(beyond).constData());

    QSet<qint64> tiled;
    int unions = 0;
    for (const OsmTile &quarter : osmQuadrants(osmSearchTile(centre, radius))) {
        const QString query = overpassQuery(u"cafe"_qs, centre, radius, &quarter);
        // A tile that crosses the antimeridian needs two boxes, which the builder joins in a
        // union. The opening bracket on a line of its own tells such a query from one with a
        // single box.
        unions += query.contains(u"\n(\n  nwr[\"name\"]"_qs) ? 1 : 0;
        found(query, &tiled, nullptr);
    }
    QCOMPARE(unions, pole ? 0 : 2); // the two eastern quarters of Suva's circle
    QCOMPARE(tiled, whole);
}

// Each row breaks a rule of the language or of what the service supports. Several hold text that
// looks like an area or a terminator inside a quoted string, which a search through the raw query
// would wrongly accept.
void tst_SampleService::overpassRefusesQueriesItCannotRead_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("other output") << u"[out:xml];nwr[\"name\"~\"pizza\",i](around:100,1,2);out;"_qs;
    QTest::newRow("bad regular expression")
        << u"[out:json];nwr[\"name\"~\"(pizza\",i](around:100,1,2);out;"_qs;
    QTest::newRow("case flag on a comparison")
        << u"[out:json];nwr[\"name\"=\"pizza\",i](around:100,1,2);out;"_qs;
    QTest::newRow("unknown statement") << u"[out:json];frobnicate(1,2,3,4);out;"_qs;
    // Nothing has written to the set before it is read, so there are no elements that the filter
    // could work on.
    QTest::newRow("set read before written") << u"[out:json];nwr.named[\"name\"~\"a\",i];out;"_qs;
    QTest::newRow("nothing printed") << u"[out:json];nwr[\"name\"~\"a\",i](1,2,3,4);"_qs;
    QTest::newRow("unbalanced union") << u"[out:json];(nwr[\"name\"~\"a\",i](1,2,3,4);out;"_qs;
    QTest::newRow("no area") << u"[out:json];nwr[\"name\"~\"pizza\",i];out;"_qs;
    QTest::newRow("area only inside a string")
        << u"[out:json];nwr[\"name\"~\"(1,2,3,4) around:1,2,3\",i];out;"_qs;
    QTest::newRow("area only inside a filter string")
        << u"[out:json];nwr[\"name\"=\"(1,2,3,4)\"];out;"_qs;
    QTest::newRow("unterminated string") << u"[out:json];nwr[\"name\"~\"pizza,i](1,2,3,4);"_qs;
    QTest::newRow("empty") << QString();
}

// The refusal is an HTML page that names a line, with status 400. It must not hold an "elements"
// member, so that it cannot be read as an empty result.
void tst_SampleService::overpassRefusesQueriesItCannotRead()
{
    QFETCH(QString, query);
    const Answer answer = overpass(query);
    QCOMPARE(answer.status, 400);
    QVERIFY2(answer.body.contains("<strong style=\"color:#FF0000\">Error</strong>: line "),
        answer.body.constData());
    QVERIFY(!answer.body.contains("\"elements\""));
}

// Talks to the service over a bare socket, because a network manager would send head and body as
// it likes and always with a matching length.
void tst_SampleService::postBodiesArriveInPartsAndAreBounded()
{
    const QString query = queryFor(u"pizza"_qs, u"-33.9,151.1,-33.8,151.3"_qs);
    const QByteArray body = "data=" + QUrl::toPercentEncoding(query);
    // Sends the parts one after another and returns everything received, interim answers included.
    // An empty result means that no connection was made, and the comparisons then fail.
    const auto exchange = [this](const QList<QByteArray> &parts) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, QUrl(m_service.http).port());
        if (!socket.waitForConnected(patienceMs))
            return QByteArray();
        QByteArray received;
        for (const QByteArray &part : parts) {
            socket.write(part);
            socket.waitForBytesWritten(patienceMs);
            // Each part is read on its own before the next is sent.
            if (socket.waitForReadyRead(300))
                received += socket.readAll();
        }
        // Reads until the service closes the connection or the patience runs out. What arrived
        // together with the close is picked up by the last readAll().
        while (socket.state() == QAbstractSocket::ConnectedState
            && socket.waitForReadyRead(patienceMs))
            received += socket.readAll();
        return received + socket.readAll();
    };
    const QByteArray head = "POST /overpass/api/interpreter HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\n";

    // The head alone, then the body in two pieces; a client that asks to go on is told so.
    const QByteArray pieces = exchange({ head + "Content-Length: " + QByteArray::number(body.size())
            + "\r\nExpect: 100-continue\r\n\r\n",
        body.left(40), body.mid(40) });
    QVERIFY2(pieces.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"),
        pieces.left(200).constData());
    // There are two heads in the text, so the body is found by the blank line followed by a brace.
    // Skipping four characters drops the line ends and keeps the brace. The result must equal the
    // answer to the same query sent in the usual way.
    QCOMPARE(pieces.mid(pieces.indexOf("\r\n\r\n{") + 4), overpass(query).body);

    // No body is sent at all: the announced two million bytes are enough for the refusal, so the
    // service need not take them in first.
    QVERIFY(exchange({ head + "Content-Length: 2000000\r\n\r\n" })
                .startsWith("HTTP/1.1 413 Payload Too Large\r\n"));
    // A body without a stated length is refused even though all of it has been sent.
    QVERIFY(exchange({ head + "\r\n" + body }).startsWith("HTTP/1.1 411 Length Required\r\n"));
}

// Reads the file directly with QSettings, so the names of the group and its keys are fixed here as
// well as the values.
void tst_SampleService::writtenConfigPointsOpenStreetMapAtTheService()
{
    QSettings ini(m_service.configFile, QSettings::IniFormat);
    ini.beginGroup(u"openstreetmap"_qs);
    const QString geocoding = ini.value(u"geocoding_url"_qs).toString();
    const QString interpreter = ini.value(u"overpass_url"_qs).toString();
    QCOMPARE(geocoding, m_service.http + u"/nominatim/search"_qs);
    QCOMPARE(interpreter, m_service.http + u"/overpass/api/interpreter"_qs);
    // The key has to be there with an empty value. Comparing the value alone would not do, because
    // an absent key also gives an empty string.
    QVERIFY(ini.contains(u"contact"_qs));
    QCOMPARE(ini.value(u"contact"_qs).toString(), QString());

    // Throws away the lines that earlier checks left, so that the searches below can only match
    // the two requests made here.
    m_service.log();
    QCOMPARE(get(geocoding + u"?q=Austin&format=jsonv2&limit=1&addressdetails=1"_qs).status, 200);
    QCOMPARE(postQuery(interpreter, queryFor(u"cafe"_qs, newYorkAround)).status, 200);
    const QByteArray log = m_service.log();
    QVERIFY2(log.contains("/nominatim/search?q=Austin&format=jsonv2&limit=1&addressdetails=1 200 "),
        log.constData());
    QVERIFY2(log.contains("/overpass/api/interpreter 200 "), log.constData());
    // The log shows the body still encoded, beginning with the output setting of the query.
    QVERIFY(log.contains(" POST data=%5Bout%3Ajson%5D"));
}

// The catalog leads to the release's place file, which answers ranges as a file store does.
void tst_SampleService::overtureReleaseInThePublishedLayout()
{
    QSettings ini(m_service.configFile, QSettings::IniFormat);
    const QString root = ini.value(u"overture/stac_url"_qs).toString();
    QCOMPARE(root, m_service.https + u"/stac/catalog.json"_qs);
    QUrl url(root);
    const QJsonObject catalog = QJsonDocument::fromJson(get(root).body).object();
    const QString latest = catalog.value(u"latest"_qs).toString();
    QVERIFY(!latest.isEmpty());
    // root → release → places → place → item, each by its child or item link.
    for (const QString &next : { latest + u"/catalog.json"_qs, u"places/catalog.json"_qs,
             u"place/collection.json"_qs, u"00000.json"_qs }) {
        const QJsonObject document = QJsonDocument::fromJson(get(url.toString()).body).object();
        QString href;
        // Links are told apart by how they end, so one written as "./places/catalog.json" is found
        // as well as an absolute one.
        for (const QJsonValue &link : document.value(u"links"_qs).toArray()) {
            const QString h = link.toObject().value(u"href"_qs).toString();
            if (h.endsWith(next))
                href = h;
        }
        QVERIFY2(!href.isEmpty(), qPrintable(next));
        // Each address is resolved against the document it was found in, so relative links work at
        // every level. Keeping the root as the base would lead the later steps astray.
        url = url.resolved(QUrl(href));
    }
    const QJsonObject item = QJsonDocument::fromJson(get(url.toString()).body).object();
    QCOMPARE(item.value(u"bbox"_qs).toArray().size(), 4);
    const QString file = item.value(u"assets"_qs).toObject().value(u"aws"_qs).toObject().value(u"href"_qs).toString();
    QVERIFY(file.startsWith(m_service.https + u"/overture/"_qs));

    // A range with only a suffix asks for the last eight bytes. Parquet files end in a four-byte
    // footer length and the mark PAR1, so a reader starts this way without knowing the size of the
    // file.
    const Answer tail = get(file, m_ca, "bytes=-8");
    QCOMPARE(tail.status, 206);
    QVERIFY(tail.body.endsWith("PAR1"));
    QVERIFY2(tail.contentRange.startsWith("bytes ") && tail.contentRange.contains('/'),
        tail.contentRange.constData());
    // Both ends of a range are included, so 0-3 is four bytes: the same mark, which also opens a
    // Parquet file.
    const Answer head = get(file, m_ca, "bytes=0-3");
    QCOMPARE(head.status, 206);
    QCOMPARE(head.body, QByteArray("PAR1"));
    // The start lies behind the end of the file. The answer must be 416 and not the whole file
    // with 200.
    QCOMPARE(get(file, m_ca, "bytes=99999999-").status, 416);
}

namespace {

// The web sites of the query service's answer, in its order.
QStringList overpassSites(const QByteArray &answer)
{
    QStringList sites;
    for (const QJsonValue &e :
        QJsonDocument::fromJson(answer).object().value(u"elements"_qs).toArray())
        sites.append(e.toObject().value(u"tags"_qs).toObject().value(u"website"_qs).toString());
    return sites;
}

} // namespace

// A site page held back waits on a timer: an answer asked for after it comes first.
void tst_SampleService::slowSitePageLeavesOtherAnswersFree()
{
    ServiceProcess service;
    QVERIFY(service.start({ u"--profile"_qs, u"bench"_qs, u"--size"_qs, u"3"_qs,
        u"--site-delay-ms"_qs, u"5000"_qs }));
    // value(0) gives an empty string when the answer held no places, which the next line reports
    // as a plain failure.
    const QString site = overpassSites(postQuery(service.http + u"/overpass/api/interpreter"_qs,
                                           queryFor(u"cafe"_qs, newYorkAround))
                                           .body)
                             .value(0);
    QVERIFY(!site.isEmpty());

    // Both requests are made through one manager without waiting in between, which get() could not
    // do because it blocks. The manager opens several connections to a host, so the second request
    // is not queued behind the first.
    QNetworkAccessManager manager;
    QElapsedTimer clock;
    // Started before the requests are made, so the time measured can only be longer than the
    // service's delay, not shorter.
    clock.start();
    QNetworkReply *slow = manager.get(QNetworkRequest(QUrl(site)));
    QNetworkReply *quick = manager.get(QNetworkRequest(QUrl(service.http + u"/tutorial"_qs)));
    QTRY_VERIFY_WITH_TIMEOUT(quick->isFinished(), patienceMs);
    QCOMPARE(quick->error(), QNetworkReply::NoError);
    // The order of the answers is what counts: if the service slept while holding back the page,
    // the quick answer would arrive after it.
    QVERIFY(!slow->isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished(), patienceMs);
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(slow->readAll().contains("/contact-us\">Contact</a>"));
}

// Exactly a quarter of the sites take the connection and never answer, any of their pages; the
// others answer meanwhile. In the bench profile every place of the query service has a site
// and no address of its own.
void tst_SampleService::deadSitesTakeTheConnectionAndNeverAnswer()
{
    ServiceProcess service;
    QVERIFY(service.start({ u"--profile"_qs, u"bench"_qs, u"--size"_qs, u"20"_qs,
        u"--dead-sites"_qs, u"25"_qs, u"--site-hosts"_qs, u"3"_qs, u"--log"_qs }));
    const Answer answer = postQuery(
        service.http + u"/overpass/api/interpreter"_qs, queryFor(u"cafe"_qs, newYorkAround));
    QVERIFY(!answer.body.contains("email"));
    const QStringList sites = overpassSites(answer.body);
    QCOMPARE(sites.size(), 20);

    // A manager for every site: a site that never answers must not hold up another's turn.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    QList<QNetworkReply *> replies;
    for (const QString &site : sites) {
        QVERIFY2(site.startsWith(u"http://127.0.0."_qs), qPrintable(site));
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        replies.append(managers.back()->get(QNetworkRequest(QUrl(site))));
    }
    const auto finished = [&replies] {
        return int(std::count_if(replies.begin(), replies.end(),
            [](const QNetworkReply *reply) { return reply->isFinished(); }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(finished(), 15, patienceMs);
    QByteArray log;
    // The log is drained on each call, so every try adds to what was read before. The count must
    // reach exactly 5, one line for each request held back.
    QTRY_COMPARE_WITH_TIMEOUT(int((log += service.log()).count(" withheld\n")), 5, patienceMs);
    QStringList dead;
    for (int i = 0; i < replies.size(); ++i) {
        if (replies.at(i)->isFinished()) {
            QCOMPARE(
                replies.at(i)->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        } else {
            dead.append(sites.at(i));
            // The site still open on this side must be one that the service says it withheld,
            // which rules out a site that is merely slow.
            QVERIFY(log.contains((sites.at(i) + u" withheld\n"_qs).toUtf8()));
        }
    }
    QCOMPARE(dead.size(), 5);

    // The connection is taken, the request read, and nothing comes back, for a contact page too.
    const QUrl url(dead.first() + u"/contact-us"_qs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(url.host()), quint16(url.port()));
    QVERIFY(socket.waitForConnected(patienceMs));
    socket.write(
        "GET " + url.path().toUtf8() + " HTTP/1.1\r\nHost: " + url.host().toUtf8() + "\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(patienceMs));
    // Silence alone could also mean a closed connection, so the state is compared next: it must
    // still be open.
    QVERIFY(!socket.waitForReadyRead(1500));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
    QTRY_VERIFY_WITH_TIMEOUT(
        (log += service.log()).contains((url.toString() + u" withheld\n"_qs).toUtf8()), patienceMs);
}

// With several site hosts, the plain-HTTP sites are spread over 127.0.0.1 to 127.0.0.N and link
// their own host; a further host is a web server of its own sites and nothing else, and no
// address beyond them listens.
void tst_SampleService::sitesOnSeveralHostsServeOnlyTheirOwn()
{
    ServiceProcess service;
    QVERIFY(service.start({ u"--site-hosts"_qs, u"4"_qs, u"--size"_qs, u"40"_qs }));
    QCOMPARE(service.sitesLine, u"sites on 127.0.0.1 to 127.0.0.4"_qs);
    const QList<QSslCertificate> ca = service.ca();
    const QJsonArray data = QJsonDocument::fromJson(
        get(service.https
                + u"/search?limit=100&type=place&center=1.5,2.5&q=cafe&access_token=SAMPLETOKEN"
                  "&fields="_qs
                + fields,
            ca)
            .body)
                                .object()
                                .value(u"data"_qs)
                                .toArray();
    QSet<QString> hosts;
    QString third; // a plain address of a site on 127.0.0.3
    for (const QJsonValue &value : data) {
        for (const QString &website :
            value.toObject().value(u"website"_qs).toString().split(u' ', Qt::SkipEmptyParts)) {
            const QUrl url = QUrl::fromUserInput(website);
            if (url.scheme() == u"https"_qs) {
                QCOMPARE(url.host(), u"127.0.0.1"_qs); // where the certificate is for
                continue;
            }
            hosts.insert(url.host());
            // Only an address with its scheme, without a slash at the end and without a language
            // folder will do, since paths are joined to it as text and the redirect is expected to
            // add just a slash.
            if (url.host() == u"127.0.0.3"_qs && website.startsWith(u"http://"_qs)
                && !website.endsWith(u'/') && !website.endsWith(u"/en"_qs))
                third = website;
        }
    }
    QCOMPARE(hosts,
        (QSet<QString> { u"127.0.0.1"_qs, u"127.0.0.2"_qs, u"127.0.0.3"_qs, u"127.0.0.4"_qs }));
    QVERIFY(!third.isEmpty());

    const Answer home = get(third, ca);
    QCOMPARE(home.status, 200);
    QCOMPARE(home.url.toString(), third + u"/"_qs);
    QVERIFY(home.body.contains("href=\"" + third.toUtf8() + "/support.html\""));
    QCOMPARE(get(third + u"/support.html"_qs, ca).status, 200);

    const QUrl url(third);
    // Moves the site's address to another host or path and keeps the port, as all the site hosts
    // listen on the same one.
    const auto on = [&url](const QString &host, const QString &path) {
        QUrl moved = url;
        moved.setHost(host);
        moved.setPath(path);
        return moved.toString();
    };
    // The same path on a neighbouring host is not found, so a site belongs to one host only. The
    // next two lines show that the service's own pages are on the first host and not on the
    // others.
    QCOMPARE(get(on(u"127.0.0.2"_qs, url.path()), ca).status, 404);
    QCOMPARE(get(on(u"127.0.0.3"_qs, u"/tutorial"_qs), ca).status, 404);
    QCOMPARE(get(on(u"127.0.0.1"_qs, u"/tutorial"_qs), ca).status, 200);
    QTcpSocket beyond;
    beyond.connectToHost(QHostAddress(u"127.0.0.5"_qs), quint16(url.port()));
    // On Linux the whole 127 block is loopback, so an address nobody listens on refuses at once.
    // The error is compared so that a mere timeout does not pass for a refusal.
    QVERIFY(!beyond.waitForConnected(patienceMs));
    QCOMPARE(beyond.error(), QAbstractSocket::ConnectionRefusedError);
}

// Asks for 40 domains the way a mail check does, first for the mail exchanger and then, if there
// is none, for an address. Each must fall into one of four groups, and each group must occur.
void tst_SampleService::dnsOverHttpsForItsOwnMailDomains()
{
    const QString doh = QSettings(m_service.configFile, QSettings::IniFormat)
                            .value(u"dns/doh_url"_qs)
                            .toString();
    QVERIFY2(doh.startsWith(u"https://127.0.0.1:"_qs), qPrintable(doh));
    // Sends the message in the address, in base64 for URLs and without padding, as DNS over HTTPS
    // wants it for GET. The query is also handed to the parser along with the reply. The result is
    // false for a failed fetch or an answer that cannot be parsed, while a DNS error code still
    // counts as an answer.
    const auto ask = [&](const QString &name, DnsType type, DnsAnswer &answer) {
        const QByteArray query = dnsQuery(name, type);
        const Answer reply = get(doh + u"?dns="_qs
            + QString::fromLatin1(query.toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        return reply.status == 200 && parseDnsAnswer(reply.body, query, answer);
    };
    int withMx = 0, nullMx = 0, missing = 0, addressOnly = 0;
    for (int i = 0; i < 40; ++i) {
        const QString domain = u"cafe%1.quorvex-sample.com"_qs.arg(1000 + i);
        DnsAnswer mx;
        QVERIFY(ask(domain, DnsType::MX, mx));
        // Code 3 says that the name does not exist, so there is no point in asking for its
        // address.
        if (mx.rcode == 3) {
            ++missing;
            continue;
        }
        QCOMPARE(mx.rcode, 0);
        // A null MX names the root as its exchange, which is read here as one empty name, and
        // means that the domain takes no mail. It has to be tested before the ordinary case, whose
        // exchange must be "mail." and the domain.
        if (mx.exchanges == QStringList { QString() }) {
            ++nullMx;
            continue;
        }
        if (mx.records > 0) {
            QCOMPARE(mx.exchanges, QStringList { u"mail."_qs + domain });
            ++withMx;
            continue;
        }
        // The domain exists but has no mail exchanger. Mail then goes to the address of the domain
        // itself, so exactly one address record is expected.
        DnsAnswer a;
        QVERIFY(ask(domain, DnsType::A, a));
        QCOMPARE(a.records, 1);
        ++addressOnly;
    }
    QVERIFY(withMx > 20);
    QVERIFY(nullMx > 0 && missing > 0 && addressOnly > 0);
    // Nobody else's names.
    DnsAnswer other;
    QVERIFY(ask(u"gmail.com"_qs, DnsType::MX, other));
    // Code 5 is a refusal. The service must not claim that a name outside its own domains does not
    // exist, as it does for some of its own.
    QCOMPARE(other.rcode, 5);
}

// Runs the checks with a core application, so no display is needed, while the event loop that
// network replies and timers depend on is there.
QTEST_GUILESS_MAIN(tst_SampleService)
#include "tst_sampleservice.moc"
