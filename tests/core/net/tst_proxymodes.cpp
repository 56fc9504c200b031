// The three proxy modes of the page downloader, against a real tinyproxy on loopback.
#include "DownloaderClient.h"
#include "FixtureServer.h"
#include "TestCertificates.h"
#include "TinyproxyProcess.h"
#include "net/PageDownloader.h"
#include "net/ProxyChoice.h"
#include "settings/Settings.h"
#include "text/Random.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Drives the downloader through one fixture web server and real proxies, then compares what came
// back with what the server saw, which proxy lines are left and which statuses the run reported.
// The first tests call the port parsing and the drawing and dropping of lines directly; the later
// ones go through a client that holds its own settings, flags and statuses. The web server is
// shared by the whole class and keeps its request log between tests, so a test clears the log or
// notes a count before it downloads. Slots ending in _data supply the rows for the slot of the
// same name without that ending. The request count on the server is the main evidence: it shows
// whether anything went out directly when a proxy was required.
class tst_ProxyModes final : public QObject
{
    Q_OBJECT

    using Client = DownloaderClient;

private slots:
    void initTestCase();
    void portText_data();
    void portText();
    void pickingLines_data();
    void pickingLines();
    void droppingTakesTheLineDrawn_data();
    void droppingTakesTheLineDrawn();
    void sharedListAcrossThreads();
    void oneProxyWithCredentials_data();
    void oneProxyWithCredentials();
    void correctedPasswordIsUsed();
    void oneProxyNeedsHostAndPort();
    void randomModeDropsBadLinesAndUsesTheGoodOne();
    void randomModeDropsEveryFailingProxyThenStops();
    void randomModeTakesAStatusAsThePagesAnswer_data();
    void randomModeTakesAStatusAsThePagesAnswer();
    void randomModeDropsAProxyThatFailsItself_data();
    void randomModeDropsAProxyThatFailsItself();
    void proxyCheckWaitsFiveSecondsAtMost();
    void deadSiteThroughWorkingProxiesDropsNothing_data();
    void deadSiteThroughWorkingProxiesDropsNothing();
    void harvestPastDeadSitesKeepsEveryProxy();
    void everyRequestAppliesTheCurrentMode();
    void randomModeWithoutAUsableLineSendsNothing_data();
    void randomModeWithoutAUsableLineSendsNothing();
    void directDownloadUsesTheModesProxy();
    void directDownloadWithoutAProxySendsNothing_data();
    void directDownloadWithoutAProxySendsNothing();
    void tlsThroughTheProxy();

private:
    // Shared by the tests and started once. Requests pile up here from test to test, so a size
    // comparison holds only after clearRequests() or against a number taken beforehand.
    FixtureServer m_origin;
};

// Qt Test runs this once before the other slots and skips them if it fails, so later tests can
// count on the server running and on /page being served.
void tst_ProxyModes::initTestCase()
{
    // A fixed seed makes the random draws repeat from run to run, so a failure that depends on the
    // order of drawn lines can be reproduced.
    Random::seed(20261214);
    QVERIFY(m_origin.start());
    m_origin.route("/page", FixtureServer::text("origin page"));
}

// Text that is not a port from 1 to 65535 has to give 80. The 70000 row also guards against a
// silent wrap: cut to 16 bits it would become 4464, which looks like a valid port.
void tst_ProxyModes::portText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("number") << QStringLiteral("8080") << 8080;
    QTest::newRow("letters") << QStringLiteral("abc") << 80;
    QTest::newRow("empty") << QString() << 80;
    QTest::newRow("zero") << QStringLiteral("0") << 80;
    QTest::newRow("beyond 65535") << QStringLiteral("70000") << 80;
    QTest::newRow("negative") << QStringLiteral("-1") << 80;
}

void tst_ProxyModes::portText()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(int(proxyPortOrDefault(text)), port);
}

// Each row scripts the draws, so the result does not hang on chance. The columns hold the list
// before, the indexes to draw, whether a proxy was applied, its host and port, and the list
// afterwards.
void tst_ProxyModes::pickingLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("left");

    const QString good = QStringLiteral("192.0.2.10:8080");
    // Draw 1 hits "nocolon", which is deleted, so the empty line moves from index 2 to 1. The
    // second draw 1 deletes that one, and draw 0 takes the good line, the only one left.
    QTest::newRow("bad lines are deleted when drawn")
        << QStringList { good, QStringLiteral("nocolon"), QString() } << QList<int> { 1, 1, 0 }
        << true << QStringLiteral("192.0.2.10") << 8080 << QStringList { good };
    // Bad lines are not swept out in advance: the first draw finds the good line, so the two bad
    // ones stay in the list.
    QTest::newRow("a good line first leaves the bad ones")
        << QStringList { good, QStringLiteral("nocolon"), QString() } << QList<int> { 0 } << true
        << QStringLiteral("192.0.2.10") << 8080
        << QStringList { good, QStringLiteral("nocolon"), QString() };
    QTest::newRow("port not a number")
        << QStringList { QStringLiteral("192.0.2.10:abc") } << QList<int> { 0 } << true
        << QStringLiteral("192.0.2.10") << 80 << QStringList { QStringLiteral("192.0.2.10:abc") };
    QTest::newRow("port empty") << QStringList { QStringLiteral("192.0.2.10:") } << QList<int> { 0 }
                                << true << QStringLiteral("192.0.2.10") << 80
                                << QStringList { QStringLiteral("192.0.2.10:") };
    QTest::newRow("further fields ignored")
        << QStringList { QStringLiteral("192.0.2.10:8080:x:y") } << QList<int> { 0 } << true
        << QStringLiteral("192.0.2.10") << 8080
        << QStringList { QStringLiteral("192.0.2.10:8080:x:y") };
    // Such a line counts as applied although its host is empty, and it stays in the list. A caller
    // must therefore check the host as well as the applied flag before it sends anything.
    QTest::newRow("colon and port: no proxy")
        << QStringList { QStringLiteral(":8080") } << QList<int> { 0 } << true << QString() << 8080
        << QStringList { QStringLiteral(":8080") };
    // Lines with neither host nor port must leave the list when drawn. If they stayed, a loop that
    // draws until a line is usable would never end. Draw 0 removes ":", the second draw 0 removes
    // "::", and nothing is applied.
    QTest::newRow("colons only are dropped, not drawn forever")
        << QStringList { QStringLiteral(":"), QStringLiteral("::") } << QList<int> { 0, 0 } << false
        << QString() << 0 << QStringList {};
    // Draw 1 deletes "b", draw 0 deletes "a", and the emptied list ends the search with no proxy,
    // an empty host and port 0.
    QTest::newRow("only bad lines")
        << QStringList { QStringLiteral("a"), QStringLiteral("b") } << QList<int> { 1, 0 } << false
        << QString() << 0 << QStringList {};
    QTest::newRow("empty list") << QStringList {} << QList<int> {} << false << QString() << 0
                                << QStringList {};
}

// Replaces the random source with a script and records the bound passed to each draw. The pick
// edits the list in place, so the same variable serves as input and as the result to compare.
void tst_ProxyModes::pickingLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, draws);
    QFETCH(bool, applied);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QStringList, left);

    QList<int> highests;
    const RandomProxyPick pick = pickRandomProxy(lines, [&](int highest) {
        highests.append(highest);
        // takeFirst() must not be called on an empty list, so a draw beyond the script gets index
        // 0 instead.
        return draws.isEmpty() ? 0 : draws.takeFirst();
    });
    QCOMPARE(pick.applied, applied);
    QCOMPARE(pick.host, host);
    QCOMPARE(int(pick.port), port);
    QCOMPARE(lines, left);
    QVERIFY2(draws.isEmpty(), "every scripted draw was used");
    // Each draw ranges over the lines still in the list.
    for (qsizetype i = 1; i < highests.size(); ++i)
        QVERIFY(highests[i] <= highests[i - 1]);
}

void tst_ProxyModes::droppingTakesTheLineDrawn_data()
{
    // The list may change between the draw and the drop (the settings dialog, or another
    // downloader dropping its own line).
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QStringList>("left");
    const QString a = QStringLiteral("10.0.0.1:80");
    const QString b = QStringLiteral("10.0.0.2:80");
    const QString c = QStringLiteral("10.0.0.3:80");
    QTest::newRow("unchanged") << QStringList { a, b, c } << QStringList { a, c };
    // The drawn line now sits at index 0 and index 1 holds another proxy, so removing by the old
    // index would cost the wrong line.
    QTest::newRow("moved up") << QStringList { b, c } << QStringList { c };
    QTest::newRow("already gone") << QStringList { a, c } << QStringList { a, c };
    QTest::newRow("another line in its place") << QStringList { a, c, b } << QStringList { a, c };
    // One draw pays for one entry: of two equal lines a single one goes and the other stays
    // available.
    QTest::newRow("twice in the list") << QStringList { a, b, b } << QStringList { a, b };
}

void tst_ProxyModes::droppingTakesTheLineDrawn()
{
    QFETCH(QStringList, now);
    QFETCH(QStringList, left);
    QStringList drawnFrom { QStringLiteral("10.0.0.1:80"), QStringLiteral("10.0.0.2:80"),
        QStringLiteral("10.0.0.3:80") };
    // The constant 1 always picks the second line, which is well formed, so one draw is enough and
    // drawnFrom keeps its three lines.
    const RandomProxyPick pick = pickRandomProxy(drawnFrom, [](int) { return 1; });
    QCOMPARE(pick.line, QStringLiteral("10.0.0.2:80"));
    // The drop reports whether it left the list empty. No row here ends with an empty list, so
    // false is expected each time; the threaded test covers the true case.
    QCOMPARE(RandomProxyList::drop(now, pick), left.isEmpty());
    QCOMPARE(now, left);
}

// Downloaders on several threads draw from and drop lines of the one list: each draw sees a
// whole line of the list, and in the end every line has gone.
void tst_ProxyModes::sharedListAcrossThreads()
{
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("10.%1.%2.%3:8080").arg(i / 62500).arg(i / 250 % 250).arg(i % 250);
    // An untouched copy to check draws against. The threads only read it, so it needs no lock,
    // while the list itself is changed by all of them.
    const QStringList all = lines;
    std::atomic<int> strangers { 0 };
    std::atomic<int> emptied { 0 };
    std::atomic<int> ready { 0 };
    QList<QThread *> threads;
    for (int t = 0; t < 4; ++t) {
        // The lambda captures by reference, so the list, the copy and the counters on this stack
        // frame must outlive the threads. They are waited for below before the function reaches
        // its end.
        threads << QThread::create([&] {
            // All at once, so that the draws and drops really overlap.
            ++ready;
            while (ready.load() < 4)
                QThread::yieldCurrentThread();
            for (;;) {
                const RandomProxyPick pick = RandomProxyList::draw(lines);
                // The list holds well-formed lines only, so a pick that is not applied means that
                // it is empty and this thread is done.
                if (!pick.applied)
                    return;
                // A torn read during another thread's drop would show up as text that was never in
                // the list. It is counted rather than checked on the spot, because the test macros
                // belong in the test's own function.
                if (!all.contains(pick.line))
                    ++strangers;
                // Two threads may draw the same line; the second drop then finds it gone and must
                // take nothing in its place.
                if (RandomProxyList::drop(lines, pick))
                    ++emptied;
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    // Read without further care, because the threads have ended by now and nobody else touches the
    // list.
    QVERIFY(lines.isEmpty());
    QCOMPARE(strangers.load(), 0);
    QVERIFY(emptied.load() >= 1);
}

// The last row has the right password but the switch off. It must fail just as the wrong password
// does, which shows that the switch decides whether credentials are offered.
void tst_ProxyModes::oneProxyWithCredentials_data()
{
    QTest::addColumn<bool>("authentication");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::newRow("right credentials") << true << QStringLiteral("s3cret") << true;
    QTest::newRow("wrong credentials") << true << QStringLiteral("wrong") << false;
    QTest::newRow("authentication off") << false << QStringLiteral("s3cret") << false;
}

void tst_ProxyModes::oneProxyWithCredentials()
{
    QFETCH(bool, authentication);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(QStringLiteral("quorvex"), QStringLiteral("s3cret")),
        qPrintable(proxy.errorText()));
    m_origin.clearRequests();

    Client c;
    c.useOneProxy(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    c.settings.rAuthentification = authentication;
    c.settings.eUserName = QStringLiteral("quorvex");
    c.settings.ePassword = password;
    QString source;
    QCOMPARE(c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false), ok);
    QCOMPARE(source, ok ? QStringLiteral("origin page") : QString());
    // A refusal by the proxy must leave the server's log empty. One request after a failure would
    // mean that the downloader had gone round the proxy.
    QCOMPARE(m_origin.requests().size(), ok ? 1 : 0);
    if (ok)
        QVERIFY(m_origin.requests().first().throughProxy);
    // One attempt only, whatever the outcome.
    QCOMPARE(c.statuses.count(QStringLiteral("Getting web resource...")), 1);
}

void tst_ProxyModes::correctedPasswordIsUsed()
{
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(QStringLiteral("quorvex"), QStringLiteral("s3cret")),
        qPrintable(proxy.errorText()));
    Client c;
    c.useOneProxy(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    c.settings.rAuthentification = true;
    c.settings.eUserName = QStringLiteral("quorvex");
    c.settings.ePassword = QStringLiteral("wrong");
    QString source;
    QVERIFY(!c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    // Same client, host and port, with only the password changed. The second call succeeds only if
    // the downloader reads the credentials afresh and does not hold on to those that were refused.
    c.settings.ePassword = QStringLiteral("s3cret");
    QVERIFY(c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QCOMPARE(source, QStringLiteral("origin page"));
}

void tst_ProxyModes::oneProxyNeedsHostAndPort()
{
    // Without a port nothing is applied, and a user who chose a proxy never goes out directly:
    // nothing is sent, and the run ends instead of asking again.
    Client c;
    c.useOneProxy(QStringLiteral("127.0.0.1"), QString());
    m_origin.clearRequests();
    QString source;
    QVERIFY(!c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QCOMPARE(m_origin.requests().size(), 0);
    QVERIFY(c.downloader.proxyParameters().host.isEmpty());
    QVERIFY(!c.statuses.contains(QStringLiteral("Getting web resource...")));
    QCOMPARE(c.statuses.last(), QStringLiteral("No proxy is set: check the proxy settings."));
    QVERIFY(c.flags.ShouldStop);

    // A port that is not a number means port 80.
    c.flags.ShouldStop = false;
    c.settings.ePort = QStringLiteral("abc");
    // The result is not checked, because whether something answers on port 80 of the loopback
    // depends on the machine. What counts is the address the downloader applied, read from
    // proxyParameters() afterwards.
    c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false);
    QCOMPARE(c.downloader.proxyParameters().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(c.downloader.proxyParameters().port), 80);
    QCOMPARE(m_origin.requests().size(), 0);
}

void tst_ProxyModes::randomModeDropsBadLinesAndUsesTheGoodOne()
{
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    // The two further fields look like a user name and password. They must be ignored, which the
    // basicAuthentication check below confirms.
    const QString good = QStringLiteral("127.0.0.1:%1:x:y").arg(proxy.port());
    const QStringList lines { QStringLiteral("nocolon"), good, QString() };

    // Whatever the draws, bad lines go only when drawn and the good line carries the request.
    for (quint32 seed = 1; seed <= 6; ++seed) {
        // Each seed gives its own sequence of draws, so over the six rounds the good line may come
        // first or after one or both bad lines. The checks hold for any of these orders.
        Random::seed(seed);
        m_origin.clearRequests();
        Client c;
        c.useRandomProxies(lines);
        QString source;
        QVERIFY(c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
        QCOMPARE(source, QStringLiteral("origin page"));
        QVERIFY(c.settings.eRandomProxies.contains(good));
        // How many bad lines are left depends on the draws, so the test asks only that nothing
        // foreign has entered the list.
        for (const QString &line : c.settings.eRandomProxies)
            QVERIFY(lines.contains(line));
        QCOMPARE(m_origin.requests().size(), 1);
        QVERIFY(m_origin.requests().first().throughProxy);
        QCOMPARE(c.downloader.proxyParameters().port, proxy.port());
        QVERIFY(!c.downloader.proxyParameters().basicAuthentication);
        QVERIFY(!c.flags.ShouldStop);
    }
}

void tst_ProxyModes::randomModeDropsEveryFailingProxyThenStops()
{
    // One proxy refuses the connection; the other asks for credentials, which random proxies
    // never carry.
    TinyproxyProcess guarded;
    QVERIFY2(
        guarded.start(QStringLiteral("u"), QStringLiteral("p")), qPrintable(guarded.errorText()));
    m_origin.clearRequests();

    Client c;
    c.settings.eRandom = QStringLiteral("00"); // announced pauses of 0 seconds
    // The order of the draws does not matter: both proxies fail, so each is tried once and
    // dropped. That gives two fetches and two pauses, and the empty list then stops the run.
    c.useRandomProxies({ QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort()),
        QStringLiteral("127.0.0.1:%1").arg(guarded.port()) });
    // Starts with old text to show that a failed DownloadURL clears it. A caller thus cannot
    // mistake the previous page for this one.
    QString source = QStringLiteral("old");
    QVERIFY(!c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QVERIFY(source.isEmpty());
    QVERIFY(c.settings.eRandomProxies.isEmpty());
    QVERIFY(c.flags.ShouldStop);
    QCOMPARE(
        c.statuses.last(), QStringLiteral("Connection error, we will try again with other proxy."));
    QCOMPARE(c.statuses.count(QStringLiteral("Getting web resource...")), 2);
    QCOMPARE(c.statuses.count(QStringLiteral("Waiting random time: 0 seconds...")), 2);
    QCOMPARE(m_origin.requests().size(), 0);
}

// A 404 or 500 from the site proves that the proxy did its work. The download fails, yet it must
// not be treated like a proxy failure.
void tst_ProxyModes::randomModeTakesAStatusAsThePagesAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("missing contact page") << 404;
    QTest::newRow("server error") << 500;
}

void tst_ProxyModes::randomModeTakesAStatusAsThePagesAnswer()
{
    QFETCH(int, status);
    // Two proxies are needed here: with a spare one in the list, a wrong decision to try again
    // would show as a second request and a shorter list.
    TinyproxyProcess first;
    TinyproxyProcess second;
    QVERIFY2(first.start(), qPrintable(first.errorText()));
    QVERIFY2(second.start(), qPrintable(second.errorText()));
    m_origin.route("/contact", FixtureServer::text("no such page", "text/html", status));
    m_origin.clearRequests();

    Client c;
    const QStringList lines { QStringLiteral("127.0.0.1:%1").arg(first.port()),
        QStringLiteral("127.0.0.1:%1").arg(second.port()) };
    c.useRandomProxies(lines);
    QString source = QStringLiteral("old");
    QVERIFY(!c.downloader.DownloadURL(m_origin.url(QStringLiteral("/contact")), source, false));
    QVERIFY(source.isEmpty());
    // One attempt, through a proxy, and no proxy pays for the page's answer.
    QCOMPARE(m_origin.requests().size(), 1);
    QVERIFY(m_origin.requests().first().throughProxy);
    QCOMPARE(c.statuses.count(QStringLiteral("Getting web resource...")), 1);
    QCOMPARE(c.settings.eRandomProxies, lines);
    QVERIFY(!c.flags.ShouldStop);
    // The last status is empty, so the run is not left showing an error for a page that merely
    // answered with a failure.
    QCOMPARE(c.statuses.last(), QString());
}

void tst_ProxyModes::randomModeDropsAProxyThatFailsItself_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("refuses the credentials (407)") << QStringLiteral("credentials");
    QTest::newRow("takes no connection") << QStringLiteral("dead");
}

void tst_ProxyModes::randomModeDropsAProxyThatFailsItself()
{
    QFETCH(QString, failure);
    TinyproxyProcess tinyproxy;
    QString line;
    if (failure == QLatin1String("credentials")) {
        QVERIFY2(tinyproxy.start(QStringLiteral("u"), QStringLiteral("p")),
            qPrintable(tinyproxy.errorText()));
        line = QStringLiteral("127.0.0.1:%1").arg(tinyproxy.port());
    } else {
        line = QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort());
    }
    m_origin.clearRequests();

    Client c;
    c.useRandomProxies({ line });
    PageRequest request;
    request.url = m_origin.url(QStringLiteral("/page"));
    // Calls download() instead of DownloadURL because the result carries the kind of failure, and
    // this test must tell a proxy failure from a page failure. The single line is dropped, which
    // empties the list and stops the run after one attempt.
    const PageResult result = c.downloader.download(request);
    QVERIFY(!result.ok);
    QCOMPARE(result.failure, PageResult::Failure::Proxy);
    QVERIFY(c.settings.eRandomProxies.isEmpty());
    QVERIFY(c.flags.ShouldStop);
    QCOMPARE(
        c.statuses.last(), QStringLiteral("Connection error, we will try again with other proxy."));
    QCOMPARE(c.statuses.count(QStringLiteral("Getting web resource...")), 1);
    QCOMPARE(m_origin.requests().size(), 0);
}

namespace {

// A loopback port whose connections hang: its one place in the queue is taken and nothing ever
// accepts, so the system neither takes nor refuses a further connection.
class Blackhole
{
public:
    // Binds to port 0 so that the system picks a free one, then learns the number from
    // getsockname. If a step fails, port() stays or becomes 0, which the test checks before using
    // it; an open descriptor is still closed by the destructor.
    Blackhole()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_fd, 0) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_filler.connectToHost(QHostAddress::LocalHost, m_port);
        // The system completes this connection without an accept, and it then occupies the queue.
        // The filler has to stay open as long as the object lives, or a place would become free
        // and a later connection might be taken.
        if (!m_filler.waitForConnected(2000))
            m_port = 0;
    }
    ~Blackhole()
    {
        m_filler.abort();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns a raw descriptor, and a copy would close it a second time.
    Blackhole(const Blackhole &) = delete;
    Blackhole &operator=(const Blackhole &) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    QTcpSocket m_filler;
};

} // namespace

// A proxy that neither takes nor refuses the check's connection is given 5 s, and a Stop ends
// the check at once without costing the proxy.
void tst_ProxyModes::proxyCheckWaitsFiveSecondsAtMost()
{
    Blackhole hole;
    QVERIFY(hole.port() != 0);
    const QStringList lines { QStringLiteral("127.0.0.1:%1").arg(hole.port()) };
    PageRequest request;
    request.url = m_origin.url(QStringLiteral("/page"));
    QElapsedTimer clock;

    Client waited;
    // The read timeout is set far below the limit of the check. A result after 300 ms would show
    // that the check had wrongly taken over this shorter limit.
    waited.downloader.setReadTimeoutOverride(300);
    waited.useRandomProxies(lines);
    clock.start();
    QCOMPARE(waited.downloader.download(request).failure, PageResult::Failure::Proxy);
    QVERIFY2(clock.elapsed() >= PageDownloader::kProxyCheckTimeoutMs,
        qPrintable(QString::number(clock.elapsed())));
    // The upper bound is loose, three times the limit, so that a slow machine does not fail the
    // test while an unbounded wait still does.
    QVERIFY2(clock.elapsed() < 3 * PageDownloader::kProxyCheckTimeoutMs,
        qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waited.settings.eRandomProxies.isEmpty());

    Client stopped;
    stopped.downloader.setReadTimeoutOverride(300);
    stopped.useRandomProxies(lines);
    // Fires after the 300 ms read timeout but well before the check's limit. It can run only
    // because the download processes events while it waits. The flag is set before Disconnect(),
    // so whatever wakes up from the disconnect already finds it.
    QTimer::singleShot(1000, &stopped.downloader, [&] {
        stopped.flags.ShouldStop = true;
        stopped.downloader.Disconnect();
    });
    clock.restart();
    QCOMPARE(stopped.downloader.download(request).failure, PageResult::Failure::Stopped);
    QVERIFY2(clock.elapsed() < PageDownloader::kProxyCheckTimeoutMs,
        qPrintable(QString::number(clock.elapsed())));
    // The proxy has not been proved bad when the user stops, so its line stays, unlike in the
    // first half where the full wait ran out.
    QCOMPARE(stopped.settings.eRandomProxies, lines);
    QCOMPARE(stopped.statuses.last(), QStringLiteral("Proccess stopped."));
}

// A site that cannot be reached, or that goes silent, fails through a proxy without an answer of
// its own. The proxies still take connections, so the page failed and no proxy pays for it.
void tst_ProxyModes::deadSiteThroughWorkingProxiesDropsNothing_data()
{
    QTest::addColumn<QString>("site");
    QTest::newRow("dead HTTPS site") << QStringLiteral("dead https");
    QTest::newRow("silent site") << QStringLiteral("silent");
    QTest::newRow("proxy will not open the tunnel") << QStringLiteral("tunnel refused");
}

void tst_ProxyModes::deadSiteThroughWorkingProxiesDropsNothing()
{
    QFETCH(QString, site);
    TinyproxyProcess proxies[3];
    FixtureServer secure;
    QTemporaryDir dir;
    Client c;
    QString target;
    QTcpServer silent; // takes connections (the system does) and never says a word
    if (site == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        c.downloader.setReadTimeoutOverride(500);
        target = QStringLiteral("http://127.0.0.1:%1/page").arg(silent.serverPort());
    } else if (site == QLatin1String("dead https")) {
        target = QStringLiteral("https://127.0.0.1:%1/page").arg(unusedLoopbackPort());
    } else {
        const TestCertificates certificates = TestCertificates::make();
        const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
        QVERIFY(certificates.writeCaFile(caFile));
        QVERIFY(secure.startTls(certificates.serverCertificate, certificates.serverKey));
        secure.route("/page", FixtureServer::text("secure page"));
        c.downloader.setExtraCaCertificates(caFile);
        // ConnectPort limits the ports to which tinyproxy opens a tunnel, so CONNECT to the TLS
        // server's port is refused. The setting is made before start(). Server and certificate are
        // in order, which leaves the refusal as the only reason to fail.
        for (TinyproxyProcess &proxy : proxies)
            proxy.setExtraConfig("ConnectPort 1\n");
        target = secure.url(QStringLiteral("/page"));
    }
    QStringList lines;
    for (TinyproxyProcess &proxy : proxies) {
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
        lines << QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    }

    c.useRandomProxies(lines);
    PageRequest request;
    request.url = target;
    const PageResult result = c.downloader.download(request);
    QVERIFY(!result.ok);
    QCOMPARE(result.failure, PageResult::Failure::Page);
    QVERIFY(result.body.isEmpty());
    // One attempt, nothing dropped, the run goes on.
    QCOMPARE(c.statuses.count(QStringLiteral("Getting web resource...")), 1);
    QCOMPARE(c.settings.eRandomProxies, lines);
    QVERIFY(!c.flags.ShouldStop);
    QCOMPARE(c.statuses.last(), QString());
    // Holds for all rows: in two of them this server is not even started, and in the third the
    // tunnel to it is never opened.
    QCOMPARE(secure.requests().size(), 0);
}

// A harvest as the review ran it: three working proxies, six sites of which one is a dead HTTPS
// site and one goes silent. Every other site is read and no proxy is lost.
void tst_ProxyModes::harvestPastDeadSitesKeepsEveryProxy()
{
    TinyproxyProcess proxies[3];
    QStringList lines;
    for (TinyproxyProcess &proxy : proxies) {
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
        lines << QStringLiteral("127.0.0.1:%1").arg(proxy.port());
    }
    QTcpServer silent; // takes connections (the system does) and never says a word
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    for (int i = 1; i <= 4; ++i)
        m_origin.route(QByteArray("/site") + QByteArray::number(i),
            FixtureServer::text("site " + QByteArray::number(i)));
    m_origin.clearRequests();

    Client c;
    // Shortens the wait for the silent site to half a second, so the harvest does not sit through
    // the normal read timeout.
    c.downloader.setReadTimeoutOverride(500);
    c.useRandomProxies(lines);
    // The two bad sites stand between good ones, in second and fourth place, so a proxy lost or a
    // run stopped by either would show at the sites after it.
    const QStringList sites { m_origin.url(QStringLiteral("/site1")),
        QStringLiteral("https://127.0.0.1:%1/").arg(unusedLoopbackPort()),
        m_origin.url(QStringLiteral("/site2")),
        QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()),
        m_origin.url(QStringLiteral("/site3")), m_origin.url(QStringLiteral("/site4")) };
    QStringList read;
    for (const QString &site : sites) {
        // Checked before every site, because a stop caused by one bad site would make the
        // following downloads fail for the wrong reason.
        QVERIFY(!c.flags.ShouldStop);
        QString source;
        if (c.downloader.DownloadURL(site, source, false))
            read << source;
    }
    QCOMPARE(read,
        (QStringList { QStringLiteral("site 1"), QStringLiteral("site 2"), QStringLiteral("site 3"),
            QStringLiteral("site 4") }));
    QCOMPARE(c.settings.eRandomProxies, lines);
    QVERIFY(!c.flags.ShouldStop);
    for (const FixtureServer::Request &r : m_origin.requests())
        QVERIFY(r.throughProxy);
}

// A change of mode between two requests holds for the next one: nothing of an earlier proxy
// carries a request that the current settings would not send through it.
void tst_ProxyModes::everyRequestAppliesTheCurrentMode()
{
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    const QString url = m_origin.url(QStringLiteral("/page"));
    m_origin.clearRequests();

    Client c;
    c.useRandomProxies({ QStringLiteral("127.0.0.1:%1").arg(proxy.port()) });
    QString source;
    QVERIFY(c.downloader.DownloadURL(url, source, false));
    // The log is not cleared again in this test, so the counts run on: 1 here, still 1 after both
    // refusals, 2 after the guarded proxy and 3 after the direct request.
    QCOMPARE(m_origin.requests().size(), 1);
    QVERIFY(m_origin.requests().last().throughProxy);

    // "Use this proxy" without a host: nothing goes out, neither directly nor through the old
    // random proxy, and the run is told why.
    c.settings.rRandomProxy = false;
    c.useOneProxy(QString(), QString::number(proxy.port()));
    QVERIFY(!c.downloader.DownloadURL(url, source, false));
    QCOMPARE(m_origin.requests().size(), 1);
    QVERIFY(c.downloader.proxyParameters().host.isEmpty());
    QCOMPARE(c.statuses.last(), QStringLiteral("No proxy is set: check the proxy settings."));
    QVERIFY(c.flags.ShouldStop);
    // The refusal stopped the run. Clearing the flag ensures that the direct download below is
    // refused for want of a proxy and not because of the stop.
    c.flags.ShouldStop = false;
    QVERIFY(!c.downloader.DirectDownloadURL(url, source, false));
    QCOMPARE(m_origin.requests().size(), 1);

    // Credentials switched off are no longer offered.
    TinyproxyProcess guarded;
    QVERIFY2(
        guarded.start(QStringLiteral("u"), QStringLiteral("p")), qPrintable(guarded.errorText()));
    c.useOneProxy(QStringLiteral("127.0.0.1"), QString::number(guarded.port()));
    c.settings.rAuthentification = true;
    c.settings.eUserName = QStringLiteral("u");
    c.settings.ePassword = QStringLiteral("p");
    QVERIFY(c.downloader.DownloadURL(url, source, false));
    // Only the switch changes; name, password and proxy stay set. If the downloader reused the
    // credentials of the request just made, this one would get through and the count would rise to
    // 3.
    c.settings.rAuthentification = false;
    QVERIFY(!c.downloader.DownloadURL(url, source, false));
    QCOMPARE(m_origin.requests().size(), 2);

    // No proxy: straight to the site.
    c.settings.rUseProxy = false;
    c.settings.rNoProxy = true;
    QVERIFY(c.downloader.DownloadURL(url, source, false));
    QCOMPARE(m_origin.requests().size(), 3);
    QVERIFY(!m_origin.requests().last().throughProxy);
}

void tst_ProxyModes::randomModeWithoutAUsableLineSendsNothing_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty list") << QStringList {};
    QTest::newRow("only bad lines")
        << QStringList { QStringLiteral("nocolon"), QString(), QStringLiteral(":") };
    // Drawing accepts this line and leaves it in the list, as pickingLines shows. DownloadURL must
    // still treat the empty host as no proxy and drop the line, since the list is expected to end
    // empty.
    QTest::newRow("a port without a host") << QStringList { QStringLiteral(":8080") };
}

void tst_ProxyModes::randomModeWithoutAUsableLineSendsNothing()
{
    QFETCH(QStringList, lines);
    m_origin.clearRequests();
    // Connections are counted as well as requests elsewhere, because a connection opened and
    // closed without a request would not appear in the log. The count is compared with its earlier
    // value, as other tests have already connected.
    const int connectionsBefore = m_origin.connectionCount();
    Client c;
    // A pause is configured on purpose, so that the check at the end would catch one being
    // announced for a request that has nowhere to go.
    c.settings.eRandom = QStringLiteral("3");
    c.useRandomProxies(lines);
    QString source = QStringLiteral("old");
    QVERIFY(!c.downloader.DownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QVERIFY(source.isEmpty());
    QCOMPARE(m_origin.connectionCount(), connectionsBefore);
    QVERIFY(c.settings.eRandomProxies.isEmpty());
    QVERIFY(c.flags.ShouldStop);
    QCOMPARE(
        c.statuses.last(), QStringLiteral("Connection error, we will try again with other proxy."));
    // Neither a pause nor a fetch is announced for a request that cannot be sent.
    for (const QString &status : std::as_const(c.statuses))
        QVERIFY2(!status.startsWith(QStringLiteral("Waiting"))
                && !status.startsWith(QStringLiteral("Getting")),
            qPrintable(status));
}

// DirectDownloadURL obeys the same proxy settings as DownloadURL but has no effect on the run: a
// failure drops no line, makes no second attempt, sets no stop flag and leaves the caller's text
// alone.
void tst_ProxyModes::directDownloadUsesTheModesProxy()
{
    TinyproxyProcess guarded;
    QVERIFY2(guarded.start(QStringLiteral("quorvex"), QStringLiteral("s3cret")),
        qPrintable(guarded.errorText()));
    TinyproxyProcess open;
    QVERIFY2(open.start(), qPrintable(open.errorText()));
    m_origin.clearRequests();

    // One proxy, with its credentials, before any search request applied it.
    Client one;
    one.useOneProxy(QStringLiteral("127.0.0.1"), QString::number(guarded.port()));
    one.settings.rAuthentification = true;
    one.settings.eUserName = QStringLiteral("quorvex");
    one.settings.ePassword = QStringLiteral("s3cret");
    QString source;
    QVERIFY(one.downloader.DirectDownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QCOMPARE(source, QStringLiteral("origin page"));

    // A random line; a line that fails is neither dropped nor followed by another attempt.
    Client random;
    const QStringList lines { QStringLiteral("127.0.0.1:%1").arg(open.port()) };
    random.useRandomProxies(lines);
    QVERIFY(
        random.downloader.DirectDownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QCOMPARE(random.settings.eRandomProxies, lines);
    QCOMPARE(m_origin.requests().size(), 2);
    for (const FixtureServer::Request &r : m_origin.requests())
        QVERIFY(r.throughProxy);

    const QStringList dead { QStringLiteral("127.0.0.1:%1").arg(unusedLoopbackPort()) };
    random.useRandomProxies(dead);
    // The successful download before this also reported a fetch. Without clearing, the count of 1
    // below would include it.
    random.statuses.clear();
    source = QStringLiteral("kept");
    QVERIFY(
        !random.downloader.DirectDownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    // Here the old text survives a failure, whereas DownloadURL empties it. Callers of the two
    // methods must not expect the same.
    QCOMPARE(source, QStringLiteral("kept"));
    QCOMPARE(random.settings.eRandomProxies, dead);
    QCOMPARE(random.statuses.count(QStringLiteral("Getting web resource...")), 1);
    QVERIFY(!random.flags.ShouldStop);
    QCOMPARE(m_origin.requests().size(), 2);
}

void tst_ProxyModes::directDownloadWithoutAProxySendsNothing_data()
{
    QTest::addColumn<bool>("random");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one proxy without a port") << false << QStringList {};
    QTest::newRow("random, empty list") << true << QStringList {};
    QTest::newRow("random, only bad lines")
        << true << QStringList { QStringLiteral("nocolon"), QStringLiteral(":8080") };
}

// The refusal is silent: no status and no stop flag, where DownloadURL reports the missing proxy
// and ends the run. The list also keeps its bad lines, so a direct download does not tidy up the
// user's settings.
void tst_ProxyModes::directDownloadWithoutAProxySendsNothing()
{
    QFETCH(bool, random);
    QFETCH(QStringList, lines);
    const int connectionsBefore = m_origin.connectionCount();
    Client c;
    if (random)
        c.useRandomProxies(lines);
    else
        c.useOneProxy(QStringLiteral("127.0.0.1"), QString());
    QString source = QStringLiteral("kept");
    QVERIFY(!c.downloader.DirectDownloadURL(m_origin.url(QStringLiteral("/page")), source, false));
    QCOMPARE(source, QStringLiteral("kept"));
    QCOMPARE(m_origin.connectionCount(), connectionsBefore);
    QCOMPARE(c.settings.eRandomProxies, lines);
    QVERIFY(c.statuses.isEmpty());
    QVERIFY(!c.flags.ShouldStop);
}

void tst_ProxyModes::tlsThroughTheProxy()
{
    TinyproxyProcess proxy;
    QVERIFY2(proxy.start(QStringLiteral("quorvex"), QStringLiteral("s3cret")),
        qPrintable(proxy.errorText()));
    const TestCertificates certificates = TestCertificates::make();
    // The directory is deleted with this object, so it has to live as long as the downloader may
    // read the CA file from it.
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(certificates.writeCaFile(caFile));
    FixtureServer secure;
    QVERIFY(secure.startTls(certificates.serverCertificate, certificates.serverKey));
    secure.route("/page", FixtureServer::text("secure page"));

    Client c;
    // The server's certificate comes from the test's own authority, which no system store knows.
    // Without this file the TLS handshake would be rejected even though the proxy had let the
    // tunnel through.
    c.downloader.setExtraCaCertificates(caFile);
    c.useOneProxy(QStringLiteral("127.0.0.1"), QString::number(proxy.port()));
    c.settings.rAuthentification = true;
    c.settings.eUserName = QStringLiteral("quorvex");
    c.settings.ePassword = QStringLiteral("s3cret");
    QString source;
    QVERIFY(c.downloader.DownloadURL(secure.url(QStringLiteral("/page")), source, false));
    QCOMPARE(source, QStringLiteral("secure page"));
    // The request arrives once, so the proxy accepted the credentials when the tunnel was opened
    // and the TLS session then ran through it to the server.
    QCOMPARE(secure.requests().size(), 1);
}

// Creates a QCoreApplication, which the sockets and timers need, without requiring a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(tst_ProxyModes)
#include "tst_proxymodes.moc"
