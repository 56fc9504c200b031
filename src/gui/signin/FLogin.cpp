#include "FLogin.h"

#include "app/VisualStyle.h"
#include "net/ProxyChoice.h"
#include "settings/Settings.h"
#include "signin/TokenPickup.h"
#include "text/UUtilities.h"

#include <QApplication>
#include <QAuthenticator>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <functional>
#include <optional>

namespace {

const char *const kLabelText
    = "You need to generate an Access Token to run our software. Please wait few seconds until "
      "page "
      "load and if you see that you don't have an Access Token, press the Get Access Token button, "
      "login in your Facebook Account and accept next windows to generate your Access Token. Once "
      "the "
      "Access Token  appear the software will close this window and you can start searching leads.";

// Keys that belong to the page alone: they must neither fire a shortcut of any window nor act
// on the browser itself (Backspace as "back").
bool isPageOnlyKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// The view reports the navigations of the page itself only. A token page may sign in inside a
// frame, so every navigation of a frame is reported as well, by the address it goes to.
class FrameNavigations final : public QWebEngineUrlRequestInterceptor
{
public:
    FrameNavigations(std::function<void(const QUrl &)> seen, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_seen(std::move(seen))
    { }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
            m_seen(info.requestUrl());
    }

private:
    std::function<void(const QUrl &)> m_seen;
};

} // namespace

TfrmLogin::TfrmLogin(
    QWidget *mainWindow, const QString &tokenPage, QString &FBToken, const Settings *settings)
    : QDialog(mainWindow)
    , m_tokenPage(tokenPage)
    , m_FBToken(FBToken)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmLogin"));
    useFormFont(*this);
    if (mainWindow)
        setWindowTitle(mainWindow->windowTitle());

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(QString::fromLatin1(kLabelText), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label grows with its text, as a word-wrapped label does, and the panel with it, so that
    // the text is never cut off under a larger font.
    const int labelHeight = qMax(40, Label1->heightForWidth(500));
    Label1->setGeometry(16, 8, 500, labelHeight);
    Panel1->setFixedHeight(qMax(73, 8 + labelHeight + 8));
    // The label is placed by hand: the window may not become narrower than it.
    Panel1->setMinimumWidth(16 + 500);
    m_column->addWidget(Panel1);

    lblNoProxy = new QLabel(QStringLiteral("No proxy is set: check the proxy settings."), this);
    lblNoProxy->setObjectName(QStringLiteral("lblNoProxy"));
    lblNoProxy->setAlignment(Qt::AlignCenter);
    lblNoProxy->setWordWrap(true);
    lblNoProxy->hide();
    m_column->addWidget(lblNoProxy, 1);
    // The browser and its web engine are made when the window is first shown, not with it: a
    // program that never signs in starts no engine. Once the window has been closed a while,
    // the browser goes again, and its page's processes with it.
    m_dropBrowser = new QTimer(this);
    m_dropBrowser->setObjectName(QStringLiteral("tmrDropBrowser"));
    m_dropBrowser->setSingleShot(true);
    m_dropBrowser->setInterval(kKeepBrowserMs);
    connect(m_dropBrowser, &QTimer::timeout, this, &TfrmLogin::dropBrowser);

    tmrLogin = new QTimer(this);
    tmrLogin->setObjectName(QStringLiteral("tmrLogin"));
    tmrLogin->setInterval(2000);
    connect(tmrLogin, &QTimer::timeout, this, &TfrmLogin::tmrLoginTimer);

    resize(516, 316);
    centreOnScreen(*this);
}

TfrmLogin::~TfrmLogin()
{
    qApp->removeEventFilter(this);
    dropBrowser();
}

void TfrmLogin::ensureBrowser()
{
    if (WebBrowser1)
        return;
    // A profile of the window's own, off the record like the default one, so that watching its
    // frames touches no other page of the program.
    m_profile = new QWebEngineProfile(this);
    m_profile->setUrlRequestInterceptor(new FrameNavigations(
        [this](const QUrl &url) {
            // The request waits for this call: the window closes after it has returned, and only
            // while it is shown, as a frame may still move on once the token was taken.
            QMetaObject::invokeMethod(
                this,
                [this, url] {
                    if (isVisible())
                        WebBrowser1NavigateComplete2(url);
                },
                Qt::QueuedConnection);
        },
        m_profile));
    WebBrowser1 = new QWebEngineView(m_profile, this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // Between the panel and the label that stands in for it.
    m_column->insertWidget(1, WebBrowser1, 1);
    // The credentials of the settings are offered once for the window; a second challenge means
    // they were refused, and the browser then shows the proxy's answer rather than asking again
    // and again.
    connect(WebBrowser1->page(), &QWebEnginePage::proxyAuthenticationRequired, this,
        [this](const QUrl &, QAuthenticator *authenticator, const QString &) {
            if (!m_proxy.basicAuthentication || m_proxyCredentialsOffered) {
                *authenticator = QAuthenticator();
                return;
            }
            m_proxyCredentialsOffered = true;
            authenticator->setUser(m_proxy.userName);
            authenticator->setPassword(m_proxy.password);
        });
    // urlChanged comes when a navigation commits, loadFinished when its page has loaded; either
    // is the navigate-complete event, and the first with a token wins.
    connect(
        WebBrowser1, &QWebEngineView::urlChanged, this, &TfrmLogin::WebBrowser1NavigateComplete2);
    connect(WebBrowser1, &QWebEngineView::loadFinished, this,
        [this](bool) { WebBrowser1NavigateComplete2(WebBrowser1->url()); });
}

void TfrmLogin::dropBrowser()
{
    // The page must go before its profile.
    delete WebBrowser1;
    WebBrowser1 = nullptr;
    delete m_profile;
    m_profile = nullptr;
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    // The window lives as long as the program but is on screen only at start-up: the other
    // events of a long run need not pass through it.
    qApp->installEventFilter(this);
    m_dropBrowser->stop();
    ensureBrowser();
    QDialog::showEvent(event);
    if (useModesProxy()) {
        lblNoProxy->hide();
        WebBrowser1->show();
        WebBrowser1->setUrl(
            m_tokenPage.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl(m_tokenPage));
    } else {
        // A user who chose a proxy never has the browser go out directly.
        WebBrowser1->hide();
        lblNoProxy->show();
    }
    tmrLogin->stop();
    tmrLogin->setInterval(2000);
}

bool TfrmLogin::useModesProxy()
{
    m_proxy = ProxyParameters();
    if (!m_settings || m_settings->rNoProxy)
        return true;
    // Drawn once for the window, as a single request of the downloader draws it: the list of
    // random proxies stays as it is.
    const std::optional<ProxyParameters> proxy = proxyForSingleRequest(*m_settings);
    if (!proxy || proxy->host.isEmpty())
        return false;
    // The browser engine takes no proxy of a page or profile: it follows the application's
    // proxy, and the system's settings only while they are asked for. Nothing else in the
    // program uses the application's proxy; the downloader sets its own on every request.
    if (!m_proxySet) {
        m_proxyBefore = QNetworkProxy::applicationProxy();
        m_systemProxyBefore = QNetworkProxyFactory::usesSystemConfiguration();
        m_proxySet = true;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(networkProxyFor(*proxy));
    m_proxy = *proxy;
    m_proxyCredentialsOffered = false;
    return true;
}

void TfrmLogin::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    if (m_proxySet) {
        QNetworkProxy::setApplicationProxy(m_proxyBefore);
        QNetworkProxyFactory::setUseSystemConfiguration(m_systemProxyBefore);
        m_proxySet = false;
    }
    m_dropBrowser->start();
    QDialog::hideEvent(event);
}

void TfrmLogin::WebBrowser1NavigateComplete2(const QUrl &URL)
{
    const TokenPickup pickup = pickUpToken(URL.toString(QUrl::FullyEncoded));
    // An address with the mark but nothing behind it is no sign-in yet: the user stays on the page.
    if (pickup.found && !pickup.token.isEmpty())
        takeToken(pickup.token);
}

void TfrmLogin::tmrLoginTimer()
{
    tmrLogin->stop();
    if (!WebBrowser1)
        return;
    WebBrowser1->page()->runJavaScript(
        QStringLiteral("document.body ? document.body.outerHTML : ''"),
        [this](const QVariant &html) {
            QString working = html.toString();
            const QString token
                = CutBetween(working, QStringLiteral("value=\""), QStringLiteral("\""));
            if (!token.isEmpty())
                takeToken(token);
            else
                tmrLogin->start();
        });
}

void TfrmLogin::takeToken(const QString &token)
{
    m_FBToken = token;
    done(mrOk);
}

void TfrmLogin::reject()
{
    done(mrCancel);
}

void TfrmLogin::keyPressEvent(QKeyEvent *event)
{
    // Keys the page did not use come back to this window. Only the close box cancels the window,
    // so Escape does nothing here, and neither do the keys that belong to the page.
    if (event->key() == Qt::Key_Escape || isPageOnlyKey(event->key())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    bool Handled = false;
    HandleBrowserMessage(watched, event, Handled);
    return Handled;
}

void TfrmLogin::HandleBrowserMessage(QObject *receiver, QEvent *Msg, bool &Handled)
{
    Handled = false;
    // Sees every event of the application: the type test comes first to stay cheap. The receiver
    // is only compared, never called: it may be an object of the browser engine's own classes.
    if (Msg->type() != QEvent::ShortcutOverride || !WebBrowser1)
        return;
    // The page's keys arrive at the view's keyboard widget; the keys the page leaves unused come
    // back to this window for its shortcuts, and they are still the browser's keys.
    if (receiver != WebBrowser1->focusProxy() && receiver != WebBrowser1 && receiver != this)
        return;
    // An accepted override hands the key to the page as a plain key press instead of to the
    // shortcuts. It is consumed here because the embedded view would otherwise answer it itself
    // and may decline. Every other key keeps its normal way, shortcuts included.
    if (isPageOnlyKey(static_cast<QKeyEvent *>(Msg)->key())) {
        Msg->accept();
        Handled = true;
    }
}
