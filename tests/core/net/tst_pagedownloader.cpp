// The one HTTP client against real loopback servers: answers, redirects, cookies, time-outs,
// size limit, charsets, TLS, progress, Stop and the one-request-at-a-time rule.
#include "DownloaderClient.h"
#include "FixtureServer.h"
#include "ScriptedPrompter.h"
#include "TestCertificates.h"
#include "net/PageDownloader.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QNetworkProxyFactory>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

// Each test starts its own FixtureServer, gives it routes and drives a fresh Client against it,
// then compares the returned text with what the server saw and what the client signalled. The
// calls block their caller but keep an event loop turning, which is why timers and nested calls
// can act in the middle of a download. DownloadURL and DirectDownloadURL treat the caller's text
// differently on failure, so several tests run both. Client bundles the downloader with the flags
// and settings it reads and with lists of the status texts and gauge values it emitted.
class tst_PageDownloader final : public QObject
{
    Q_OBJECT

    using Client = DownloaderClient;

private slots:
    void answersByStatus_data();
    void answersByStatus();
    void sendsFixedHeadersAndClosesEveryConnection();
    void redirects_data();
    void redirects();
    void keepsCookiesInMemory();
    void sendsNoLanguageOfTheUser();
    void stalledBodyFailsOnInactivity();
    void waitEndedByTheApplicationIsNoSuccess();
    void slowBodyIsNotATimeOut();
    void bodyOverLimitFails();
    void charsets_data();
    void charsets();
    void tlsNeedsATrustedAuthority();
    void gaugeFollowsProgress();
    void stopDuringTransfer();
    void stopFlagBeforeTheCall();
    void secondRequestWhileOneRunsReturnsAtOnce();
    void noProxyModeIgnoresTheEnvironment();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void randomPauseAnnouncedOrSkipped_data();
    void randomPauseAnnouncedOrSkipped();
    void pausesOnSeveralThreadsAreDrawnApart();
    void resultValueTellsWhatCameOfTheRequest();
    void requestValueShapesTheRequest();
};

void tst_PageDownloader::answersByStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("ok");
    QTest::newRow("200") << 200 << true;
    QTest::newRow("404") << 404 << false;
    QTest::newRow("500") << 500 << false;
    QTest::newRow("403") << 403 << false;
}

void tst_PageDownloader::answersByStatus()
{
    QFETCH(int, status);
    QFETCH(bool, ok);
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/page", FixtureServer::text("<p>hello</p>", "text/html", status));

    Client c;
    // Starts with old text so that the checks can tell "emptied" from "never written": DownloadURL
    // must clear it on a failure.
    QString source = QStringLiteral("old");
    QCOMPARE(c.downloader.DownloadURL(server.url(QStringLiteral("/page")), source, false), ok);
    QCOMPARE(source, ok ? QStringLiteral("<p>hello</p>") : QString());
    QCOMPARE(c.statuses.value(0), QStringLiteral("Getting web resource..."));
    // The closing empty status is expected after failures too; otherwise the last message would
    // stay on display once the request is over.
    QCOMPARE(c.statuses.last(), QString());

    // The direct download leaves the caller's text alone when it fails.
    source = QStringLiteral("old");
    QCOMPARE(
        c.downloader.DirectDownloadURL(server.url(QStringLiteral("/page")), source, false), ok);
    QCOMPARE(source, ok ? QStringLiteral("<p>hello</p>") : QStringLiteral("old"));
}

void tst_PageDownloader::sendsFixedHeadersAndClosesEveryConnection()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/a", FixtureServer::text("a"));

    Client c;
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/a?q=x y")), source, false));
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/a")), source, false));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 2);
    const FixtureServer::Request &r = requests.first();
    QCOMPARE(r.method, QByteArray("GET"));
    // The blank in the address given above must reach the server as %20, since a raw space would
    // end the target in the HTTP request line.
    QCOMPARE(r.pathAndQuery, QByteArray("/a?q=x%20y"));
    QCOMPARE(r.header("Accept"), QByteArray("text/html, */*"));
    QCOMPARE(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    QCOMPARE(r.header("Pragma"), QByteArray("no-cache"));
    QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(r.header("Connection"), QByteArray("close"));
    QVERIFY(!r.throughProxy);
    // No reuse: each request came on a connection of its own.
    QCOMPARE(requests.at(1).connection, 2);
}

void tst_PageDownloader::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ten hops are followed") << 10 << true;
    QTest::newRow("eleven hops fail") << 11 << false;
}

void tst_PageDownloader::redirects()
{
    QFETCH(int, hops);
    QFETCH(bool, ok);
    FixtureServer server;
    QVERIFY(server.start());
    server.redirectChain("/hop/", "arrived");

    Client c;
    QString source;
    QCOMPARE(
        c.downloader.DownloadURL(server.url(QStringLiteral("/hop/%1").arg(hops)), source, false),
        ok);
    // Ten hops make 10 redirects and the final page, 11 requests. With eleven hops the client also
    // sends 11, gets an eleventh redirect as the last answer and gives up instead of following it.
    QCOMPARE(server.requests().size(), ok ? hops + 1 : 11);
    QCOMPARE(source, ok ? QStringLiteral("arrived") : QString());
}

void tst_PageDownloader::keepsCookiesInMemory()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/set", FixtureServer::text("set").header("Set-Cookie", "session=abc123; Path=/"));
    server.route("/back", FixtureServer::text("back"));
    // A cookie set on a redirect counts as well.
    server.route("/hop", FixtureServer::redirect("/back").header("Set-Cookie", "hop=1; Path=/"));

    Client c;
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/set")), source, false));
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/hop")), source, false));
    QCOMPARE(source, QStringLiteral("back"));
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 3);
    // The cookies build up request by request: none on /set, the session cookie on /hop, and both
    // on /back, which is reached through the redirect that set the second one.
    QVERIFY(requests.at(0).header("Cookie").isEmpty());
    QCOMPARE(requests.at(1).header("Cookie"), QByteArray("session=abc123"));
    const QByteArray last = requests.at(2).header("Cookie");
    // Tests for each cookie by itself because their order within the header is not part of what is
    // promised. The header is printed if the check fails.
    QVERIFY2(last.contains("session=abc123") && last.contains("hop=1"), last.constData());
}

void tst_PageDownloader::sendsNoLanguageOfTheUser()
{
    // The network layer would announce the desktop's language on its own ("de-DE,en,*" on a
    // German one, "en,*" here).
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/a", FixtureServer::text("a"));
    server.route("/hop", FixtureServer::redirect("/a"));

    Client c;
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/hop")), source, false));
    QVERIFY(c.downloader.DirectDownloadURL(server.url(QStringLiteral("/a")), source, false));
    QLocale::setDefault(QLocale::c());
    const auto requests = server.requests();
    // Covers three ways a request can go out: the first one, the one that follows a redirect, and
    // the direct download. Each has to replace the language header, or the network layer would
    // fill in its own.
    QCOMPARE(requests.size(), 3);
    for (const FixtureServer::Request &r : requests) {
        const QByteArray language = r.header("Accept-Language");
        QVERIFY2(!language.contains("de") && !language.contains("en"), language.constData());
    }
}

void tst_PageDownloader::stalledBodyFailsOnInactivity()
{
    FixtureServer server;
    QVERIFY(server.start());
    FixtureServer::Response stall = FixtureServer::text(QByteArray(1000, 'a'));
    // The reply announces 1000 bytes and goes silent after 10, so the connection stays open with
    // an unfinished body and only the inactivity limit can end the wait.
    stall.stallAfter = 10;
    server.route("/stall", stall);

    Client c;
    // Replaces the normal read limit with 300 ms, which keeps the test short.
    c.downloader.setReadTimeoutOverride(300);
    QString source;
    QVERIFY(!c.downloader.DownloadURL(server.url(QStringLiteral("/stall")), source, false));
    QVERIFY(source.isEmpty());
    QCOMPARE(c.statuses.last(), QString());
    source = QStringLiteral("kept");
    // The same stall through the direct form: the partial body must not leak into the caller's
    // text, which keeps its former value.
    QVERIFY(!c.downloader.DirectDownloadURL(server.url(QStringLiteral("/stall")), source, false));
    QCOMPARE(source, QStringLiteral("kept"));
}

// Closing the main window during a run ends the application's event loops, and with them the
// wait for a reply: what came by then is no page.
void tst_PageDownloader::waitEndedByTheApplicationIsNoSuccess()
{
    FixtureServer server;
    QVERIFY(server.start());
    FixtureServer::Response stall = FixtureServer::text(QByteArray(1000, 'a'));
    stall.stallAfter = 10;
    server.route("/stall", stall);
    // The exit is timed from the arrival of the request, so the client is already waiting for the
    // reply. The 200 ms let the first 10 bytes through, which makes the case one of partial data
    // and not of no data.
    connect(&server, &FixtureServer::requestReceived, this,
        [] { QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); }); });

    Client c;
    // Starts as true so that the test fails if the download is never run at all.
    bool result = true;
    QString source = QStringLiteral("old");
    // The download has to run inside the application's main loop, because exit() only ends loops
    // that are running. The zero timer fires as soon as exec() has started.
    QTimer::singleShot(0, qApp, [&] {
        result = c.downloader.DownloadURL(server.url(QStringLiteral("/stall")), source, false);
    });
    QCoreApplication::exec();
    QVERIFY(!result);
    QVERIFY(source.isEmpty());
    // Nothing further is asked for once the application is leaving.
    QVERIFY(c.flags.ShouldStop);
    QVERIFY(!c.downloader.isBusy());
}

void tst_PageDownloader::slowBodyIsNotATimeOut()
{
    // Silence is what times out; a body that keeps coming, however slowly, does not.
    FixtureServer server;
    QVERIFY(server.start());
    const QByteArray body("0123456789abcdefghij");
    FixtureServer::Response slow = FixtureServer::text(body);
    slow.chunked = true;
    slow.chunkSize = 1;
    slow.chunkIntervalMs = 100; // 2 s in all, twice the time-out below
    server.route("/slow", slow);

    Client c;
    // The limit applies to each silence, not to the whole transfer: every gap is 100 ms, a tenth
    // of it, so the count starts anew 20 times.
    c.downloader.setReadTimeoutOverride(1000);
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/slow")), source, false));
    QCOMPARE(source, QString::fromLatin1(body));
}

void tst_PageDownloader::bodyOverLimitFails()
{
    FixtureServer server;
    QVERIFY(server.start());
    FixtureServer::Response endless;
    // This body never finishes, so the call can return only because the client itself breaks off
    // at its size limit.
    endless.endless = true;
    endless.body = QByteArray(64 * 1024, 'z');
    server.route("/endless", endless);
    server.route("/small", FixtureServer::text(QByteArray(10, 'a')));

    Client c;
    QString source;
    QVERIFY(!c.downloader.DownloadURL(server.url(QStringLiteral("/endless")), source, false));
    QVERIFY(source.isEmpty());
    // The client is usable again afterwards.
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/small")), source, false));
}

void tst_PageDownloader::charsets_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("useUtf8");
    QTest::addColumn<QString>("expected");
    // The euro sign tells the charsets apart: it is 0x80 in windows-1252, 0xa4 in ISO-8859-15 and
    // three bytes in UTF-8. With the e acute alone a mix-up of the two single-byte sets would go
    // unnoticed, as both have it at 0xe9.
    const QString cafe = QStringLiteral("caf\u00e9 \u20ac");
    QTest::newRow("declared utf-8")
        << QByteArray("text/html; charset=utf-8") << cafe.toUtf8() << false << cafe;
    QTest::newRow("declared windows-1252") << QByteArray("text/html; charset=windows-1252")
                                           << QByteArray("caf\xe9 \x80") << false << cafe;
    QTest::newRow("quoted charset") << QByteArray("text/html; charset=\"ISO-8859-15\"")
                                    << QByteArray("caf\xe9 \xa4") << false << cafe;
    QTest::newRow("none declared, valid utf-8")
        << QByteArray("text/html") << cafe.toUtf8() << false << cafe;
    // A lone 0xe9 announces a longer UTF-8 sequence that never comes, so the bytes are not valid
    // UTF-8 and a single-byte charset has to be used instead.
    QTest::newRow("none declared, not utf-8")
        << QByteArray("text/html") << QByteArray("caf\xe9") << false << QStringLiteral("caf\u00e9");
    // An unknown name counts as no declaration at all: the bytes are then tried as UTF-8 and do
    // not make the download fail.
    QTest::newRow("unknown charset falls back")
        << QByteArray("text/html; charset=x-nonsense") << cafe.toUtf8() << false << cafe;
    // The body really is UTF-8 although the header says otherwise. If the header won, each
    // accented letter would come out as two or more wrong characters.
    QTest::newRow("UseUTF8 beats the declaration")
        << QByteArray("text/html; charset=windows-1252") << cafe.toUtf8() << true << cafe;
}

void tst_PageDownloader::charsets()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, useUtf8);
    QFETCH(QString, expected);
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/t", FixtureServer::text(body, contentType));

    Client c;
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/t")), source, useUtf8));
    QCOMPARE(source, expected);
}

void tst_PageDownloader::tlsNeedsATrustedAuthority()
{
    // Two separate authorities, of which only the first is ever written to the file given to the
    // client. The second server is equally well set up, so the issuer alone makes the difference.
    const TestCertificates trusted = TestCertificates::make(QStringLiteral("Trusted Test CA"));
    const TestCertificates unknown = TestCertificates::make(QStringLiteral("Unknown Test CA"));
    QVERIFY(trusted.isValid() && unknown.isValid());
    QTemporaryDir dir;
    const QString caFile = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(trusted.writeCaFile(caFile));

    FixtureServer good;
    QVERIFY(good.startTls(trusted.serverCertificate, trusted.serverKey));
    good.route("/s", FixtureServer::text("secure"));
    FixtureServer bad;
    QVERIFY(bad.startTls(unknown.serverCertificate, unknown.serverKey));
    bad.route("/s", FixtureServer::text("secure"));

    Client c;
    QString source;
    // Before the authority is trusted, even the good server fails.
    QVERIFY(!c.downloader.DownloadURL(good.url(QStringLiteral("/s")), source, false));
    c.downloader.setExtraCaCertificates(caFile);
    QVERIFY(c.downloader.DownloadURL(good.url(QStringLiteral("/s")), source, false));
    QCOMPARE(source, QStringLiteral("secure"));
    QVERIFY(!c.downloader.DownloadURL(bad.url(QStringLiteral("/s")), source, false));
    // The text still held "secure" from the successful download, so this also shows that a failed
    // handshake clears it.
    QVERIFY(source.isEmpty());
    // The host name is checked too: the certificate names 127.0.0.1 and localhost only.
    const QString otherName = QStringLiteral("https://127.0.0.2:%1/s").arg(good.port());
    QVERIFY(!c.downloader.DownloadURL(otherName, source, false));
    // The certificate is judged during the handshake, before any HTTP is sent, so the refused
    // server must not have learned even the path asked for.
    QCOMPARE(bad.requests().size(), 0);
}

void tst_PageDownloader::gaugeFollowsProgress()
{
    FixtureServer server;
    QVERIFY(server.start());
    // 400 bytes in chunks of 40 make ten steps. The pause of 100 ms between them lets the client
    // report progress in between and not all at once at the end.
    FixtureServer::Response r = FixtureServer::text(QByteArray(400, 'g'));
    r.chunked = true;
    r.chunkSize = 40;
    r.chunkIntervalMs = 100;
    server.route("/g", r);
    server.route("/empty", FixtureServer::text(QByteArray()));

    Client c;
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/g")), source, false));
    QCOMPARE(c.gauge.first(), 0);
    QCOMPARE(c.gauge.last(), 100);
    // Never above the maximum, never going back during the transfer.
    for (qsizetype i = 1; i < c.gauge.size(); ++i) {
        QVERIFY(c.gauge[i] <= 100);
        // A 0 is let through as a reset of the gauge. Any other value must be at least as large as
        // the one before it.
        if (c.gauge[i] != 0)
            QVERIFY(c.gauge[i] >= c.gauge[i - 1]);
    }
    // Below 100 bytes the gauge shows the bytes so far: whole chunks of 40.
    const bool partial = std::any_of(
        c.gauge.cbegin(), c.gauge.cend(), [](int p) { return p > 0 && p < 100 && p % 40 == 0; });
    QVERIFY2(partial, "the gauge shows the bytes so far below 100");

    c.gauge.clear();
    // With an empty body no byte ever moves the gauge, yet it still has to run from 0 to 100 so
    // that the end of the request can be seen.
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/empty")), source, false));
    QCOMPARE(c.gauge.first(), 0);
    QCOMPARE(c.gauge.last(), 100);
}

void tst_PageDownloader::stopDuringTransfer()
{
    FixtureServer server;
    QVERIFY(server.start());
    FixtureServer::Response stall = FixtureServer::text(QByteArray(1000, 's'));
    stall.stallAfter = 50;
    server.route("/stall", stall);

    Settings settings;
    // Switches the random pause off, so that the only wait to be stopped is the transfer itself.
    settings.eRandom = QStringLiteral("0");
    settings.rNoProxy = false;
    settings.rRandomProxy = true;
    // The "proxy" here is the fixture server itself, which answers proxy requests too.
    const QString proxyLine = QStringLiteral("127.0.0.1:%1").arg(server.port());
    settings.eRandomProxies = { proxyLine };
    ServicesConfig services;
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    QStringList panel0;
    QList<int> gauge;
    connect(&session, &SearchSession::statusTextChanged, this, [&](int panel, const QString &t) {
        if (panel == 0)
            panel0.append(t);
    });
    connect(&session, &SearchSession::gaugeChanged, this, [&](int p) { gauge.append(p); });
    // Pretends that a run is in progress, so that the check below can show that stopping clears
    // the flag.
    session.flags.GettingData = true;
    // Stop is pressed once the first bytes have arrived.
    connect(&session, &SearchSession::gaugeChanged, this, [&](int p) {
        // The flag keeps later progress from pressing Stop a second time. The zero timer moves the
        // press out of the signal handler, so the client is not aborted while it is still
        // reporting progress.
        if (p > 0 && !session.flags.ShouldStop)
            QTimer::singleShot(0, &session, [&] { session.stop(); });
    });

    QString source = QStringLiteral("old");
    // Names under .invalid never resolve, so bytes can arrive only by way of the proxy. That makes
    // the fixture server see the full request and play both parts.
    QVERIFY(!session.IdHTTP1().DownloadURL(
        QStringLiteral("http://example.invalid/stall"), source, false));
    QVERIFY(source.isEmpty());
    QVERIFY(session.flags.ShouldStop);
    QVERIFY(!session.flags.GettingData);
    QVERIFY(panel0.contains(QStringLiteral("Process aborted by user.")));
    QCOMPARE(panel0.last(), QStringLiteral("Proccess stopped."));
    QCOMPARE(gauge.last(), 0);
    // A stop by the user says nothing about the proxy, so it must stay in the list. The single
    // request below shows that no second try followed either.
    QCOMPARE(settings.eRandomProxies, QStringList { proxyLine });
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(server.requests().first().throughProxy);
}

void tst_PageDownloader::stopFlagBeforeTheCall()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/a", FixtureServer::text("a"));

    Client c;
    c.flags.ShouldStop = true;
    QString source = QStringLiteral("old");
    // Even when nothing is sent the two forms keep their difference: this one clears the text, the
    // direct one leaves it alone.
    QVERIFY(!c.downloader.DownloadURL(server.url(QStringLiteral("/a")), source, false));
    QVERIFY(source.isEmpty());
    source = QStringLiteral("old");
    QVERIFY(!c.downloader.DirectDownloadURL(server.url(QStringLiteral("/a")), source, false));
    QCOMPARE(source, QStringLiteral("old"));
    QCOMPARE(server.connectionCount(), 0);
    // The flag has to be looked at before anything else happens, since even the first status text
    // would flicker across the window of a stopped run.
    QVERIFY(c.statuses.isEmpty());
}

void tst_PageDownloader::secondRequestWhileOneRunsReturnsAtOnce()
{
    FixtureServer server;
    QVERIFY(server.start());
    FixtureServer::Response slow = FixtureServer::text(QByteArray("first"));
    slow.chunked = true;
    slow.chunkSize = 1;
    // Five bytes at 30 ms each keep the first request open for a good 100 ms, long enough for the
    // nested calls to fall into it.
    slow.chunkIntervalMs = 30;
    server.route("/slow", slow);
    server.route("/other", FixtureServer::text("other"));

    Client c;
    bool nestedResult = true;
    QString nestedSource = QStringLiteral("untouched");
    QString nestedDirect = QStringLiteral("untouched");
    bool nestedRan = false;
    connect(&server, &FixtureServer::requestReceived, this, [&] {
        // Runs the nested calls from the event loop in which the first download is waiting, just
        // as a click of the user would.
        QTimer::singleShot(0, this, [&] {
            // The last request of this test reaches the server too and raises the same signal.
            // Without this guard the nested calls would run again and start from there.
            if (nestedRan)
                return;
            nestedRan = true;
            // The direct form is tried only if the first returned false. Should the first succeed,
            // the result is true anyway and the test fails, so the shortcut hides nothing.
            nestedResult = c.downloader.DownloadURL(
                               server.url(QStringLiteral("/other")), nestedSource, false)
                || c.downloader.DirectDownloadURL(
                    server.url(QStringLiteral("/other")), nestedDirect, false);
        });
    });
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/slow")), source, false));
    QCOMPARE(source, QStringLiteral("first"));
    QVERIFY(nestedRan);
    QVERIFY(!nestedResult);
    QVERIFY(nestedSource.isEmpty());
    QCOMPARE(nestedDirect, QStringLiteral("untouched"));
    // Just the slow page: the refused calls must neither reach the server nor be queued for later.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(!c.downloader.isBusy());
    // And the next request after it runs normally.
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/other")), source, false));
}

void tst_PageDownloader::noProxyModeIgnoresTheEnvironment()
{
    FixtureServer origin;
    QVERIFY(origin.start());
    origin.route("/a", FixtureServer::text("direct"));
    FixtureServer environmentProxy;
    QVERIFY(environmentProxy.start());
    // Answers any path with a recognisable text, so a request that strayed to this proxy would
    // show up as wrong content and not as a mere failure.
    environmentProxy.setFallback(
        [](const FixtureServer::Request &) { return FixtureServer::text("via proxy"); });

    qputenv("http_proxy", environmentProxy.origin().toLatin1());
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    Client c;
    QString source;
    // The outcome is kept and checked only after the environment has been put back, because a
    // failing QVERIFY leaves the function at once and would pass the proxy on to the tests that
    // follow.
    const bool ok = c.downloader.DownloadURL(origin.url(QStringLiteral("/a")), source, false);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    qunsetenv("http_proxy");
    QVERIFY(ok);
    QCOMPARE(source, QStringLiteral("direct"));
    QCOMPARE(environmentProxy.connectionCount(), 0);
}

void tst_PageDownloader::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("address");
    // Qt's network layer would itself serve file: and data: addresses, so the downloader has to
    // turn them away before handing them on. An address without a scheme is not completed to http
    // either.
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("data") << QStringLiteral("data:text/plain,hello");
    QTest::newRow("no scheme") << QStringLiteral("127.0.0.1/a");
    QTest::newRow("empty") << QString();
}

void tst_PageDownloader::onlyWebAddressesAreFetched()
{
    QFETCH(QString, address);
    Client c;
    QString source;
    QVERIFY(!c.downloader.DownloadURL(address, source, false));
    QVERIFY(source.isEmpty());
}

void tst_PageDownloader::randomPauseAnnouncedOrSkipped_data()
{
    QTest::addColumn<QString>("eRandom");
    QTest::addColumn<bool>("announced");
    QTest::newRow("0") << QStringLiteral("0") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("negative") << QStringLiteral("-5") << false;
    QTest::newRow("not a number") << QStringLiteral("abc") << false;
    // The value 0 alone does not skip the pause: "0" does, while "00" is read as a bound of 0. The
    // only possible draw is then 0 seconds, and that pause is announced.
    QTest::newRow("00 is a bound of 0") << QStringLiteral("00") << true;
}

void tst_PageDownloader::randomPauseAnnouncedOrSkipped()
{
    QFETCH(QString, eRandom);
    QFETCH(bool, announced);
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/a", FixtureServer::text("a"));

    Client c;
    c.settings.eRandom = eRandom;
    QString source;
    QVERIFY(c.downloader.DownloadURL(server.url(QStringLiteral("/a")), source, false));
    if (announced)
        QCOMPARE(c.statuses.value(0), QStringLiteral("Waiting random time: 0 seconds..."));
    else
        QCOMPARE(c.statuses.value(0), QStringLiteral("Getting web resource..."));
}

// Site readers on threads of their own draw their pauses (and proxies) from the one generator at
// the same moments: each must go on along its stream, not start it over from the clock, which
// gives every reader pausing in the same millisecond the same pause.
void tst_PageDownloader::pausesOnSeveralThreadsAreDrawnApart()
{
    constexpr int kReaders = 8;
    constexpr int kPauses = 50;
    // Sized in advance so that its elements never move. Each thread holds a reference to its own
    // list and writes to no other, so no lock is needed.
    std::vector<QList<int>> drawn(kReaders);
    std::vector<std::unique_ptr<QThread>> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back(QThread::create([&pauses = drawn[r]] {
            // Created inside the thread, so that the downloader and its timers belong to the event
            // handling of the thread that uses them.
            Client c;
            // The widest bound an int can hold. With a small one, equal pauses would be common by
            // chance and would prove nothing.
            c.settings.eRandom = QString::number(std::numeric_limits<int>::max());
            // The pause is drawn and announced, then ended at once: no request goes out.
            QObject::connect(&c.downloader, &PageDownloader::statusTextChanged, &c.downloader,
                [&](const QString &text) {
                    static const QString waiting = QStringLiteral("Waiting random time: ");
                    if (!text.startsWith(waiting))
                        return;
                    // From "Waiting random time: 1234 seconds..." the prefix is cut off and the
                    // part up to the next blank is taken, which gives 1234.
                    pauses.append(text.mid(waiting.size()).section(u' ', 0, 0).toInt());
                    // Set while the announcement is still being delivered, so the wait ends at
                    // once; otherwise a pause could last for years.
                    c.flags.ShouldStop = true;
                });
            for (int i = 0; i < kPauses; ++i) {
                // The previous round left the flag set, and with it the next call would return
                // before drawing a pause.
                c.flags.ShouldStop = false;
                QString source;
                c.downloader.DownloadURL(QStringLiteral("http://127.0.0.1:9/"), source, false);
            }
        }));
    }
    for (const auto &reader : readers)
        reader->start();
    // The lists are read below only after every thread has ended, so all their writes are complete
    // and visible here.
    for (const auto &reader : readers)
        QVERIFY(reader->wait(60000));

    QSet<int> distinct;
    for (const QList<int> &pauses : drawn) {
        QCOMPARE(pauses.size(), kPauses);
        for (const int pause : pauses)
            distinct.insert(pause);
    }
    // Drawn from two thousand million values, 400 draws all differ but by rare chance.
    QVERIFY2(distinct.size() >= kReaders * kPauses - 1,
        qPrintable(QStringLiteral("%1 different pauses of %2")
                       .arg(distinct.size())
                       .arg(kReaders * kPauses)));
}

void tst_PageDownloader::resultValueTellsWhatCameOfTheRequest()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/moved", FixtureServer::redirect("/home/"));
    server.route("/home/", FixtureServer::text("home"));
    FixtureServer::Response busy = FixtureServer::text("slow down", "text/plain", 429);
    busy.header("Retry-After", "7");
    server.route("/busy", busy);

    Client c;
    PageRequest request;
    // The final address is the one that answered, for links relative to it.
    request.url = server.url(QStringLiteral("/moved"));
    PageResult result = c.downloader.download(request);
    QVERIFY(result.ok);
    QCOMPARE(result.body, QStringLiteral("home"));
    QCOMPARE(result.status, 200);
    QCOMPARE(result.failure, PageResult::Failure::None);
    QCOMPARE(result.finalUrl, QUrl(server.url(QStringLiteral("/home/"))));

    // A refusal of the site: its status and its Retry-After come with the page's failure, and
    // the older form reports the same.
    request.url = server.url(QStringLiteral("/busy"));
    for (const bool once : { false, true }) {
        // Both entry points must report a refusal in the same way, so callers can react to it
        // without knowing which of the two was used.
        result = once ? c.downloader.downloadOnce(request) : c.downloader.download(request);
        QVERIFY(!result.ok);
        QVERIFY(result.body.isEmpty());
        QCOMPARE(result.status, 429);
        QCOMPARE(result.retryAfter, QByteArray("7"));
        QCOMPARE(result.failure, PageResult::Failure::Page);
    }
    QString source;
    QVERIFY(!c.downloader.DownloadURL(request.url, source, true, {}));
    // The older form returns only a bool. What else is known about the reply stays in the client
    // until the next call, so it must be read before then.
    QCOMPARE(c.downloader.lastHttpStatus(), 429);
    QCOMPARE(c.downloader.lastRetryAfter(), QByteArray("7"));

    // Nothing sent: a stopped run, and a client still busy with another request.
    const int before = server.connectionCount();
    c.flags.ShouldStop = true;
    QCOMPARE(c.downloader.download(request).failure, PageResult::Failure::Stopped);
    QCOMPARE(c.downloader.downloadOnce(request).failure, PageResult::Failure::Stopped);
    // The 429 of the earlier request must be gone: a call that sent nothing has no status, and a
    // stale one would look like a new refusal by the site.
    QCOMPARE(c.downloader.lastHttpStatus(), 0);
    c.flags.ShouldStop = false;
    request.url = server.url(QStringLiteral("/home/"));
    PageResult nested;
    connect(&c.downloader, &PageDownloader::statusTextChanged, this, [&](const QString &text) {
        // The text appears once the request is under way, so the nested call meets a busy client.
        // The untouched value None serves as the mark that it has not run yet and keeps it to a
        // single try.
        if (text == QStringLiteral("Getting web resource...")
            && nested.failure == PageResult::Failure::None)
            nested = c.downloader.download(request);
    });
    QVERIFY(c.downloader.download(request).ok);
    QCOMPARE(nested.failure, PageResult::Failure::Busy);
    // One connection for the outer download; the two stopped calls and the nested one opened none.
    QCOMPARE(server.connectionCount(), before + 1);
}

void tst_PageDownloader::requestValueShapesTheRequest()
{
    FixtureServer server;
    QVERIFY(server.start());
    server.route("/form", FixtureServer::text("posted"));
    FixtureServer::Response stall = FixtureServer::text(QByteArray(1000, 'a'));
    stall.stallAfter = 10;
    server.route("/stall", stall);

    Client c;
    PageRequest request;
    request.url = server.url(QStringLiteral("/form"));
    request.post = true;
    // Already percent-encoded by the caller. The body must arrive exactly like this, as encoding
    // it again would turn %5B into %255B.
    request.formData = "data=%5Bout%3Ajson%5D";
    request.userAgent = "Quorvex-test/1.0";
    QVERIFY(c.downloader.download(request).ok);
    const FixtureServer::Request sent = server.requests().last();
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.body, request.formData);
    QCOMPARE(sent.header("User-Agent"), QByteArray("Quorvex-test/1.0"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));

    // A read limit of the request's own replaces the 20 s (and 60 s) of the operation; the
    // older form with options carries it too.
    PageRequest stalled;
    stalled.url = server.url(QStringLiteral("/stall"));
    // Set on the request itself, so it holds for this request alone and the client's own limits
    // stay as they are for others.
    stalled.readTimeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(c.downloader.download(stalled).failure, PageResult::Failure::Page);
    QCOMPARE(c.downloader.downloadOnce(stalled).failure, PageResult::Failure::Page);
    PageDownloader::RequestOptions options;
    options.readTimeoutMs = 300;
    QString source;
    QVERIFY(!c.downloader.DownloadURL(stalled.url, source, false, options));
    // Three stalled downloads at 300 ms each need only a few seconds. The bound of 15 s lies below
    // the 20 s that a single one would take under the normal limit, so one ignored value is enough
    // to fail here.
    QVERIFY2(clock.elapsed() < 15000, "the request's read limit was not used");
}

QTEST_GUILESS_MAIN(tst_PageDownloader)
#include "tst_pagedownloader.moc"
