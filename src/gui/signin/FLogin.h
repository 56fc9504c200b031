#pragma once

#include "net/ProxyChoice.h"
#include <QDialog>

#include <QNetworkProxy>
#include <QString>

class QEvent;
class QLabel;
class QTimer;
class QUrl;
class QVBoxLayout;
class QWebEngineProfile;
class QWebEngineView;
struct Settings;

// The sign-in window: an embedded browser on the token page that closes with result 1 as soon as
// a navigation reaches an address carrying the access token, or with 2 from its close box.
class TfrmLogin final : public QDialog
{
    Q_OBJECT

public:
    enum ModalResult { mrOk = 1, mrCancel = 2 };

    // FormCreate. The caption is copied from the main window; the token is written to FBToken.
    // The browser goes through the proxy that the proxy mode of settings gives (none given: the
    // browser is left as the platform has it).
    TfrmLogin(QWidget *mainWindow, const QString &tokenPage, QString &FBToken,
        const Settings *settings = nullptr);
    ~TfrmLogin() override; // FormDestroy

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    // Made when the window is first shown; gone again kKeepBrowserMs after it was closed.
    QWebEngineView *WebBrowser1 = nullptr;
    static constexpr int kKeepBrowserMs = 30000;
    // Kept dormant: nothing starts it, so the token is taken from a navigated address only.
    QTimer *tmrLogin = nullptr;
    // Stands in for the browser when a proxy mode is chosen but gives no proxy to go through.
    QLabel *lblNoProxy = nullptr;

    // The navigate-complete event of the browser.
    void WebBrowser1NavigateComplete2(const QUrl &URL);
    // Looks for the token in the value of an input field of the loaded page.
    void tmrLoginTimer();
    // Application-wide keyboard routing for the browser; Handled means the event is consumed.
    void HandleBrowserMessage(QObject *receiver, QEvent *Msg, bool &Handled);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override; // FormShow
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void takeToken(const QString &token);
    // Points the browser at the mode's proxy; false when a proxy mode gives none to use.
    bool useModesProxy();
    void ensureBrowser();
    void dropBrowser();

    QString m_tokenPage;
    QString &m_FBToken;
    QWebEngineProfile *m_profile = nullptr;
    QVBoxLayout *m_column = nullptr;
    QTimer *m_dropBrowser = nullptr;
    const Settings *m_settings = nullptr;
    ProxyParameters m_proxy; // the proxy the browser goes through; empty host: none
    bool m_proxyCredentialsOffered = false;
    // What the rest of the program had, given back when the window closes.
    bool m_proxySet = false;
    QNetworkProxy m_proxyBefore;
    bool m_systemProxyBefore = false;
};
