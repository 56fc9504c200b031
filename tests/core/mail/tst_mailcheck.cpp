/*
 * Checks how a mail domain gets its verdict and how a search session lists its rows by it. The
 * lookup tests ask a MailDomainLookup through a local dnsmasq, through a DNS-over-HTTPS fixture
 * behind tinyproxy, or against a socket that stays silent, and wait for its signal. The session
 * tests hand rows to a SearchSession and read the outcome from the ResultModel; several also
 * compare the DNS server's query count before and after. One dnsmasq and one cache folder serve
 * the whole class, while init() resets settings, session and stored verdicts, so a test changes
 * settings first and calls startSession() afterwards.
 */
#include "DnsAnswers.h"
#include "DnsmasqProcess.h"
#include "FixtureServer.h"
#include "ScriptedPrompter.h"
#include "TinyproxyProcess.h"
#include "mail/EmailSources.h"
#include "mail/MailCheck.h"
#include "mail/MailDomainCache.h"
#include "net/DnsMessage.h"
#include "net/MailDomainLookup.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QUrlQuery>
#include <memory>

using namespace DnsAnswers;

namespace {

// Names used below but not listed here, such as nothing.test, must stay absent, because tests
// expect "no such name" for them. serveDoh() answers for the same names, so both ways of asking
// can be held to the same verdicts.
const QStringList kRecords = {
    u"mx-host=mx.test,mail.mx.test,10"_qs,
    u"dns-rr=nullmx.test,15,000000"_qs, // RFC 7505: preference 0, exchange "."
    u"host-record=aonly.test,127.0.0.5"_qs,
    u"host-record=v6only.test,::5"_qs,
    u"txt-record=empty.test,hello"_qs,
};

// The verdict of every domain asked, waited for.
QHash<QString, MailVerdict> lookUpAll(MailDomainLookup &lookup, const QStringList &domains)
{
    // Keyed by domain, so the wait below is over once there are as many verdicts as domains. A
    // domain listed twice would fill one entry and make the wait run its full 20 seconds.
    QHash<QString, MailVerdict> verdicts;
    // Connected before the first lookUp(), so a verdict emitted during that very call is caught
    // too.
    QObject::connect(&lookup, &MailDomainLookup::verdictReady, &lookup,
        [&verdicts](
            const QString &domain, MailVerdict verdict) { verdicts.insert(domain, verdict); });
    for (const QString &domain : domains)
        lookup.lookUp(domain);
    (void)QTest::qWaitFor([&] { return verdicts.size() == domains.size(); }, 20000);
    // A domain that got no verdict at all shows as none of the three.
    for (const QString &domain : domains) {
        if (!verdicts.contains(domain))
            verdicts.insert(domain, MailVerdict(-1));
    }
    return verdicts;
}

// A DoH server: answers GET /dns-query?dns=... from a table of names.
void serveDoh(FixtureServer &server)
{
    // The first matching branch answers. aonly.test asked for MX (type 15) matches no branch of
    // its own and falls to the one for existing names, an empty answer; asked for A (type 1) it
    // gets its address. gone.test and gone.nothing.test are kept out of that branch by their
    // prefix and end in the last one, "no such name".
    server.route("/dns-query", [](const FixtureServer::Request &request) {
        // Without a '?' indexOf() gives -1, so the whole path is parsed as a query, and that has
        // no dns item.
        const QUrlQuery query(
            QString::fromLatin1(request.pathAndQuery.mid(request.pathAndQuery.indexOf('?') + 1)));
        // DNS over HTTPS uses the URL alphabet, with '-' and '_' for '+' and '/'. The default
        // decoding would skip those two characters and garble the message.
        const QByteArray message = QByteArray::fromBase64(
            query.queryItemValue(u"dns"_qs).toLatin1(), QByteArray::Base64UrlEncoding);
        QByteArray name;
        quint16 type = 0;
        // The request itself is tested here: a missing media type or an unreadable question gets a
        // 400 instead of DNS data, and the verdicts expected by the tests would not come.
        if (request.header("Accept") != "application/dns-message" || !question(message, name, type))
            return FixtureServer::text("bad request", "text/plain", 400);
        QByteArray body;
        if (name == "mx.test" && type == 15)
            body = answer(message, 0, { mx(10, "mail.mx.test") });
        else if (name == "nullmx.test" && type == 15)
            body = answer(message, 0, { mx(0, ".") });
        else if (name == "aonly.test" && type == 1)
            body = answer(message, 0, { address(QHostAddress(u"192.0.2.5"_qs)) });
        else if (name == "servfail.test")
            body = answer(message, 2, {});
        else if (name == "junk.test")
            body = "<html>not dns</html>";
        // "No such name", but for another question: another name, another id, none at all.
        else if (name == "othername.test")
            body = answer(dnsQuery(u"gone.test"_qs, DnsType(type)), 3, {});
        else if (name == "otherid.test")
            body = answer(QByteArray("\x12\x34") + message.mid(2), 3, {});
        else if (name == "bare.test")
            body = QByteArray::fromHex("000081830000000000000000");
        else if (name == "upper.test")
            body = answer(message.toUpper(), 0, { mx(10, "mail.upper.test") });
        else if (name == "status.test")
            return FixtureServer::text("down", "text/plain", 503);
        else if (name.endsWith(".test") && name != "nothing.test" && !name.startsWith("gone"))
            body = answer(message, 0, {}); // the name exists, without such records
        else
            body = answer(message, 3, {});
        // The page for junk.test goes out under the DNS media type too, so a client has to notice
        // from the body that it is no DNS message.
        return FixtureServer::text(body, "application/dns-message");
    });
}

} // namespace

// Qt Test calls initTestCase() once and init() before each test function and each of its data
// rows.
class tst_MailCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void systemResolver_data();
    void systemResolver();
    void silentServerIsUnknownInOwnTime();
    void overHttpsThroughProxy();
    void proxyModeWithoutProxyLooksUpNothing();
    void runListsInOrderAndKeepsVerdicts();
    void proxyModeSendsNoQueryOutside();
    void checkOffAsksNothing();
    void stopListsEveryRowTaken();
    void phonesReadBesideTheListKeepOrderAndValues_data();
    void phonesReadBesideTheListKeepOrderAndValues();

private:
    // Builds a new model and session from the settings as they stand. The nameserver and timeout
    // it sets can still be replaced afterwards, as the tests with a silent server do.
    void startSession();
    LeadRow row(const QString &id, const QString &email, const QString &website = QString()) const;
    void runRows(const QList<LeadRow> &rows);

    DnsmasqProcess m_dns;
    QTemporaryDir m_cache;
    Settings m_settings;
    ServicesConfig m_services;
    std::unique_ptr<ResultModel> m_results;
    ScriptedPrompter m_prompter;
    // Declared last and so destroyed first, before the model and the prompter that its constructor
    // was given.
    std::unique_ptr<SearchSession> m_session;
};

void tst_MailCheck::initTestCase()
{
    // The verdicts kept between runs go to a folder of this test alone.
    QVERIFY(m_cache.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
    // A failure in initTestCase() ends the whole run, so without dnsmasq no test starts and the
    // error text tells why.
    QVERIFY2(m_dns.start(kRecords), qPrintable(m_dns.errorText()));
}

void tst_MailCheck::init()
{
    // Tests switch the proxy on or the mail check off; without a fresh start those choices would
    // reach the next test.
    m_settings = Settings {};
    m_settings.eRandom = u"0"_qs;
    m_settings.eSitesAtOnce = 1;
    m_services = ServicesConfig {};
    // Every test that uses a proxy points this at its own server.
    m_services.dohUrl = u"http://127.0.0.1:9/dns-query"_qs;
    // The old session has to go here, because startSession() replaces the model first and a
    // session still alive would then refer to a destroyed one.
    m_session.reset();
    // Verdicts stored by one test would answer for the next: the lookup counts would come out too
    // low, and mx.test would be found in the cache where stopListsEveryRowTaken() expects it
    // missing.
    QFile::remove(
        qEnvironmentVariable("XDG_CACHE_HOME") + u"/Velmora/Quorvex/osm-geocoding.sqlite"_qs);
}

void tst_MailCheck::systemResolver_data()
{
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("verdict");
    QTest::newRow("mx") << u"mx.test"_qs << int(MailVerdict::Accepts);
    QTest::newRow("null mx") << u"nullmx.test"_qs << int(MailVerdict::NoMail);
    QTest::newRow("address only (implicit mx)") << u"aonly.test"_qs << int(MailVerdict::Accepts);
    QTest::newRow("ipv6 address only") << u"v6only.test"_qs << int(MailVerdict::Accepts);
    // empty.test exists but has a TXT record alone, while nothing.test in the next row does not
    // exist. Two different DNS answers have to lead to the same NoMail.
    QTest::newRow("neither mx nor address") << u"empty.test"_qs << int(MailVerdict::NoMail);
    QTest::newRow("nxdomain") << u"nothing.test"_qs << int(MailVerdict::NoMail);
}

// Each name is asked twice, first of dnsmasq and then of an address without a server. The second
// half matters most for the NoMail rows, where a failed query could easily pass for an empty
// answer.
void tst_MailCheck::systemResolver()
{
    QFETCH(QString, domain);
    QFETCH(int, verdict);
    MailLookupWay way;
    way.nameserver = m_dns.address();
    MailDomainLookup lookup(way);
    QCOMPARE(int(lookUpAll(lookup, { domain }).value(domain)), verdict);

    // Where no server listens, the same names are unknown: a failed resolver is never taken
    // for an empty answer.
    MailLookupWay none;
    none.nameserver = DnsmasqProcess::unusedLoopbackAddress();
    MailDomainLookup refused(none);
    QCOMPARE(lookUpAll(refused, { domain }).value(domain), MailVerdict::Unknown);
}

void tst_MailCheck::silentServerIsUnknownInOwnTime()
{
    // A bound socket that is never read takes the query without a reply. On an address with no
    // socket the system could report the port as unreachable, and the lookup would fail early
    // instead of timing out.
    QUdpSocket silent;
    const QHostAddress address = DnsmasqProcess::unusedLoopbackAddress();
    // The nameserver is given as an address without a port, so the socket has to sit on the DNS
    // port 53. Binding a port that low may need extra rights on the machine.
    QVERIFY(silent.bind(address, 53));
    MailLookupWay way;
    way.nameserver = address;
    // Even with three waits in turn for each of the two domains, 2 * 3 * 300 = 1800 ms stay under
    // the 3000 ms allowed below.
    way.timeoutMs = 300;
    MailDomainLookup lookup(way);
    QElapsedTimer timer;
    timer.start();
    const auto verdicts = lookUpAll(lookup, { u"mx.test"_qs, u"aonly.test"_qs });
    QCOMPARE(verdicts.value(u"mx.test"_qs), MailVerdict::Unknown);
    QCOMPARE(verdicts.value(u"aonly.test"_qs), MailVerdict::Unknown);
    // Long before the resolver's own ten seconds.
    QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    // The query is still waiting in the socket, which shows that it was sent and that Unknown came
    // from the silence.
    QVERIFY(silent.hasPendingDatagrams());
}

void tst_MailCheck::overHttpsThroughProxy()
{
    FixtureServer doh;
    QVERIFY(doh.start());
    serveDoh(doh);
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(u"anna"_qs, u"secret"_qs), qPrintable(proxy.errorText()));
    MailLookupWay way;
    way.kind = MailLookupWay::Kind::OverHttps;
    way.dohUrl = doh.url(u"/dns-query"_qs);
    way.proxy = { u"127.0.0.1"_qs, proxy.port(), true, u"anna"_qs, u"secret"_qs };
    MailDomainLookup lookup(way);
    // All twelve names go through one lookup object, so a failed answer for one domain must not
    // disturb the verdict of another.
    const auto verdicts = lookUpAll(lookup,
        { u"mx.test"_qs, u"nullmx.test"_qs, u"aonly.test"_qs, u"empty.test"_qs, u"nothing.test"_qs,
            u"servfail.test"_qs, u"junk.test"_qs, u"status.test"_qs, u"othername.test"_qs,
            u"otherid.test"_qs, u"bare.test"_qs, u"upper.test"_qs });
    QCOMPARE(verdicts.value(u"mx.test"_qs), MailVerdict::Accepts);
    QCOMPARE(verdicts.value(u"nullmx.test"_qs), MailVerdict::NoMail);
    QCOMPARE(verdicts.value(u"aonly.test"_qs), MailVerdict::Accepts);
    QCOMPARE(verdicts.value(u"empty.test"_qs), MailVerdict::NoMail);
    QCOMPARE(verdicts.value(u"nothing.test"_qs), MailVerdict::NoMail);
    // From here to bare.test no usable answer came. The last three carry "no such name" and would
    // turn into NoMail, and cost a good address, if the response code were read without comparing
    // id and question.
    QCOMPARE(verdicts.value(u"servfail.test"_qs), MailVerdict::Unknown);
    QCOMPARE(verdicts.value(u"junk.test"_qs), MailVerdict::Unknown);
    QCOMPARE(verdicts.value(u"status.test"_qs), MailVerdict::Unknown);
    QCOMPARE(verdicts.value(u"othername.test"_qs), MailVerdict::Unknown);
    QCOMPARE(verdicts.value(u"otherid.test"_qs), MailVerdict::Unknown);
    QCOMPARE(verdicts.value(u"bare.test"_qs), MailVerdict::Unknown);
    // The answer repeats the question in capitals. DNS names are equal regardless of case, so it
    // has to be accepted as the answer to this query.
    QCOMPARE(verdicts.value(u"upper.test"_qs), MailVerdict::Accepts);
    // The minimum checked below goes by domain in the order asked: one request for mx.test and
    // nullmx.test each, two for aonly.test (MX, A), three for empty.test (MX, A, AAAA) and at
    // least one for each of the other eight, 15 in all. Being a minimum, it leaves room for
    // further requests.
    QVERIFY(!doh.requests().isEmpty());
    for (const FixtureServer::Request &r : doh.requests()) {
        QVERIFY(r.throughProxy);
        QCOMPARE(r.method, QByteArray("GET"));
    }
    // MX, then A and AAAA where no MX came.
    QVERIFY(doh.requests().size() >= 1 + 1 + 2 + 3 + 1 + 1 + 1 + 1 + 4);

    // A wrong password is a failed lookup, not a verdict.
    way.proxy.password = u"wrong"_qs;
    // The same server has just given Accepts for mx.test, so the changed password alone makes the
    // difference.
    MailDomainLookup refused(way);
    QCOMPARE(lookUpAll(refused, { u"mx.test"_qs }).value(u"mx.test"_qs), MailVerdict::Unknown);
}

// Even this kind of lookup has to emit a verdict for the domain. If it stayed quiet, lookUpAll()
// would wait out its 20 seconds and put -1 in place of Unknown.
void tst_MailCheck::proxyModeWithoutProxyLooksUpNothing()
{
    MailLookupWay way;
    way.kind = MailLookupWay::Kind::Nothing;
    MailDomainLookup lookup(way);
    // The server is shared with the tests that ran before, so its count is compared with an
    // earlier reading and not with zero.
    const int before = m_dns.queryCount();
    QCOMPARE(lookUpAll(lookup, { u"mx.test"_qs }).value(u"mx.test"_qs), MailVerdict::Unknown);
    QCOMPARE(m_dns.queryCount(), before);
}

void tst_MailCheck::startSession()
{
    m_results = std::make_unique<ResultModel>();
    m_session = std::make_unique<SearchSession>(m_settings, m_services, *m_results, m_prompter);
    m_session->setNameserver(m_dns.address());
    m_session->setMailLookupTimeout(2000);
}

// The id also goes into the business name, so a row's place in the list can be checked by either.
// Phone and country are fixed and give +49301234567 in international form.
LeadRow tst_MailCheck::row(const QString &id, const QString &email, const QString &website) const
{
    LeadRow r;
    r[ColCategory] = u"shops"_qs;
    r[ColBusinessName] = u"Place "_qs + id;
    r[ColEmail] = email;
    r[ColWebsite] = website;
    r[ColPhone] = u"030 1234567"_qs;
    r[ColCountry] = u"DE"_qs;
    r[PlaceIdValue] = id;
    return r;
}

// Takes the rows through a complete run in the order the session needs. Callers read the model
// straight afterwards without waiting, so all rows must be listed by the time runEnded() returns.
void tst_MailCheck::runRows(const QList<LeadRow> &rows)
{
    m_session->runStarted(u"graph"_qs, u"shops"_qs, u"Berlin"_qs, 0);
    for (const LeadRow &r : rows)
        m_session->harvestThenList(
            r, QString(), [](LeadRow &, const SiteHarvest &) { return true; });
    m_session->finishHarvests();
    m_session->runEnded();
}

void tst_MailCheck::runListsInOrderAndKeepsVerdicts()
{
    startSession();
    // Six different domains: mx.test, gone.nothing.test, nullmx.test, aonly.test, empty.test and
    // unreachable.nothing.test. The rows mix good, bad and missing addresses, so their verdicts
    // can arrive in another order than the rows.
    const QList<LeadRow> rows = {
        row(u"1"_qs, u"jobs@mx.test;info@gone.nothing.test;anna@mx.test"_qs,
            u"http://www.mx.test"_qs),
        row(u"2"_qs, u"info@nullmx.test"_qs),
        row(u"3"_qs, QString()),
        row(u"4"_qs, u"kontakt@aonly.test;presse@empty.test"_qs),
        row(u"5"_qs, u"info@mx.test;x@unreachable.nothing.test"_qs),
    };
    const int before = m_dns.queryCount();
    runRows(rows);
    QCOMPARE(m_results->rowCount(), 5);
    const auto at = [this](int r, ResultColumn c) { return m_results->value(r, c); };
    for (int r = 0; r < 5; ++r)
        QCOMPARE(at(r, ColBusinessName), rows[r][ColBusinessName]);
    // An address whose domain takes no mail moves to the undeliverable column; the others keep
    // their order.
    QCOMPARE(at(0, ColEmail), u"jobs@mx.test;anna@mx.test"_qs);
    QCOMPARE(at(0, ColUndeliverable), u"info@gone.nothing.test"_qs);
    // Both remaining addresses are on the website's domain, and a person's mailbox ranks above
    // jobs.
    QCOMPARE(at(0, ColBestEmail), u"anna@mx.test"_qs);
    QCOMPARE(at(1, ColEmail), QString());
    QCOMPARE(at(1, ColUndeliverable), u"info@nullmx.test"_qs);
    QCOMPARE(at(1, ColBestEmail), QString());
    QCOMPARE(at(2, ColBestEmail), QString());
    QCOMPARE(at(3, ColEmail), u"kontakt@aonly.test"_qs);
    QCOMPARE(at(3, ColUndeliverable), u"presse@empty.test"_qs);
    QCOMPARE(at(4, ColBestEmail), u"info@mx.test"_qs);
    for (int r = 0; r < 5; ++r)
        QCOMPARE(at(r, ColInternationalPhone), u"+49301234567"_qs);
    // Each domain once, though mx.test comes three times.
    QCOMPARE(m_session->mailLookupsAsked(), 6);
    QVERIFY(m_dns.queryCount() > before);

    // The next run asks the DNS only for what was not known.
    const int afterFirst = m_dns.queryCount();
    // Read through a new cache object, so the verdict must have been stored by the run and not
    // just held in the session.
    QCOMPARE(MailDomainCache().load().value(u"nullmx.test"_qs), MailVerdict::NoMail);
    // Same session, second run: mx.test and nullmx.test come from the cache and fresh.nothing.test
    // is the one domain asked. The counter shows 1 and not 7, so it starts again with each run.
    // The model keeps its five rows, which puts this one at index 5.
    runRows({ row(u"6"_qs, u"info@mx.test;a@nullmx.test;b@fresh.nothing.test"_qs) });
    QCOMPARE(m_session->mailLookupsAsked(), 1);
    QCOMPARE(m_results->value(5, ColUndeliverable), u"a@nullmx.test;b@fresh.nothing.test"_qs);
    QVERIFY(m_dns.queryCount() > afterFirst);
}

void tst_MailCheck::proxyModeSendsNoQueryOutside()
{
    FixtureServer doh;
    QVERIFY(doh.start());
    serveDoh(doh);
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    // Proxy and DoH address have to be in place before startSession() builds the session from
    // them.
    m_services.dohUrl = doh.url(u"/dns-query"_qs);
    m_settings.rNoProxy = false;
    m_settings.rUseProxy = true;
    m_settings.eHost = u"127.0.0.1"_qs;
    m_settings.ePort = QString::number(proxy.port());
    startSession();
    // startSession() has named dnsmasq as the nameserver, so a lookup that went around the proxy
    // would show in this count.
    const int before = m_dns.queryCount();
    runRows({ row(u"1"_qs, u"info@gone.test;anna@mx.test"_qs), row(u"2"_qs, u"info@nullmx.test"_qs),
        row(u"3"_qs, u"info@othername.test"_qs) });
    QCOMPARE(m_results->rowCount(), 3);
    QCOMPARE(m_results->value(0, ColEmail), u"anna@mx.test"_qs);
    QCOMPARE(m_results->value(0, ColUndeliverable), u"info@gone.test"_qs);
    QCOMPARE(m_results->value(1, ColUndeliverable), u"info@nullmx.test"_qs);
    // An answer to another question is no verdict, and nothing is kept of it for later runs.
    QCOMPARE(m_results->value(2, ColEmail), u"info@othername.test"_qs);
    QCOMPARE(m_results->value(2, ColUndeliverable), QString());
    QVERIFY(!MailDomainCache().load().contains(u"othername.test"_qs));
    // This verdict comes from the first row's own query for gone.test. The reply to othername.test
    // also speaks of gone.test, but the check above makes sure that it counts for nothing under
    // the name asked.
    QCOMPARE(MailDomainCache().load().value(u"gone.test"_qs), MailVerdict::NoMail);
    QCOMPARE(m_dns.queryCount(), before);
    QVERIFY(!doh.requests().isEmpty());
    for (const FixtureServer::Request &r : doh.requests())
        QVERIFY(r.throughProxy);
}

void tst_MailCheck::checkOffAsksNothing()
{
    m_settings.cCheckMail = false;
    startSession();
    const int before = m_dns.queryCount();
    runRows({ row(
        u"1"_qs, u"jobs@nullmx-test.de;info@nothing-test.de"_qs, u"https://nullmx-test.de"_qs) });
    QCOMPARE(m_session->mailLookupsAsked(), 0);
    QCOMPARE(m_dns.queryCount(), before);
    // With the check off no address moves, and the column keeps its text as it came.
    QCOMPARE(m_results->value(0, ColEmail), u"jobs@nullmx-test.de;info@nothing-test.de"_qs);
    QCOMPARE(m_results->value(0, ColUndeliverable), QString());
    // The best address is chosen all the same. jobs@ is on the website's domain, and that outranks
    // the general mailbox info@ on another domain.
    QCOMPARE(m_results->value(0, ColBestEmail), u"jobs@nullmx-test.de"_qs);
    QCOMPARE(m_results->value(0, ColInternationalPhone), u"+49301234567"_qs);
}

void tst_MailCheck::stopListsEveryRowTaken()
{
    QUdpSocket silent;
    const QHostAddress address = DnsmasqProcess::unusedLoopbackAddress();
    QVERIFY(silent.bind(address, 53));
    startSession();
    m_session->setNameserver(address);
    // Far longer than the 2000 ms allowed below, so a quick end can come from stop() and not from
    // the timeout.
    m_session->setMailLookupTimeout(60000);
    m_session->runStarted(u"graph"_qs, u"shops"_qs, u"Berlin"_qs, 0);
    for (int i = 0; i < 3; ++i)
        m_session->harvestThenList(row(QString::number(i), u"info@mx.test"_qs), QString(),
            [](LeadRow &, const SiteHarvest &) { return true; });
    // Rows are held back while their domain has no verdict, so nothing is listed yet.
    QCOMPARE(m_results->rowCount(), 0);
    QElapsedTimer timer;
    timer.start();
    // stop() has to come before the two closing calls, which would otherwise be left with verdicts
    // that the silent server never gives.
    m_session->stop();
    m_session->finishHarvests();
    m_session->runEnded();
    QVERIFY(timer.elapsed() < 2000);
    QCOMPARE(m_results->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        // Unknown counts as deliverable: the address stays where it was and can still be the best
        // one.
        QCOMPARE(m_results->value(r, ColEmail), u"info@mx.test"_qs);
        QCOMPARE(m_results->value(r, ColBestEmail), u"info@mx.test"_qs);
    }
    // An unknown verdict is not kept.
    QVERIFY(!MailDomainCache().load().contains(u"mx.test"_qs));
}

void tst_MailCheck::phonesReadBesideTheListKeepOrderAndValues_data()
{
    QTest::addColumn<bool>("checkMail");
    QTest::addColumn<bool>("stopAtOnce");
    QTest::newRow("domains answered") << true << false;
    QTest::newRow("domains unanswered, stopped") << true << true;
    QTest::newRow("check off") << false << false;
    QTest::newRow("check off, stopped") << false << true;
}

// A run's rows are made ready on threads beside the list (their phones; with the check off the
// whole row): every row is listed in the order it came with the values that listing it at once
// gives, also when the run is stopped before the threads got to them.
void tst_MailCheck::phonesReadBesideTheListKeepOrderAndValues()
{
    QFETCH(bool, checkMail);
    QFETCH(bool, stopAtOnce);
    // Declared outside the condition below so that it stays bound until the test ends; inside, it
    // would close at once and the server would no longer be silent.
    QUdpSocket silent;
    m_settings.cCheckMail = checkMail;
    startSession();
    // With the check off no domain is asked, so the silent server is needed in one of the four
    // cases.
    if (stopAtOnce && checkMail) {
        const QHostAddress address = DnsmasqProcess::unusedLoopbackAddress();
        QVERIFY(silent.bind(address, 53));
        m_session->setNameserver(address);
        m_session->setMailLookupTimeout(60000);
    }
    const QStringList phones = { u"030 1234567"_qs, u"+1 212-555-0123"_qs,
        u"tel:+44%2020%207946%200958"_qs, u"12"_qs, QString(), u"0171 2345678"_qs };
    const QStringList countries = { u"DE"_qs, u"United States"_qs, QString(), u"Nowhere"_qs };
    const QStringList emails = { u"info@mx.test"_qs, QString(), u"a@mx.test;Anna@mx.test"_qs };
    QList<LeadRow> rows;
    // The lists have 6, 4 and 3 entries and the website alternates, so the mix repeats every 12
    // rows. Row 0 joins the Berlin number with DE, row 6 the same number with no country.
    for (int i = 0; i < 300; ++i) {
        LeadRow r = row(QString::number(i), emails.at(i % emails.size()),
            i % 2 ? u"http://www.mx.test/"_qs : QString());
        r[ColPhone] = phones.at(i % phones.size());
        r[ColCountry] = countries.at(i % countries.size());
        // A link of its own for each row, so values swapped between two rows show up in the
        // comparison.
        r[ColDetailsLink] = u"https://places.test/"_qs + QString::number(i);
        rows.append(r);
    }


    m_session->runStarted(u"graph"_qs, u"shops"_qs, u"Berlin"_qs, 0);
    // Set before the first row is handed over, as phones may be read from then on. The expected
    // rows below use the same DE.
    m_session->setRunRegion(u"DE"_qs);
    for (const LeadRow &r : rows)
        m_session->harvestThenList(
            r, QString(), [](LeadRow &, const SiteHarvest &) { return true; });
    if (stopAtOnce)
        m_session->stop();
    m_session->finishHarvests();
    m_session->runEnded();
    QCOMPARE(m_results->rowCount(), rows.size());
    int international = 0;
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    for (int i = 0; i < rows.size(); ++i) {
        // What listing the row alone gives it (no verdict known, as when the check is off).
        LeadRow expected = rows.at(i);
        // Sources are filled in before the contacts are completed, because completeContacts()
        // keeps them in line with the addresses. mx.test accepts mail and Unknown is treated
        // alike, so one expected row fits all four cases.
        fillDirectoryEmailSources(expected, m_settings.eDelimiter);
        completeContacts(
            expected, [](const QString &) { return MailVerdict::Unknown; }, m_settings.eDelimiter,
            QUrl(), u"DE"_qs);
        expected[ColFirstFound] = today;
        QCOMPARE(m_results->value(i, PlaceIdValue), QString::number(i));
        for (int column = 0; column < RowValueCount; ++column)
            QCOMPARE(m_results->value(i, column), expected[column]);
        international += expected[ColInternationalPhone].isEmpty() ? 0 : 1;
    }
    // Guards against both sides agreeing on empty numbers. The Berlin number is on every sixth
    // row, with DE or with no country and so the run's region DE, which gives 300 / 6 = 50 rows
    // for certain.
    QVERIFY2(international >= 50, qPrintable(QString::number(international)));
}

// The tests need an event loop for signals and sockets but no display, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(tst_MailCheck)
#include "tst_mailcheck.moc"
