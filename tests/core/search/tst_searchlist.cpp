/*
 * Feeds text to the list parser and runs whole lists of searches through a SearchRun, with a local
 * server answering the geocoding and place queries. For each test, init builds a new server,
 * result model and session, empties the recorder and sets the answers for both service paths. A
 * test then calls startList, which comes back only when the list is over, so its effects can be
 * compared at once. Those effects are the rows in the model, the runs noted by the recorder, the
 * requests the server saw and the status texts gathered from a signal.
 */
#include "FixtureServer.h"
#include "ScriptedPrompter.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/LeadRecorder.h"
#include "search/SearchList.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmPlaceSource.h"

#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

namespace {

// The one place found for any location but "nowhere". As Nominatim does, it gives the box as
// strings in the order south, north, west, east. Since Köln and Bonn get the same answer, a second
// location finds the same places again.
const QByteArray kNominatim
    = R"([{"place_id":1,"osm_type":"relation","osm_id":5,"lat":"50.94","lon":"6.96",)"
      R"("display_name":"Somewhere","boundingbox":["50.83","51.08","6.77","7.16"]}])";

// Id 3 gives a place named P3, which the session lists as node/3. Each node has the same position,
// and it lies inside the box of kNominatim: 50.9 is between 50.83 and 51.08, 7.0 between 6.77 and
// 7.16.
QByteArray node(int id)
{
    return R"({"type":"node","id":)" + QByteArray::number(id)
        + R"(,"lat":50.9,"lon":7.0,"tags":{"name":"P)" + QByteArray::number(id) + "\"}}";
}

QByteArray overpass(const QList<int> &ids)
{
    QByteArrayList elements;
    for (const int id : ids)
        elements.append(node(id));
    return R"({"version":0.6,"generator":"Overpass API","elements":[)" + elements.join(',') + "]}";
}

// Keeps what the journal would keep of each run.
class RunRecorder final : public LeadRecorder
{
public:
    // The outcome starts as Completed, so it cannot by itself show that a run came to its end;
    // ended does that, as it turns true only in runEnded.
    struct Run
    {
        RunDescription description;
        QStringList ids;
        RunOutcome outcome = RunOutcome::Completed;
        bool ended = false;
    };

    // Opens a new entry, to which the rows and the end reported after it belong until the next run
    // starts.
    bool runStarted(const RunDescription &run) override
    {
        runs.append({ run, {}, RunOutcome::Completed, false });
        return true;
    }
    // Needs a runStarted before it, as does runEnded: last() must not be called on an empty list.
    void rowListed(const LeadRow &row) override { runs.last().ids.append(row[PlaceIdValue]); }
    void runEnded(RunOutcome outcome) override
    {
        runs.last().outcome = outcome;
        runs.last().ended = true;
    }
    // The known ids are a set filled by the test before the run, so they are ready at once and
    // waitForKnownIds has nothing to do.
    bool knownIdsReady() const override { return true; }
    void waitForKnownIds(const std::function<bool()> &) override { }
    // Looks only in the set a test fills. Ids noted in runs are not added to it, so a place listed
    // earlier in the same list does not count as known here.
    bool knownFromEarlierRun(const QString &placeId) const override
    {
        return known.contains(placeId);
    }
    void rowsDeleted(const QStringList &) override { }

    QList<Run> runs;
    QSet<QString> known; // ids that earlier runs listed
};

} // namespace

// Lists of searches run one after the other as one run, against loopback stand-ins for the
// OpenStreetMap geocoder and query service.
class tst_SearchList : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after each test function, and for a test with data
    // around each row of it.
    void init();
    void cleanup();
    void readsListFiles_data();
    void readsListFiles();
    void listLinesDropBlanks();
    void everyCategoryForEachLocationInTurn();
    void singleSearchSaysNothingOfAList();
    void checksEverySearchFirst();
    void unknownLocationIsReportedAndTheListGoesOn();
    void failedDirectoryEndsTheList();
    void stopEndsTheWholeList();
    void skippingKnownPlacesContinuesAStoppedList();

private:
    QStringList panelTexts(int panel) const;
    int requestsFor(const QByteArray &path, const QString &field, const QString &value) const;
    QStringList listedNames() const;

    std::unique_ptr<FixtureServer> m_server;
    // The session works from this object, not from a snapshot taken in init: a test may still
    // change a setting after init and before startList.
    Settings m_settings;
    ServicesConfig m_services;
    std::unique_ptr<ResultModel> m_results;
    ScriptedPrompter m_prompter;
    std::unique_ptr<SearchSession> m_session;
    RunRecorder m_recorder;
    QList<QPair<int, QString>> m_status;
};

void tst_SearchList::init()
{
    // The geocoder's memory is not held by any object rebuilt below, so it has to be emptied by
    // hand. An answer left from an earlier test would upset the tests that count geocoding
    // requests.
    clearOsmGeocodingMemory();
    m_server = std::make_unique<FixtureServer>();
    QVERIFY(m_server->start());
    m_settings = Settings {};
    m_settings.eRandom = u"0"_qs;
    m_settings.cmbPlaceSource = u"openstreetmap"_qs;
    m_services = ServicesConfig {};
    m_services.nominatimUrl = m_server->url(u"/nominatim/search"_qs);
    m_services.overpassUrl = m_server->url(u"/overpass/api/interpreter"_qs);
    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(m_settings, m_services, *m_results, m_prompter);
    // Emptied in place, not made anew: the session is given its address, which stays the same for
    // all tests.
    m_recorder = RunRecorder {};
    m_session->setRecorder(&m_recorder);
    m_status.clear();
    // The connection ends with the session that cleanup deletes, so each test has just one and no
    // text is noted twice.
    connect(m_session.get(), &SearchSession::statusTextChanged, this,
        [this](int panel, const QString &text) {
            m_status.append({ panel, text });
        });
    // The value of q is fully decoded before it is compared. An empty JSON array is how the
    // geocoder says that it found nothing.
    m_server->route("/nominatim/search", [](const FixtureServer::Request &request) {
        const QString q = QUrlQuery(
            QString::fromUtf8(request.pathAndQuery.mid(request.pathAndQuery.indexOf('?') + 1)))
                              .queryItemValue(u"q"_qs, QUrl::FullyDecoded);
        return FixtureServer::text(
            q == u"nowhere"_qs ? QByteArray("[]") : kNominatim, "application/json");
    });
    // Dentists are places 1 and 2, bakeries 2 and 3: place 2 is both.
    m_server->route("/overpass/api/interpreter", [](const FixtureServer::Request &request) {
        // The query is posted percent-encoded, so it is decoded before words are looked for in it.
        // The category's own word must reach the query for this to work. A category that is
        // neither "dentist" nor "broken" gets places 2 and 3.
        const QByteArray query = QByteArray::fromPercentEncoding(request.body);
        if (query.contains("broken"))
            return FixtureServer::text("oops", "text/plain", 500);
        return FixtureServer::text(
            overpass(query.contains("dentist") ? QList<int> { 1, 2 } : QList<int> { 2, 3 }),
            "application/json");
    });
}

// The session goes first, as it was given the model by reference and sends its requests to the
// server.
void tst_SearchList::cleanup()
{
    m_session.reset();
    m_results.reset();
    m_server.reset();
}

// Keeps the order in which the texts arrived, so last() of the result is what the panel showed at
// the end.
QStringList tst_SearchList::panelTexts(int panel) const
{
    QStringList texts;
    for (const auto &[p, text] : m_status) {
        if (p == panel)
            texts.append(text);
    }
    return texts;
}

// Counts requests by path and by the decoded value of one query field. A request without that
// field reads as an empty value, so asking for an empty value would count it too.
int tst_SearchList::requestsFor(
    const QByteArray &path, const QString &field, const QString &value) const
{
    int count = 0;
    for (const FixtureServer::Request &r : m_server->requests()) {
        if (r.path() != path)
            continue;
        const QByteArray query = r.pathAndQuery.mid(r.pathAndQuery.indexOf('?') + 1);
        if (QUrlQuery(QString::fromUtf8(query)).queryItemValue(field, QUrl::FullyDecoded) == value)
            ++count;
    }
    return count;
}

// One line per row in the model's order, such as "dentists|Köln|P1", so that one comparison covers
// the order, the search a row belongs to and the place.
QStringList tst_SearchList::listedNames() const
{
    QStringList names;
    for (int row = 0; row < m_results->rowCount(); ++row)
        names.append(m_results->value(row, ColCategory) + u'|' + m_results->value(row, ColLocation)
            + u'|' + m_results->value(row, ColBusinessName));
    return names;
}

void tst_SearchList::readsListFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SearchRequest>>("searches");
    QTest::addColumn<QString>("error");

    // Blanks around a value go, but ";|" stays as plain text because only the tab separates
    // fields. The second line has no radius and gets the 250 that readsListFiles passes as the
    // default.
    QTest::newRow("radius given or not, blanks around values")
        << u"dentists\tK\u00f6ln\t5000\r\n  bakery ;|\t Bonn \n"_qs
        << QList<SearchRequest> { { u"dentists"_qs, u"K\u00f6ln"_qs, u"5000"_qs },
               { u"bakery ;|"_qs, u"Bonn"_qs, u"250"_qs } }
        << QString();
    QTest::newRow("comments, blank lines, an empty radius")
        << u"# dentists first\n\n   \n  # indented comment\ndentists\tBonn\t\n"_qs
        << QList<SearchRequest> { { u"dentists"_qs, u"Bonn"_qs, u"250"_qs } } << QString();
    QTest::newRow("a # inside a value is text")
        << u"shop #1\tBonn"_qs << QList<SearchRequest> { { u"shop #1"_qs, u"Bonn"_qs, u"250"_qs } }
        << QString();
    QTest::newRow("no tab") << u"# list\ndentists Bonn\n"_qs << QList<SearchRequest> {}
                            << u"line 2: expected CATEGORY<TAB>LOCATION<TAB>RADIUS"_qs;
    QTest::newRow("four fields") << u"a\tb\t1\tx"_qs << QList<SearchRequest> {}
                                 << u"line 1: more than three fields "
                                    "(CATEGORY<TAB>LOCATION<TAB>RADIUS)"_qs;
    QTest::newRow("empty category")
        << u"a\tb\n\t Bonn"_qs << QList<SearchRequest> {} << u"line 2: the category is empty"_qs;
    QTest::newRow("empty location")
        << u"a\t  \t5"_qs << QList<SearchRequest> {} << u"line 1: the location is empty"_qs;
    // The rule of --radius: a sign, a unit or an exponent is refused, not read leniently.
    for (const QString &radius :
        { u"5 km"_qs, u"-1000"_qs, u"+1000"_qs, u"1e3"_qs, u"2147483648"_qs }) {
        QTest::addRow("radius \"%s\", good lines before it", qPrintable(radius))
            << u"a\tb\nc\td\n\ne\tf\t"_qs + radius << QList<SearchRequest> {}
            << u"line 4: the radius is not a whole number of meters from 0 up: "_qs + radius;
    }
}

void tst_SearchList::readsListFiles()
{
    QFETCH(QString, text);
    QFETCH(QList<SearchRequest>, searches);
    QFETCH(QString, error);
    // One entry is there beforehand. After a good text it must be gone, so the list is replaced
    // and not added to. After a bad one the size must still be 1: the two good lines before a bad
    // radius would make it 2 or 3.
    QList<SearchRequest> read { { u"left"_qs, u"over"_qs, u"0"_qs } };
    QString message;
    QCOMPARE(readSearchList(text, u"250"_qs, read, message), error.isEmpty());
    QCOMPARE(message, error);
    // A bad file gives no search at all.
    if (error.isEmpty())
        QCOMPARE(read, searches);
    else
        QCOMPARE(read.size(), 1);
}

void tst_SearchList::listLinesDropBlanks()
{
    // CR LF, LF and a lone CR each end a line. The line with only a tab is dropped like the empty
    // one, and "bakery; cakes|pies" stays one value.
    QCOMPARE(listLines(u"  dentists \r\n\n\t\nbakery; cakes|pies\rBonn"_qs),
        (QStringList { u"dentists"_qs, u"bakery; cakes|pies"_qs, u"Bonn"_qs }));
    // The location is the outer loop: both categories for Köln come before the first one for Bonn.
    QCOMPARE(
        crossSearches({ u"dentists"_qs, u"bakery"_qs }, { u"K\u00f6ln"_qs, u"Bonn"_qs }, u"0"_qs),
        (QList<SearchRequest> { { u"dentists"_qs, u"K\u00f6ln"_qs, u"0"_qs },
            { u"bakery"_qs, u"K\u00f6ln"_qs, u"0"_qs }, { u"dentists"_qs, u"Bonn"_qs, u"0"_qs },
            { u"bakery"_qs, u"Bonn"_qs, u"0"_qs } }));
}

// Dentists and bakeries in Köln, then in Bonn: four runs in the journal, each with its own
// category and location; a place is listed once in the whole list; each location geocoded
// once; the completion said once, at the end.
void tst_SearchList::everyCategoryForEachLocationInTurn()
{
    SearchRun run(*m_session);
    QCOMPARE(run.startList(crossSearches(
                 { u"dentists"_qs, u"bakery"_qs }, { u"K\u00f6ln"_qs, u"Bonn"_qs }, u"100"_qs)),
        SearchRun::Outcome::Ran);

    // Dentists list places 1 and 2. Bakeries find 2 and 3, of which only 3 is new. Bonn finds the
    // same three places, so the last two runs are recorded without a row.
    QCOMPARE(listedNames(),
        (QStringList {
            u"dentists|K\u00f6ln|P1"_qs, u"dentists|K\u00f6ln|P2"_qs, u"bakery|K\u00f6ln|P3"_qs }));
    QCOMPARE(m_recorder.runs.size(), 4);
    const QList<QPair<QString, QString>> expected { { u"dentists"_qs, u"K\u00f6ln"_qs },
        { u"bakery"_qs, u"K\u00f6ln"_qs }, { u"dentists"_qs, u"Bonn"_qs },
        { u"bakery"_qs, u"Bonn"_qs } };
    const QList<QStringList> ids { { u"node/1"_qs, u"node/2"_qs }, { u"node/3"_qs }, {}, {} };
    for (qsizetype i = 0; i < 4; ++i) {
        const RunRecorder::Run &r = m_recorder.runs.at(i);
        QCOMPARE(r.description.category, expected.at(i).first);
        QCOMPARE(r.description.location, expected.at(i).second);
        QCOMPARE(r.description.radius, 100);
        QCOMPARE(r.ids, ids.at(i));
        QVERIFY(r.ended);
        QCOMPARE(r.outcome, RunOutcome::Completed);
    }
    // Two searches use each location, yet the geocoder is asked about it once.
    QCOMPARE(requestsFor("/nominatim/search", u"q"_qs, u"K\u00f6ln"_qs), 1);
    QCOMPARE(requestsFor("/nominatim/search", u"q"_qs, u"Bonn"_qs), 1);

    const QStringList texts = panelTexts(0);
    QStringList starts;
    for (const QString &text : texts) {
        if (text.startsWith(u"Search "_qs))
            starts.append(text);
    }
    QCOMPARE(starts,
        (QStringList { u"Search 1 of 4: dentists in K\u00f6ln"_qs,
            u"Search 2 of 4: bakery in K\u00f6ln"_qs, u"Search 3 of 4: dentists in Bonn"_qs,
            u"Search 4 of 4: bakery in Bonn"_qs }));
    QCOMPARE(texts.filter(u"Process Completed!"_qs).size(), 1);
    QCOMPARE(texts.last(), u"Process Completed!"_qs);
}

void tst_SearchList::singleSearchSaysNothingOfAList()
{
    SearchRun run(*m_session);
    QCOMPARE(run.startList({ { u"dentists"_qs, u"Bonn"_qs, u"0"_qs } }), SearchRun::Outcome::Ran);
    // The "Search 1 of 4" texts belong to lists of two or more searches.
    QVERIFY(panelTexts(0).filter(u"Search "_qs).isEmpty());
    QCOMPARE(panelTexts(0).last(), u"Process Completed!"_qs);
    QCOMPARE(m_results->rowCount(), 2);
}

// A search of the list without a category or location is warned of before anything is fetched.
void tst_SearchList::checksEverySearchFirst()
{
    SearchRun run(*m_session);
    // init does not renew the prompter, so texts from earlier tests would still be in it.
    m_prompter.texts.clear();
    // The first search is complete and could have run. That neither a request nor a run is seen
    // shows that the whole list is checked before its first search starts.
    QCOMPARE(run.startList(
                 { { u"dentists"_qs, u"Bonn"_qs, u"0"_qs }, { u"bakery"_qs, QString(), u"0"_qs } }),
        SearchRun::Outcome::MissingLocation);
    QCOMPARE(m_prompter.texts, QStringList { u"Please provide a location to search!"_qs });
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_recorder.runs.isEmpty());
}

void tst_SearchList::unknownLocationIsReportedAndTheListGoesOn()
{
    SearchRun run(*m_session);
    QCOMPARE(
        run.startList(crossSearches({ u"dentists"_qs }, { u"nowhere"_qs, u"Bonn"_qs }, u"0"_qs)),
        SearchRun::Outcome::Ran);
    QCOMPARE(m_results->rowCount(), 2);
    QVERIFY(panelTexts(0).contains(u"Location not found: nowhere"_qs));
    // Said again at the end, so that the searches after it do not hide it.
    QCOMPARE(panelTexts(0).last(), u"Process Completed! Location not found: nowhere"_qs);
    // The search for the unknown location is still a run of its own in the journal. It ends as
    // Completed with no rows, not as Failed.
    QCOMPARE(m_recorder.runs.size(), 2);
    QCOMPARE(m_recorder.runs.at(0).outcome, RunOutcome::Completed);
}

// Rows found before stay, the searches after it do not run, the run is failed.
void tst_SearchList::failedDirectoryEndsTheList()
{
    SearchRun run(*m_session);
    QCOMPARE(run.startList(crossSearches(
                 { u"dentists"_qs, u"broken"_qs, u"bakery"_qs }, { u"Bonn"_qs }, u"0"_qs)),
        SearchRun::Outcome::Failed);
    // The two dentists. A bakery search would have added place 3, and a third run would have been
    // recorded.
    QCOMPARE(m_results->rowCount(), 2);
    QCOMPARE(m_recorder.runs.size(), 2);
    QCOMPARE(m_recorder.runs.at(1).outcome, RunOutcome::Failed);
    QCOMPARE(panelTexts(0).last(),
        u"Directory failed: the query service answered 500 Internal Server Error."_qs);
    QVERIFY(panelTexts(0).filter(u"Process Completed!"_qs).isEmpty());
}

void tst_SearchList::stopEndsTheWholeList()
{
    // The second search's query hangs until Stop breaks it off.
    m_server->route("/overpass/api/interpreter", [](const FixtureServer::Request &request) {
        const QByteArray query = QByteArray::fromPercentEncoding(request.body);
        FixtureServer::Response response = FixtureServer::text(overpass({ 1 }), "application/json");
        if (query.contains("bakery"))
            response.delayMs = 60000;
        return response;
    });
    // startList keeps this function busy until the list ends, so Stop has to come from a timer
    // that fires while it waits. The timer looks every 10 ms for the text that announces the
    // second search.
    QTimer stopper;
    connect(&stopper, &QTimer::timeout, this, [this, &stopper] {
        if (panelTexts(0).contains(u"Search 2 of 3: bakery in Bonn"_qs)) {
            stopper.stop();
            // The announcement comes before the query, so Stop waits another 200 ms to hit the
            // query while it is under way. The polling timer is stopped first, so that this is set
            // up only once.
            QTimer::singleShot(200, m_session.get(), [this] { m_session->stop(); });
        }
    });
    stopper.start(10);
    SearchRun run(*m_session);
    QCOMPARE(run.startList(crossSearches(
                 { u"dentists"_qs, u"bakery"_qs, u"florist"_qs }, { u"Bonn"_qs }, u"0"_qs)),
        SearchRun::Outcome::Ran);
    // The florist search never starts, and the run that was broken off is told apart from the
    // completed one by its outcome.
    QCOMPARE(m_recorder.runs.size(), 2);
    QCOMPARE(m_recorder.runs.at(0).outcome, RunOutcome::Completed);
    QCOMPARE(m_recorder.runs.at(1).outcome, RunOutcome::Stopped);
    QVERIFY(panelTexts(0).filter(u"Process Completed!"_qs).isEmpty());
    // The downloader's own word may follow Stop's: the query it broke off.
    QVERIFY(panelTexts(0).contains(u"Process aborted by user."_qs));
    QVERIFY(!panelTexts(0).last().startsWith(u"Search "_qs));
    QCOMPARE(m_results->rowCount(), 1);
}

// With places of earlier runs skipped, running a list again lists only what it had not reached.
void tst_SearchList::skippingKnownPlacesContinuesAStoppedList()
{
    m_settings.cSkipKnown = true;
    m_recorder.known = { u"node/1"_qs, u"node/2"_qs }; // the dentists, listed before the stop
    SearchRun run(*m_session);
    QCOMPARE(
        run.startList(crossSearches({ u"dentists"_qs, u"bakery"_qs }, { u"Bonn"_qs }, u"0"_qs)),
        SearchRun::Outcome::Ran);
    // Dentists find 1 and 2, bakeries 2 and 3, so only place 3 is left. Place 2 turns up in both
    // searches but is counted once, which makes the number of skipped places 2 and not 3.
    QCOMPARE(listedNames(), QStringList { u"bakery|Bonn|P3"_qs });
    QCOMPARE(
        panelTexts(0).last(), u"Process Completed! Skipped places found in earlier runs: 2."_qs);
}

// Runs without a display. The moc file has to be included after it because the class with Q_OBJECT
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SearchList)
#include "tst_searchlist.moc"
