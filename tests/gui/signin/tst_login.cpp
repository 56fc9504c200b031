#include "FixtureServer.h"
#include "TinyproxyProcess.h"
#include "settings/Settings.h"
#include "signin/FLogin.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkProxy>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <memory>

namespace {

// WebEngine starts its helper process on first use; under load or a sanitizer that is slow.
constexpr int kWebTimeout = 120000;

const QString kLabelText
    = u"You need to generate an Access Token to run our software. Please wait few "
      "seconds until page load and if you see that you don't have an Access "
      "Token, press the Get Access Token button, login in your Facebook Account "
      "and accept next windows to generate your Access Token. Once the Access "
      "Token  appear the software will close this window and you can start "
      "searching leads."_qs;

QByteArray goTo(const QString &address)
{
    return "<html><body><script>location.href = \"" + address.toUtf8()
        + "\";</script></body></html>";
}

QVariant evaluate(QWebEngineView *view, const QString &script)
{
    // The answer may come after this returns (or never, when a navigation drops it).
    struct Answer
    {
        QVariant value;
        bool done = false;
    };
    const auto answer = std::make_shared<Answer>();
    view->page()->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->done = true;
    });
    if (!QTest::qWaitFor([&] { return answer->done; }, 5000))
        return {};
    return answer->value;
}

// The processes this one has started (the web engine's, once it runs).
int childProcesses()
{
    int count = 0;
    const QStringList tasks
        = QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile children(u"/proc/self/task/"_qs + task + u"/children"_qs);
        if (children.open(QIODevice::ReadOnly))
            count += int(children.readAll().simplified().split(' ').count()
                - (children.size() == 0 ? 1 : 0));
    }
    return count;
}

} // namespace

class tst_Login : public QObject
{
    Q_OBJECT

private slots:
    // First: it needs a process in which no web engine has started yet.
    void browserOnlyWhileNeeded();
    void layoutAndCaption();
    void picksUpTokenFromNavigatedAddress_data();
    void picksUpTokenFromNavigatedAddress();
    void picksUpTokenFromDesktopRedirect();
    void picksUpTokenFromFrameNavigation_data();
    void picksUpTokenFromFrameNavigation();
    void closeBoxCancels();
    void inputValueRouteWhenStarted();
    void pageKeysNeverReachShortcutsOrHistory();
    void tokenPageGoesThroughTheModesProxy_data();
    void tokenPageGoesThroughTheModesProxy();
    void noUsableProxyLoadsNothing_data();
    void noUsableProxyLoadsNothing();
};

// A program that never signs in starts no web engine: the window makes its browser when it is
// first shown and lets it go, its page's processes with it, a while after it was closed.
void tst_Login::browserOnlyWhileNeeded()
{
    QWidget mainWindow;
    QString token;
    TfrmLogin login(&mainWindow, QString(), token);
    QTest::qWait(500);
    QVERIFY(!login.WebBrowser1);
    QCOMPARE(childProcesses(), 0);
    auto *drop = login.findChild<QTimer *>(u"tmrDropBrowser"_qs);
    QVERIFY(drop);
    drop->setInterval(200);
    login.open();
    QVERIFY(login.WebBrowser1);
    QTRY_VERIFY_WITH_TIMEOUT(login.WebBrowser1->url() == QUrl(u"about:blank"_qs), kWebTimeout);
    // The engine's processes run now.
    QVERIFY(childProcesses() > 0);
    login.reject();
    QTRY_VERIFY(!login.WebBrowser1);
    // Shown again, it has a browser again.
    login.open();
    QVERIFY(login.WebBrowser1);
    login.reject();
}

void tst_Login::layoutAndCaption()
{
    QWidget mainWindow;
    mainWindow.setWindowTitle(u"Quorvex 2.22"_qs);
    QString token;
    TfrmLogin login(&mainWindow, QString(), token);

    QCOMPARE(login.windowTitle(), u"Quorvex 2.22"_qs);
    QCOMPARE(login.size(), QSize(516, 316));
    QCOMPARE(login.Label1->text(), kLabelText);
    QVERIFY(login.Label1->wordWrap());
    QCOMPARE(login.Label1->geometry().topLeft(), QPoint(16, 8));
    QCOMPARE(login.Label1->width(), 500);
    QVERIFY(login.Panel1->height() >= 73);
    QVERIFY(login.Label1->geometry().bottom() < login.Panel1->height());

    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    QCOMPARE(login.WebBrowser1->geometry().top(), login.Panel1->height());
    QCOMPARE(login.WebBrowser1->width(), login.width());
    // The second way of taking the token stays dormant.
    QVERIFY(!login.tmrLogin->isActive());
    QCOMPARE(login.tmrLogin->interval(), 2000);
}

void tst_Login::picksUpTokenFromNavigatedAddress_data()
{
    QTest::addColumn<QString>("landing");
    QTest::addColumn<QString>("token");

    QTest::newRow("token at the end") << u"/landing?accesstoken=EAAB12xyz"_qs << u"EAAB12xyz"_qs;
    QTest::newRow("further parameter kept")
        << u"/landing?accesstoken=EAAB12xyz&expires=3600"_qs << u"EAAB12xyz&expires=3600"_qs;
    QTest::newRow("other letter case ignored") << u"/landing?AccessToken=EAAB12xyz"_qs << QString();
    QTest::newRow("empty token keeps the window open") << u"/landing?accesstoken="_qs << QString();
}

void tst_Login::picksUpTokenFromNavigatedAddress()
{
    QFETCH(QString, landing);
    QFETCH(QString, token);

    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route("/token", FixtureServer::text(goTo(pages.url(landing))));
    // The landing page moves on to a last page, so that a test of "ignored" has an end to wait for.
    pages.route("/landing", FixtureServer::text(goTo(pages.url(u"/final"_qs))));
    pages.route("/final", FixtureServer::text("<html><body>end</body></html>"));

    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, pages.url(u"/token"_qs), FBToken);
    login.open();

    if (token.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(login.WebBrowser1->url().path(), u"/final"_qs, kWebTimeout);
        QVERIFY(pages.pathsAndQueries().contains(landing.toUtf8()));
        QVERIFY(login.isVisible());
        QCOMPARE(login.result(), 0);
        QVERIFY(FBToken.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), kWebTimeout);
        QCOMPARE(login.result(), int(TfrmLogin::mrOk));
        QCOMPARE(FBToken, token);
    }
}

void tst_Login::picksUpTokenFromDesktopRedirect()
{
    // The real redirect address cannot be reached from a test: the navigate-complete event is
    // given the address the browser reports at the end of the desktop sign-in.
    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, QString(), FBToken);
    login.open();
    login.WebBrowser1NavigateComplete2(QUrl(
        u"https://www.facebook.com/connect/login_success.html#access_token=EAAGm0PX4ZCps&expires_in=5183"_qs));
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(TfrmLogin::mrOk));
    QCOMPARE(FBToken, u"EAAGm0PX4ZCps"_qs);
}

void tst_Login::picksUpTokenFromFrameNavigation_data()
{
    QTest::addColumn<QByteArray>("frame"); // the frame's first page
    QTest::addColumn<QString>("token");

    QTest::newRow("frame opens on the token address")
        << QByteArray("/landing?accesstoken=EAAFRAME1") << u"EAAFRAME1"_qs;
    QTest::newRow("frame moves on to the token address")
        << QByteArray("/inner") << u"EAAFRAME2&expires=60"_qs;
}

void tst_Login::picksUpTokenFromFrameNavigation()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, token);

    FixtureServer pages;
    QVERIFY(pages.start());
    // The page itself never leaves the token page: only its frame reaches the token.
    pages.route("/token",
        FixtureServer::text(
            "<html><body>sign in below<iframe src=\"" + frame + "\"></iframe></body></html>"));
    pages.route(
        "/inner", FixtureServer::text(goTo(u"/landing?accesstoken=EAAFRAME2&expires=60"_qs)));
    pages.route("/landing", FixtureServer::text("<html><body>done</body></html>"));

    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, pages.url(u"/token"_qs), FBToken);
    login.open();
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), kWebTimeout);
    QCOMPARE(login.result(), int(TfrmLogin::mrOk));
    QCOMPARE(FBToken, token);
    QCOMPARE(login.WebBrowser1->url().path(), u"/token"_qs);
}

void tst_Login::closeBoxCancels()
{
    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, QString(), FBToken);
    int result = -1;
    QTimer::singleShot(0, &login, [&] {
        // Escape inside the window does not cancel it; only the close box does.
        QTest::keyClick(&login, Qt::Key_Escape);
        QVERIFY(login.isVisible());
        login.close();
    });
    result = login.exec();
    QCOMPARE(result, int(TfrmLogin::mrCancel));
    QVERIFY(FBToken.isEmpty());
}

void tst_Login::inputValueRouteWhenStarted()
{
    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route("/token",
        FixtureServer::text("<html><body><input id=\"t\" value=\"EAAVALUE9\"></body></html>"));
    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, pages.url(u"/token"_qs), FBToken);
    login.open();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(login.WebBrowser1, u"document.readyState"_qs).toString(),
        u"complete"_qs, kWebTimeout);
    QVERIFY(login.isVisible());

    login.tmrLoginTimer();
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), kWebTimeout);
    QCOMPARE(login.result(), int(TfrmLogin::mrOk));
    QCOMPARE(FBToken, u"EAAVALUE9"_qs);
}

void tst_Login::pageKeysNeverReachShortcutsOrHistory()
{
    FixtureServer pages;
    QVERIFY(pages.start());
    // The first page moves on once it has loaded, so that there is a page to go back to.
    pages.route("/token",
        FixtureServer::text("<html><body>first<script>window.onload = function() { "
                            "setTimeout(function() { location.href = '/form'; }, 0); };"
                            "</script></body></html>"));
    // The form counts the keys that reach the page.
    pages.route("/form",
        FixtureServer::text(
            "<html><body style=\"margin:0\"><input id=\"q\" style=\"width:200px;"
            "height:40px\"><script>window.keys = 0; document.addEventListener("
            "'keydown', function() { window.keys++; }, true);</script></body></html>"));

    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, pages.url(u"/token"_qs), FBToken);

    // Shortcuts of the sign-in window itself.
    int pageKeyShortcuts = 0;
    int otherShortcuts = 0;
    for (const QKeySequence &keys : { QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Left),
             QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Right), QKeySequence(Qt::Key_Down) }) {
        auto *shortcut = new QShortcut(keys, &login);
        connect(shortcut, &QShortcut::activated, this, [&] { ++pageKeyShortcuts; });
    }
    auto *other = new QShortcut(QKeySequence(Qt::Key_F9), &login);
    connect(other, &QShortcut::activated, this, [&] { ++otherShortcuts; });

    login.open();
    QVERIFY(QTest::qWaitForWindowActive(&login));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(login.WebBrowser1,
                                  u"document.getElementById('q') !== null "
                                  "&& document.readyState"_qs)
                                  .toString(),
        u"complete"_qs, kWebTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(login.WebBrowser1->history()->canGoBack(), kWebTimeout);
    const int historyIndex = login.WebBrowser1->history()->currentItemIndex();

    QWidget *page = login.WebBrowser1->focusProxy();
    QVERIFY(page);
    page->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(login.WebBrowser1,
                                  u"document.getElementById('q').focus(); "
                                  "document.hasFocus() && document.activeElement.id"_qs)
                                  .toString(),
        u"q"_qs, kWebTimeout);

    // Keys come in as the window system delivers them, to the window with the focus.
    QWindow *w = login.windowHandle();
    // A click into the field, as a user does, gives the page the keyboard.
    QTest::mouseClick(w, Qt::LeftButton, {}, login.WebBrowser1->mapTo(&login, QPoint(15, 15)));
    // The page takes keys only once it has the keyboard: a first key, repeated until it shows.
    const auto typedSoFar = [&] {
        return evaluate(login.WebBrowser1, u"document.getElementById('q').value"_qs).toString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(
        (QTest::keyClick(w, Qt::Key_Z), typedSoFar().contains(u'z')), kWebTimeout);
    evaluate(login.WebBrowser1, u"document.getElementById('q').value = ''; window.keys = 0;"_qs);

    QTest::keyClick(w, Qt::Key_A);
    QTest::keyClick(w, Qt::Key_B);
    QTest::keyClick(w, Qt::Key_C);
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClick(w, Qt::Key_Left);
    QTest::keyClick(w, Qt::Key_X);
    // Typed keys, Backspace and the arrows all reached the page's input field.
    QTRY_COMPARE_WITH_TIMEOUT(typedSoFar(), u"axb"_qs, kWebTimeout);

    // Backspace outside an input field does not go back either.
    evaluate(login.WebBrowser1, u"document.activeElement.blur()"_qs);
    for (Qt::Key key :
        { Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_F9 })
        QTest::keyClick(w, key);
    // Once the page has seen them, the keys it left unused have also come back to the window.
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(login.WebBrowser1, u"window.keys"_qs).toInt(), 11, kWebTimeout);
    QCOMPARE(evaluate(login.WebBrowser1, u"location.pathname"_qs).toString(), u"/form"_qs);
    QCOMPARE(login.WebBrowser1->history()->currentItemIndex(), historyIndex);
    QCOMPARE(login.WebBrowser1->url().path(), u"/form"_qs);

    QCOMPARE(pageKeyShortcuts, 0);
    // Every other key still goes its normal way, shortcuts included.
    QCOMPARE(otherShortcuts, 1);
    QVERIFY(login.isVisible());
}

void tst_Login::tokenPageGoesThroughTheModesProxy_data()
{
    QTest::addColumn<bool>("random");
    QTest::newRow("one proxy with credentials") << false;
    QTest::newRow("random proxy") << true;
}

void tst_Login::tokenPageGoesThroughTheModesProxy()
{
    QFETCH(bool, random);
    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route("/token", FixtureServer::text(goTo(u"/landing?accesstoken=EAAPROXY1"_qs)));
    pages.route("/landing", FixtureServer::text("<html><body>done</body></html>"));

    // The token page has a name that resolves nowhere: only the proxy knows where it is (it
    // hands the site's requests on to the fixture server), so a page that loads came through
    // it. The browser engine never sends loopback addresses through a proxy.
    TinyproxyProcess proxy;
    proxy.setExtraConfig("Upstream http 127.0.0.1:" + QByteArray::number(pages.port())
        + " \"token.quorvex.test\"\n");
    if (random)
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
    else
        QVERIFY2(proxy.start(u"quorvex"_qs, u"s3cret"_qs), qPrintable(proxy.errorText()));

    Settings settings;
    settings.rNoProxy = false;
    QStringList lines;
    if (random) {
        settings.rRandomProxy = true;
        lines = QStringList { QStringLiteral("127.0.0.1:%1").arg(proxy.port()) };
        settings.eRandomProxies = lines;
    } else {
        settings.rUseProxy = true;
        settings.eHost = u"127.0.0.1"_qs;
        settings.ePort = QString::number(proxy.port());
        settings.rAuthentification = true;
        settings.eUserName = u"quorvex"_qs;
        settings.ePassword = u"s3cret"_qs;
    }

    const QNetworkProxy programsProxy = QNetworkProxy::applicationProxy();
    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, u"http://token.quorvex.test/token"_qs, FBToken, &settings);
    login.open();
    QTRY_VERIFY_WITH_TIMEOUT(!login.isVisible(), kWebTimeout);
    QCOMPARE(login.result(), int(TfrmLogin::mrOk));
    QCOMPARE(FBToken, u"EAAPROXY1"_qs);
    QVERIFY(pages.pathsAndQueries().contains("/token"));
    for (const FixtureServer::Request &request : pages.requests())
        QVERIFY2(request.throughProxy, request.target.constData());
    // The line was drawn, not used up.
    QCOMPARE(settings.eRandomProxies, lines);
    // The rest of the program goes back to the proxy it had.
    QCOMPARE(QNetworkProxy::applicationProxy(), programsProxy);
}

void tst_Login::noUsableProxyLoadsNothing_data()
{
    QTest::addColumn<bool>("random");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one proxy without a host") << false << QStringList {};
    QTest::newRow("random, no line reads as a proxy")
        << true << QStringList { u"nocolon"_qs, u":8080"_qs };
}

void tst_Login::noUsableProxyLoadsNothing()
{
    QFETCH(bool, random);
    QFETCH(QStringList, lines);
    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route("/token", FixtureServer::text(goTo(u"/landing?accesstoken=EAADIRECT"_qs)));

    Settings settings;
    settings.rNoProxy = false;
    settings.rRandomProxy = random;
    settings.rUseProxy = !random;
    settings.eRandomProxies = lines;
    settings.eHost.clear();

    QWidget mainWindow;
    QString FBToken;
    TfrmLogin login(&mainWindow, pages.url(u"/token"_qs), FBToken, &settings);
    login.open();
    QTRY_VERIFY(login.lblNoProxy->isVisible());
    QCOMPARE(login.lblNoProxy->text(), u"No proxy is set: check the proxy settings."_qs);
    QVERIFY(!login.WebBrowser1->isVisible());
    QTest::qWait(1500);
    QCOMPARE(pages.connectionCount(), 0);
    QVERIFY(login.isVisible());
    QVERIFY(FBToken.isEmpty());
    QCOMPARE(settings.eRandomProxies, lines);
}

QTEST_MAIN(tst_Login)
#include "tst_login.moc"
