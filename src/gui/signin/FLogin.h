#pragma once

#include <QDialog>
#include <QString>

class QEvent;
class QLabel;
class QTimer;
class QUrl;
class QWebEngineProfile;
class QWebEngineView;

// The sign-in window: an embedded browser on the token page that closes with result 1 as soon as
// a navigation reaches an address carrying the access token, or with 2 from its close box.
class TfrmLogin final : public QDialog
{
    Q_OBJECT

public:
    enum ModalResult { mrOk = 1, mrCancel = 2 };

    // FormCreate. The caption is copied from the main window; the token is written to FBToken.
    TfrmLogin(QWidget *mainWindow, const QString &tokenPage, QString &FBToken);
    ~TfrmLogin() override; // FormDestroy

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QWebEngineView *WebBrowser1 = nullptr;
    // Kept dormant: nothing starts it, so the token is taken from a navigated address only.
    QTimer *tmrLogin = nullptr;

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

    QString m_tokenPage;
    QString &m_FBToken;
    QWebEngineProfile *m_profile = nullptr;
};
