/*
 * Runs whole place searches against a loopback server that plays geocoder, STAC catalog and file
 * store, then checks the listed rows, the status texts and the requests the server recorded.
 * Before each test a clean server, store, settings and cache folder are set up. A test then bends
 * one of these, calls run(), and compares. The store is shared state that the server's route
 * consults at request time, so changes made after setup still count. Repeat runs within one test
 * need a fresh session, and often an emptied cache and geocoding memory, or earlier answers would
 * hide requests.
 */
#include "DownloaderClient.h"
#include "FixtureServer.h"
#include "ScriptedPrompter.h"
#include "TinyproxyProcess.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmPlaceSource.h"
#include "sources/overture/OvertureCache.h"
#include "sources/overture/OverturePlaceSource.h"
#include "sources/overture/OvertureRows.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

// Berlin's centre, where the fixtures' known places lie.
const QByteArray kNominatim
    = R"([{"place_id":1,"osm_type":"relation","osm_id":62422,"lat":"52.52","lon":"13.405",)"
      R"("display_name":"Berlin","boundingbox":["52.33","52.68","13.08","13.77"],)"
      R"("address":{"country_code":"de"}}])";

// Empty when the variable is unset; initTestCase stops on that, so the tests can build paths from
// it without checking.
QString fixtures()
{
    return qEnvironmentVariable("QUORVEX_OVERTURE_FIXTURES");
}

// A file that cannot be opened gives empty bytes, which PlaceStore::answer() then treats as a
// missing file and answers with 404.
QByteArray fileBytes(const QString &name)
{
    QFile file(fixtures() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file store serving place files by range requests, with the ways real stores and broken
// ones answer.
struct PlaceStore
{
    // The mode matters only for a GET with a well-formed Range header. HEAD requests are answered
    // before it is looked at, and a GET without a range gets the whole file even under Refuses416.
    enum class Mode { Ranges, WholeFile, Refuses416 };
    Mode mode = Mode::Ranges;
    QHash<QByteArray, QByteArray> files; // by path
    // Stands for the version of every file in the store at once. Tests change it to make a file
    // look replaced while its bytes stay the same, so the expected rows do not change.
    QByteArray lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
    // Called before each answer to a request for bytes (ranged or whole).
    std::function<void(int)> beforeRead;
    // Advances only while beforeRead is set, since the increment sits in that call. A test that
    // uses stallAtRead must therefore set a hook too.
    int reads = 0;
    // Counts down on HEAD requests as well as on reads, because the check comes before the method
    // is looked at.
    int failuresLeft = 0; // answered 503 first
    int stallAtRead = -1; // that read sends a few bytes, then hangs

    // The order of the checks is part of the behaviour: missing file, busy store, HEAD, hook,
    // whole file, refusal, range. A busy or HEAD answer thus leaves the read count alone, and the
    // hook can still change the mode for the very answer being built.
    FixtureServer::Response answer(const FixtureServer::Request &request)
    {
        // Looked up by path without the query, so the "?azure" address that the catalog gives as
        // the second store reaches the same bytes as the first.
        const QByteArray body = files.value(request.path());
        if (body.isEmpty())
            return FixtureServer::text("missing", "text/plain", 404);
        if (failuresLeft > 0) {
            --failuresLeft;
            return FixtureServer::text("busy", "text/plain", 503).header("Retry-After", "1");
        }
        FixtureServer::Response response;
        // Written before beforeRead runs. A hook that changes lastModified during read 2 leaves
        // that answer with the old date; the next request is the first to show the new one.
        response.header("Last-Modified", lastModified);
        response.header("Content-Type", "application/octet-stream");
        if (request.method == "HEAD") {
            // The size goes out without a body, so a client can learn the length and date of a
            // file before it asks for any range.
            response.headLength = body.size();
            return response;
        }
        if (beforeRead)
            beforeRead(++reads);
        const QByteArray range = request.header("Range");
        // Either bound may be missing: "bytes=100-199", "bytes=100-" and "bytes=-64" all match.
        // Lists of several ranges do not, and get the whole file.
        static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(range));
        if (mode == Mode::WholeFile || !match.hasMatch()) {
            response.body = body;
            return response;
        }
        if (mode == Mode::Refuses416)
            return FixtureServer::text("", "text/plain", 416);
        // Both bounds are inclusive. For a file of 1000 bytes "bytes=100-199" gives first 100,
        // last 199 and 100 bytes; "bytes=900-2000" is cut to last 999.
        qint64 first = 0, last = body.size() - 1;
        if (match.captured(1).isEmpty()) {
            // A suffix request counts from the end: "bytes=-64" of 1000 bytes starts at 936. A
            // suffix longer than the file starts at 0 instead of going negative.
            first = std::max<qint64>(0, body.size() - match.captured(2).toLongLong());
        } else {
            first = match.captured(1).toLongLong();
            if (!match.captured(2).isEmpty())
                last = std::min<qint64>(last, match.captured(2).toLongLong());
        }
        // Reached when the start lies past the end, such as "bytes=1000-" for 1000 bytes, where
        // last is 999.
        if (first > last)
            return FixtureServer::text("", "text/plain", 416);
        response.status = 206;
        response.header("Content-Range",
            "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                + QByteArray::number(body.size()));
        response.body = body.mid(first, last - first + 1);
        // The headers still promise the full range, so the client goes on waiting for the rest
        // after 10 bytes and the transfer neither ends nor fails by itself.
        if (reads == stallAtRead)
            response.stallAfter = 10;
        return response;
    }
};

QByteArray json(const QString &text)
{
    return text.toUtf8();
}

} // namespace

// The Overture Maps directory against a loopback geocoder, STAC catalog and file store, over
// place files that DuckDB and parquet-wasm wrote.
class tst_OvertureSearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() around
    // every test and every data row, and a slot ending in _data fills the table for its namesake.
    void initTestCase();
    void init();
    void cleanup();
    void listsThePlacesOfTheArea();
    void areaAcrossTheAntimeridian_data();
    void areaAcrossTheAntimeridian();
    void radiusIsAGreatCircle_data();
    void radiusIsAGreatCircle();
    void catalogFailuresEndTheRun_data();
    void catalogFailuresEndTheRun();
    void pinnedReleaseAndConfiguredFiles();
    void rangeAnswers_data();
    void rangeAnswers();
    void fileChangedWhileRead();
    void wholeFileAnswerKeepsOnlyTheRange_data();
    void wholeFileAnswerKeepsOnlyTheRange();
    void secondSearchReadsNothingAgain();
    void cacheDropsTheOldestFirst();
    void pageIndexLeavesOutPages();
    void busyStoreIsAskedAgain();
    void requestsGoThroughTheProxy();
    void stopEndsTheTransfer();

private:
    // Returns once the search has ended. A radius of 0 searches the geocoder's bounding box, any
    // other value a circle of that many metres around its point.
    SearchEnd run(const QString &category, int radius = 0);
    // A new program run: its own list and register of places taken in.
    void freshSession();
    void serveCatalog(const QString &release = u"2026-12-17.0"_qs);
    QList<FixtureServer::Request> requestsUnder(const QByteArray &prefix) const;
    QStringList listedIds() const;
    // The bytes of the range requests for paths under prefix, the footer's suffix request left out.
    qint64 bytesAsked(const QByteArray &prefix) const;

    // One folder for the whole class, emptied by init(), so bytes kept by one test cannot answer
    // the requests of the next.
    QTemporaryDir m_cacheHome;
    std::unique_ptr<FixtureServer> m_server;
    // The route made in init() reads this member at each request, so a test may set the mode, the
    // counters or the hook any time before or during a run.
    PlaceStore m_store;
    // Tests change the settings and services after init() has already built the session on them,
    // and rely on the next run() seeing the new values.
    Settings m_settings;
    ServicesConfig m_services;
    std::unique_ptr<ResultModel> m_results;
    ScriptedPrompter m_prompter;
    std::unique_ptr<SearchSession> m_session;
    std::unique_ptr<OverturePlaceSource> m_source;
    // Texts of panel 0 in the order they came, since the last freshSession().
    QStringList m_status;
};

void tst_OvertureSearch::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, so absent fixtures give one clear message
    // and not a row of 404 failures.
    QVERIFY2(!fixtures().isEmpty() && QFileInfo::exists(fixtures() + u"/places-west.parquet"_qs),
        "the Overture fixtures are missing (QUORVEX_OVERTURE_FIXTURES)");
}

void tst_OvertureSearch::init()
{
    // Geocoding answers outlive a session. Without this a test would take over the place found by
    // an earlier one, and pageIndexLeavesOutPages() serves a different place under the same
    // address.
    clearOsmGeocodingMemory();
    // Removes the folder itself along with its content, hence the mkpath() that follows.
    QDir(m_cacheHome.path()).removeRecursively();
    QDir().mkpath(m_cacheHome.path());
    // Must be set before a search opens the cache: OvertureCache::defaultFolder() lies below this
    // path, which secondSearchReadsNothingAgain() checks. It also keeps the tests out of the
    // user's own cache.
    qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    // Also drops the hook and counters of the previous test, so a leftover stall or failure count
    // cannot leak into this one.
    m_store = PlaceStore();
    m_store.files.insert("/files/places-west.parquet", fileBytes(u"places-west.parquet"_qs));
    m_store.files.insert("/files/places-east.parquet", fileBytes(u"places-east.parquet"_qs));
    m_store.files.insert(
        "/files/places-east-duckdb.parquet", fileBytes(u"places-east-duckdb.parquet"_qs));
    m_server->routePrefix("/files/", [this](const FixtureServer::Request &r) { return m_store.answer(r); });
    m_server->route("/nominatim/search", FixtureServer::text(kNominatim, "application/json"));
    m_settings = Settings {};
    // No random pause by default; listsThePlacesOfTheArea() turns it on to count the waits.
    m_settings.eRandom = u"0"_qs;
    m_settings.cmbPlaceSource = u"overture"_qs;
    m_services = ServicesConfig {};
    // The addresses come from the running server, so they can be taken only after start().
    m_services.nominatimUrl = m_server->url(u"/nominatim/search"_qs);
    m_services.overtureStacUrl = m_server->url(u"/stac/catalog.json"_qs);
    freshSession();
    serveCatalog();
}

void tst_OvertureSearch::freshSession()
{
    // The session was built on *m_results, so it has to go before the model under it is replaced.
    m_session.reset();
    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(m_settings, m_services, *m_results, m_prompter);
    m_source = std::make_unique<OverturePlaceSource>();
    m_source->setSecondOverride(10);
    m_status.clear();
    // The connection ends with the session, so every freshSession() has to make it again for the
    // new one.
    connect(m_session.get(), &SearchSession::statusTextChanged, this,
        [this](int panel, const QString &text) {
            if (panel == 0)
                m_status.append(text);
        });
}

void tst_OvertureSearch::cleanup()
{
    // Torn down from the user to the used: the session before the model it works on, and the
    // server last, when no search can still be asking it.
    m_session.reset();
    m_results.reset();
    m_server.reset();
}

// Builds the chain a search follows: root, release, places theme, place collection, items. The
// release named as latest and 2026-11-19.0 get the same content, so only the request paths tell
// which one was read.
void tst_OvertureSearch::serveCatalog(const QString &release)
{
    // Relative links, as the published catalog has them; the items' assets are absolute.
    m_server->route("/stac/catalog.json",
        FixtureServer::text(json(uR"({"type":"Catalog","id":"overture","latest":"%1","links":[
            {"rel":"self","href":"./catalog.json"},
            {"rel":"child","href":"./2026-11-19.0/catalog.json"},
            {"rel":"child","href":"./%1/catalog.json"}]})"_qs.arg(release)),
            "application/json"));
    // Covers both child links of the root, so a pinned older release can be followed to its items
    // as well as the latest one.
    for (const QString &r : { release, u"2026-11-19.0"_qs }) {
        const QByteArray base = "/stac/" + r.toUtf8();
        m_server->route(base + "/catalog.json",
            FixtureServer::text(json(uR"({"type":"Catalog","id":"%1","links":[
                {"rel":"parent","href":"../catalog.json"},
                {"rel":"child","href":"./buildings/catalog.json"},
                {"rel":"child","href":"./places/catalog.json"}]})"_qs.arg(r)),
                "application/json"));
        m_server->route(base + "/places/catalog.json",
            FixtureServer::text(R"({"type":"Catalog","id":"places","links":[
                {"rel":"child","href":"./place/collection.json"}]})",
                "application/json"));
        m_server->route(base + "/places/place/collection.json",
            FixtureServer::text(R"({"type":"Collection","id":"place","links":[
                {"rel":"item","href":"./00000.json"},{"rel":"item","href":"./00001.json"}]})",
                "application/json"));
        // Captures base by reference, which is fine as it is called only within this pass of the
        // loop. The three values go in with one arg() call, so a percent sign in one of them is
        // not taken for a placeholder of the next.
        const auto item = [this, &base](const char *n, const char *file, const char *bbox) {
            const QString href = m_server->url(u"/files/"_qs + QLatin1String(file));
            m_server->route(base + "/places/place/" + n + ".json",
                FixtureServer::text(json(uR"({"type":"Feature","id":"%1","bbox":%2,
                    "assets":{"aws":{"href":"%3"},"azure":{"href":"%3?azure"}}})"_qs.arg(
                    QLatin1String(n), QLatin1String(bbox), href)),
                    "application/json"));
        };
        // The boxes are west, south, east, north. This one surrounds the geocoded point 13.405,
        // 52.52; the other starts at 14.04, past Berlin's eastern edge of 13.77, so a search for
        // Berlin can rule it out from the catalog alone.
        item("00000", "places-west.parquet", "[13.19,52.36,13.51,52.68]");
        item("00001", "places-east.parquet", "[14.04,52.19,14.36,52.51]");
    }
}

SearchEnd tst_OvertureSearch::run(const QString &category, int radius)
{
    // Cleared here so that a stop in an earlier run on the same session does not end this one at
    // once.
    m_session->flags.ShouldStop = false;
    m_source->beginList();
    return m_source->search(*m_session, category, u"Berlin"_qs, radius);
}

// Includes HEAD requests and repeats, in the order the server took them. The query is not part of
// the compared path, so both store addresses of a file are found.
QList<FixtureServer::Request> tst_OvertureSearch::requestsUnder(const QByteArray &prefix) const
{
    QList<FixtureServer::Request> found;
    for (const FixtureServer::Request &r : m_server->requests()) {
        if (r.path().startsWith(prefix))
            found.append(r);
    }
    return found;
}

// Adds up inclusive ranges: "bytes=100-199" counts 100. It measures what was asked, not what was
// sent, so a range asked twice counts twice. HEAD requests carry no range to count and add
// nothing.
qint64 tst_OvertureSearch::bytesAsked(const QByteArray &prefix) const
{
    qint64 read = 0;
    for (const FixtureServer::Request &r : requestsUnder(prefix)) {
        static const QRegularExpression form(u"bytes=(\\d*)-(\\d*)"_qs);
        const auto m = form.match(QString::fromLatin1(r.header("Range")));
        // The footer's suffix request is the same for any search.
        if (m.hasMatch() && !m.captured(1).isEmpty())
            read += m.captured(2).toLongLong() - m.captured(1).toLongLong() + 1;
    }
    return read;
}

QStringList tst_OvertureSearch::listedIds() const
{
    QStringList ids;
    for (int row = 0; row < m_results->rowCount(); ++row)
        ids.append(m_results->value(row, PlaceIdValue));
    return ids;
}

void tst_OvertureSearch::listsThePlacesOfTheArea()
{
    // The random pause is for web sites (and the geocoder, as for OpenStreetMap), never for the
    // catalog or the file store.
    m_settings.eRandom = u"2"_qs;
    const SearchEnd end = run(u"dentists"_qs, 45);
    QVERIFY2(!end.failed, qPrintable(end.closing));
    // Its own category, an alternate one, its name; never a place closed for good.
    QCOMPARE(listedIds(),
        (QStringList { u"overture:known-dentist"_qs, u"overture:known-alternate"_qs,
            u"overture:known-nopoint"_qs }));

    // Row 0 is known-dentist and row 2 known-nopoint, which the check of the ids above has fixed.
    const auto row = [this](int column) { return m_results->value(0, column); };
    QCOMPARE(row(ColCategory), u"dentists"_qs);
    QCOMPARE(row(ColLocation), u"Berlin"_qs);
    QCOMPARE(row(ColBusinessName), u"Zahnarztpraxis Mitte"_qs);
    QCOMPARE(row(ColAddress), u"Unter den Linden 1"_qs);
    QCOMPARE(row(ColCity), u"Berlin"_qs);
    QCOMPARE(row(ColState), u"BE"_qs);
    QCOMPARE(row(ColZipCode), u"10117"_qs);
    QCOMPARE(row(ColCountry), u"DE"_qs);
    QCOMPARE(row(ColFullAddress), u"Unter den Linden 1, Berlin, BE 10117, DE"_qs);
    QCOMPARE(row(ColPhone), u"+49 30 1234567"_qs);
    QCOMPARE(row(ColEmail), u"empfang@praxis-mitte.test;termine@praxis-mitte.test"_qs);
    QCOMPARE(row(ColWebsite), u"https://praxis-mitte.test/"_qs);
    QCOMPARE(row(ColLatitude), u"52.52"_qs);
    QCOMPARE(row(ColLongitude), u"13.405"_qs);
    QCOMPARE(row(ColMapLink),
        u"https://www.openstreetmap.org/?mlat=52.52&mlon=13.405#map=19/52.52/13.405"_qs);
    QCOMPARE(row(ColDetailsLink), u"https://www.facebook.com/105021946"_qs);
    QCOMPARE(row(ColFacebook), u"https://www.facebook.com/praxismitte"_qs);
    QCOMPARE(row(ColInstagram), u"https://www.instagram.com/praxis.mitte"_qs);
    QCOMPARE(row(ColReviews), QString());
    QCOMPARE(row(ColCheckins), QString());
    // No geometry: the middle of the bbox.
    const auto noPoint = [this](int column) { return m_results->value(2, column); };
    QCOMPARE(noPoint(ColLatitude), u"52.5203"_qs);
    QCOMPARE(noPoint(ColLongitude), u"13.4053"_qs);
    QCOMPARE(noPoint(ColFullAddress), u"Platz 2, Berlin, DE"_qs);
    QCOMPARE(noPoint(ColDetailsLink), QString());

    // The east file lies outside the area and is never opened; the catalog is read in order.
    QVERIFY(requestsUnder("/files/places-east").isEmpty());
    QVERIFY(!requestsUnder("/files/places-west").isEmpty());
    for (const FixtureServer::Request &r : requestsUnder("/files/"))
        QVERIFY2(r.method == "HEAD" || !r.header("Range").isEmpty(), r.pathAndQuery.constData());
    // "1 of 1" shows that the east file was ruled out before the files were counted, not skipped
    // while reading.
    QVERIFY(!m_status.filter(QRegularExpression(u"^Reading place data: file 1 of 1, \\d+\\.\\d MB$"_qs)).isEmpty());
    const auto pauses = std::count_if(m_status.cbegin(), m_status.cend(),
        [](const QString &text) { return text.startsWith(u"Waiting random time"_qs); });
    QCOMPARE(pauses, 1); // the geocoding request's
    // Root, release, theme, collection and at least one item make five.
    QVERIFY(requestsUnder("/stac/").size() >= 5);
    // Only the row groups that can hold the circle were read.
    const qint64 read = bytesAsked("/files/");
    // Less than half the file is the bound for having skipped row groups; a reader that fetched
    // all the column data would go over it.
    QVERIFY2(read < m_store.files.value("/files/places-west.parquet").size() / 2,
        qPrintable(QString::number(read)));
}

void tst_OvertureSearch::areaAcrossTheAntimeridian_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<bool>("inside");
    QTest::newRow("west of 180") << 179.9 << true;
    QTest::newRow("east of 180") << -179.9 << true;
    QTest::newRow("far east") << -170.0 << false;
    QTest::newRow("far west") << 170.0 << false;
}

// Fiji's bounding box runs past 180: places on both sides of the antimeridian are in it.
void tst_OvertureSearch::areaAcrossTheAntimeridian()
{
    QFETCH(double, lon);
    QFETCH(bool, inside);
    NominatimPlace fiji;
    fiji.lat = u"-17.8"_qs;
    fiji.lon = u"179.0"_qs;
    fiji.south = u"-18.5"_qs;
    fiji.north = u"-16.0"_qs;
    fiji.west = u"177.0"_qs;
    fiji.east = u"-178.0"_qs;
    // With radius 0 the bounding box is the area. Here west, 177, is greater than east, -178, so a
    // plain west <= lon <= east test would hold for no longitude at all.
    const OvertureArea box = overtureArea(fiji, 0);
    QCOMPARE(box.contains(-17.0, lon), inside);
    // A box shrunk to one point has to give the same answer as contains(), because meets() decides
    // which parts of a file are read and contains() which places are kept.
    QCOMPARE(box.meets(lon, lon, -17.0, -17.0), inside);
    // A circle around a point on 180 holds its neighbours on both sides.
    fiji.lon = u"180"_qs;
    // At this latitude a degree of longitude is about 106 km. The points at 179.9 and -179.9 are
    // thus some 11 km from 180, inside the 30 km circle, and those at 170 and -170 over 1000 km
    // away. Both limits used below split the four rows alike.
    const OvertureArea circle = overtureArea(fiji, 30000);
    QCOMPARE(circle.contains(-17.8, lon), std::abs(lon) > 179.8);
    QCOMPARE(circle.meets(lon, lon, -17.8, -17.8), std::abs(lon) > 179.5);
}

void tst_OvertureSearch::radiusIsAGreatCircle_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<QStringList>("ids");
    // known-alternate lies 26 m from the centre, known-nopoint's bbox middle 39 m.
    QTest::newRow("20 m") << 20 << QStringList { u"overture:known-dentist"_qs };
    QTest::newRow("30 m") << 30
                          << QStringList { u"overture:known-dentist"_qs, u"overture:known-alternate"_qs };
    // The middle of known-nopoint's bbox is 52.5203, 13.4053. From the centre that is 0.0003
    // degrees north, about 33 m, and 0.0003 degrees east, about 20 m at this latitude: together 39
    // m.
    QTest::newRow("45 m") << 45
                          << QStringList { u"overture:known-dentist"_qs, u"overture:known-alternate"_qs,
                                 u"overture:known-nopoint"_qs };
}

void tst_OvertureSearch::radiusIsAGreatCircle()
{
    QFETCH(int, radius);
    QFETCH(QStringList, ids);
    const SearchEnd end = run(u"Dentist"_qs, radius);
    QVERIFY2(!end.failed, qPrintable(end.closing));
    QCOMPARE(listedIds(), ids);
}

void tst_OvertureSearch::catalogFailuresEndTheRun_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("closing");
    QTest::newRow("root missing") << QByteArray("/stac/catalog.json") << QByteArray("no") << 404
                                  << u"Directory failed: the place catalog answered 404 Not Found."_qs;
    QTest::newRow("root not json") << QByteArray("/stac/catalog.json") << QByteArray("<html>") << 200
                                   << u"Directory failed: the place catalog cannot be read: it is not a STAC document (%1/stac/catalog.json)."_qs;
    QTest::newRow("no latest") << QByteArray("/stac/catalog.json")
                               << QByteArray(R"({"type":"Catalog","links":[]})") << 200
                               << u"Directory failed: the place catalog names no latest release."_qs;
    // The path has to name the release that serveCatalog() gives as latest by default, or the
    // override would sit on a catalog that is not read.
    QTest::newRow("no places theme") << QByteArray("/stac/2026-12-17.0/catalog.json")
                                     << QByteArray(R"({"type":"Catalog","links":[]})") << 200
                                     << u"Directory failed: the place catalog has no places theme in release 2026-12-17.0."_qs;
}

void tst_OvertureSearch::catalogFailuresEndTheRun()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, closing);
    // Replaces the good answer that init() set for this path; the rest of the catalog stays
    // intact, so the failure comes from this one document.
    m_server->route(path, FixtureServer::text(body, "application/json", status));
    const SearchEnd end = run(u"dentist"_qs);
    QVERIFY(end.failed);
    // The server's address is known only at run time, so the table holds %1 in its place. Texts
    // without it skip arg(), which would print a warning about a missing placeholder.
    QCOMPARE(end.closing, closing.contains(u"%1"_qs) ? closing.arg(m_server->url(QString())) : closing);
    QCOMPARE(m_results->rowCount(), 0);
}

void tst_OvertureSearch::pinnedReleaseAndConfiguredFiles()
{
    // A pinned release is read instead of the latest.
    m_services.overtureRelease = u"2026-11-19.0"_qs;
    QVERIFY(!run(u"dentist"_qs).failed);
    QVERIFY(!requestsUnder("/stac/2026-11-19.0/places/place/").isEmpty());
    QVERIFY(requestsUnder("/stac/2026-12-17.0/").isEmpty());
    QCOMPARE(m_results->rowCount(), 3);

    // Configured files skip the catalog; a folder stands for its place files.
    m_server->clearRequests();
    // A new list and register are needed for the count below to be 3 again, as the same places
    // were already taken in by the first run.
    freshSession();
    clearOsmGeocodingMemory();
    // The pinned release is still set, so this also shows that configured files win over it. The
    // folder holds the east files too, but they add no row for Berlin.
    m_services.overtureFiles = fixtures();
    QVERIFY(!run(u"dentist"_qs).failed);
    QVERIFY(requestsUnder("/stac/").isEmpty());
    QCOMPARE(m_results->rowCount(), 3);

    m_services.overtureFiles = fixtures() + u"/no-such.parquet"_qs;
    const SearchEnd end = run(u"dentist"_qs);
    QVERIFY(end.failed);
    QCOMPARE(end.closing,
        u"Directory failed: the place file "_qs + m_services.overtureFiles + u" cannot be opened."_qs);
}

void tst_OvertureSearch::rangeAnswers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("closing");
    QTest::newRow("206") << int(PlaceStore::Mode::Ranges) << QString();
    QTest::newRow("200 with the whole file") << int(PlaceStore::Mode::WholeFile) << QString();
    // The text names the "?azure" address because the first store refused as well, and the last
    // one asked is reported.
    QTest::newRow("416") << int(PlaceStore::Mode::Refuses416)
                         << u"Directory failed: the place file %1/files/places-west.parquet?azure answered 416 Range Not Satisfiable."_qs;
}

void tst_OvertureSearch::rangeAnswers()
{
    QFETCH(int, mode);
    QFETCH(QString, closing);
    m_store.mode = PlaceStore::Mode(mode);
    // The other store holds the same file.
    const SearchEnd end = run(u"dentist"_qs);
    QCOMPARE(end.closing, closing.isEmpty() ? QString() : closing.arg(m_server->url(QString())));
    // An empty closing text in the table stands for success, which means the three known places; a
    // failed run lists nothing.
    QCOMPARE(m_results->rowCount(), closing.isEmpty() ? 3 : 0);
}

void tst_OvertureSearch::wholeFileAnswerKeepsOnlyTheRange_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("first"); // the first byte kept
    // A file larger than any body the client takes: only the asked part is kept of it.
    QTest::newRow("a part") << qint64(1000) << qint64(100) << qint64(1000);
    // A negative offset asks for the last length bytes. The first byte kept is 41943040 - 64 =
    // 41942976.
    QTest::newRow("the end") << qint64(-1) << qint64(64) << qint64(40 * 1024 * 1024 - 64);
}

void tst_OvertureSearch::wholeFileAnswerKeepsOnlyTheRange()
{
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(qint64, first);
    QByteArray file(40 * 1024 * 1024, Qt::Uninitialized);
    // 251 shares no factor with a power of two, so a piece shifted by a whole buffer holds
    // different bytes and fails the comparison.
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i % 251);
    // A fixed answer that ignores the Range header: status 200 and all 40 MB, which the client has
    // to cut down by itself.
    m_server->route("/big.parquet", FixtureServer::text(file, "application/octet-stream"));
    DownloaderClient client;
    PageRequest request;
    request.url = m_server->url(u"/big.parquet"_qs);
    request.raw = true;
    request.rangeOffset = offset;
    request.rangeLength = length;
    const PageResult result = client.downloader.download(request);
    QVERIFY(result.ok);
    QVERIFY(result.wholeFile);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.data, file.mid(first, length));
    // The end in the header is inclusive, so offset 1000 and length 100 must go out as
    // "bytes=1000-1099", and the last 64 bytes as "bytes=-64".
    QCOMPARE(m_server->requests().constLast().header("Range"),
        offset < 0 ? "bytes=-" + QByteArray::number(length)
                   : "bytes=" + QByteArray::number(offset) + '-' + QByteArray::number(offset + length - 1));
}

void tst_OvertureSearch::fileChangedWhileRead()
{
    // A new version appears after the footer was read: what was read of the old one is let go
    // and the new one is read from its footer.
    m_store.beforeRead = [this](int read) {
        if (read == 2)
            m_store.lastModified = "Wed, 02 Dec 2026 10:00:00 GMT";
    };
    SearchEnd end = run(u"dentist"_qs);
    QVERIFY2(!end.failed, qPrintable(end.closing));
    QCOMPARE(m_results->rowCount(), 3);
    int heads = 0;
    for (const FixtureServer::Request &r : requestsUnder("/files/places-west"))
        heads += r.method == "HEAD";
    // One HEAD for each version: the first when the file is opened, the second when reading starts
    // over.
    QCOMPARE(heads, 2);

    // A file that changes under every reading ends the run.
    freshSession();
    // With the ranges of the first half still kept, the run could do with fewer reads, and the
    // hook changes the date only when bytes are asked for.
    QDir(m_cacheHome.path()).removeRecursively();
    m_store.beforeRead = [this](int read) {
        // The seconds run from 10 to 49, so they have two digits, and neighbouring reads differ
        // even at the wrap: read 39 gives 49, read 40 gives 10.
        m_store.lastModified = "Thu, 03 Dec 2026 10:00:" + QByteArray::number(10 + read % 40) + " GMT";
    };
    end = run(u"dentist"_qs);
    QVERIFY2(end.failed, qPrintable(listedIds().join(u' ')));
    QVERIFY2(end.closing.endsWith(u"changed while it was read."_qs), qPrintable(end.closing));
}

void tst_OvertureSearch::secondSearchReadsNothingAgain()
{
    QVERIFY(!run(u"dentist"_qs).failed);
    QCOMPARE(m_results->rowCount(), 3);
    QVERIFY(QFileInfo(OvertureCache::defaultFolder()).isDir());
    QVERIFY(OvertureCache::defaultFolder().startsWith(m_cacheHome.path() + u"/Velmora/Quorvex/overture"_qs));
    m_server->clearRequests();
    freshSession();
    QVERIFY(!run(u"dentist"_qs).failed);
    QCOMPARE(m_results->rowCount(), 3);
    // The HEAD has to go out even when all bytes are kept, since its date tells whether they still
    // belong to the current file.
    for (const FixtureServer::Request &r : requestsUnder("/files/"))
        QCOMPARE(r.method, QByteArray("HEAD"));

    // A new version of the file is read anew, never mixed with what was kept.
    m_server->clearRequests();
    freshSession();
    // Only the date differs, the bytes are the same. The new requests therefore come from the
    // version being part of what the cache looks up.
    m_store.lastModified = "Fri, 04 Dec 2026 10:00:00 GMT";
    QVERIFY(!run(u"dentist"_qs).failed);
    QCOMPARE(m_results->rowCount(), 3);
    int ranged = 0;
    for (const FixtureServer::Request &r : requestsUnder("/files/"))
        ranged += r.method == "GET";
    QVERIFY(ranged > 0);
}

void tst_OvertureSearch::cacheDropsTheOldestFirst()
{
    QTemporaryDir folder;
    // Room for 250 bytes, so two pieces of 100 fit and the third forces one out.
    OvertureCache cache(folder.path(), 250);
    const QString key = OvertureCache::fileKey(u"https://store/a.parquet"_qs, 1000, "v1");
    cache.keep(key, 0, QByteArray(100, 'a'));
    // The waits set the uses apart in time, so that there is no doubt which piece is the oldest.
    QTest::qWait(20);
    cache.keep(key, 100, QByteArray(100, 'b'));
    QByteArray bytes;
    QTest::qWait(20);
    QVERIFY(cache.read(key, 10, 20, bytes)); // used again: now the newest
    QCOMPARE(bytes, QByteArray(20, 'a'));
    QTest::qWait(20);
    // This would make 300 bytes. Piece a was read after b was kept, so b is now the oldest and
    // goes, which leaves 200.
    cache.keep(key, 200, QByteArray(100, 'c'));
    QVERIFY(cache.read(key, 0, 100, bytes));
    QVERIFY(!cache.read(key, 100, 100, bytes)); // dropped
    // A read may start inside a kept piece: c covers 200 to 299, and 250 to 299 lies within it.
    QVERIFY(cache.read(key, 250, 50, bytes));
    QCOMPARE(bytes, QByteArray(50, 'c'));
    // Another version of the same address shares nothing.
    QVERIFY(!cache.read(OvertureCache::fileKey(u"https://store/a.parquet"_qs, 1000, "v2"), 0, 10, bytes));
    // Bytes 250 to 299 are there, but 300 to 349 are not; a read is answered in full or not at
    // all.
    QVERIFY(!cache.read(key, 250, 100, bytes)); // past what was kept
}

// A file with a page index (parquet-wasm's) is read page by page: of the one row group that can
// hold the circle only the pages that can; the answer is that of the same rows written without
// an index (DuckDB's).
void tst_OvertureSearch::pageIndexLeavesOutPages()
{
    m_server->route("/nominatim/search",
        FixtureServer::text(R"([{"lat":"52.39","lon":"14.2","boundingbox":["52.3","52.5","14.1","14.3"],)"
                            R"("address":{"country_code":"de"}}])",
            "application/json"));
    // A configured file may also be an address. It leads straight to the east file without the
    // catalog.
    m_services.overtureFiles = m_server->url(u"/files/places-east.parquet"_qs);
    QVERIFY(!run(u"bakery"_qs, 1500).failed);
    const QStringList indexed = listedIds();
    QVERIFY(!indexed.isEmpty());
    // Its four row groups are about as large; the circle lies in one, in a part of its pages.
    const qint64 read = bytesAsked("/files/places-east.parquet");
    // The prefix used above ends in ".parquet", so it does not take in the requests for the DuckDB
    // file.
    const qint64 group = m_store.files.value("/files/places-east.parquet").size() / 4;
    // The multiplication comes first, as 7 / 10 alone would be 0 in whole numbers. For a group of
    // 100000 bytes the limit is 70000, so reading the whole group would fail.
    QVERIFY2(read < group * 7 / 10, qPrintable(u"%1 of %2"_qs.arg(read).arg(group)));

    freshSession();
    clearOsmGeocodingMemory();
    // This file has its own address and so its own cache entries; what was kept of the first
    // cannot answer for it.
    m_services.overtureFiles = m_server->url(u"/files/places-east-duckdb.parquet"_qs);
    QVERIFY(!run(u"bakery"_qs, 1500).failed);
    QCOMPARE(listedIds(), indexed);
}

void tst_OvertureSearch::busyStoreIsAskedAgain()
{
    // Two refusals and then an answer: the third try is the last one allowed, so this is the most
    // a run can get over at one address.
    m_store.failuresLeft = 2;
    const SearchEnd end = run(u"dentist"_qs);
    QVERIFY2(!end.failed, qPrintable(end.closing));
    QCOMPARE(m_results->rowCount(), 3);
    // Matches the Retry-After of 1 that the store sends with its 503.
    QVERIFY(m_status.contains(u"Directory busy, trying again in 1 seconds..."_qs));

    // Still busy after the retries: the other store is asked, then the run fails.
    freshSession();
    clearOsmGeocodingMemory();
    QDir(m_cacheHome.path()).removeRecursively();
    // More than three tries at each of the two addresses can use up, so no request gets through.
    m_store.failuresLeft = 100;
    const SearchEnd busy = run(u"dentist"_qs);
    QVERIFY(busy.failed);
    QCOMPARE(busy.closing,
        u"Directory failed: the place file %1/files/places-west.parquet?azure is still busy after 3 tries."_qs
            .arg(m_server->url(QString())));
}

void tst_OvertureSearch::requestsGoThroughTheProxy()
{
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    m_settings.rNoProxy = false;
    m_settings.rUseProxy = true;
    m_settings.eHost = u"127.0.0.1"_qs;
    m_settings.ePort = QString::number(proxy.port());
    QVERIFY(!run(u"dentist"_qs).failed);
    QCOMPARE(m_results->rowCount(), 3);
    const auto requests = m_server->requests();
    QVERIFY(!requests.isEmpty());
    // Covers the geocoder and the catalog as well as the place files, as all of them are on this
    // one server.
    for (const FixtureServer::Request &r : requests)
        QVERIFY2(r.throughProxy, r.pathAndQuery.constData());

    // A proxy that is gone: nothing goes out directly.
    proxy.stop();
    m_server->clearRequests();
    // Session, geocoding memory and cache are all cleared so that the run needs the network again.
    // Otherwise an empty request list could simply mean that the answers were remembered.
    freshSession();
    clearOsmGeocodingMemory();
    QDir(m_cacheHome.path()).removeRecursively();
    const SearchEnd end = run(u"dentist"_qs);
    // A lost proxy may end the run as a failure or by stopping the session; either will do, as
    // long as the server saw nothing.
    QVERIFY(end.failed || m_session->flags.ShouldStop);
    QVERIFY(m_server->requests().isEmpty());
}

void tst_OvertureSearch::stopEndsTheTransfer()
{
    // The first read of column data hangs half-way; Stop comes while it hangs.
    m_store.stallAtRead = 2;
    // Needed for more than the timer: without a hook the reads are not counted and the stall would
    // not set in.
    m_store.beforeRead = [this](int read) {
        // The timer can fire only because the search lets events run while it waits. It is tied to
        // the session, so it falls away if the session is destroyed first.
        if (read == 2)
            QTimer::singleShot(300, m_session.get(), [this] { m_session->stop(); });
    };
    QElapsedTimer clock;
    clock.start();
    const SearchEnd end = run(u"dentist"_qs);
    // The stalled answer would not end by itself, so a quick return shows that the stop broke off
    // the transfer. The limit leaves room for the 300 ms before the stop.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // A stopped run is not a failed one, and no rows come from the half-read data.
    QVERIFY(!end.failed);
    QCOMPARE(m_results->rowCount(), 0);
}

// The class with Q_OBJECT is defined in this source file and not in a header, so moc's output has
// to be included after it.
QTEST_MAIN(tst_OvertureSearch)
#include "tst_overturesearch.moc"
