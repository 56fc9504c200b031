#pragma once

#include <QAtomicInt>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

class QWebEngineProfile;

// Refuses every request a sealed page makes: scripts, styles, images, frames, beacons, fetches.
// Only the page itself, handed over as a data address, loads.
class RefuseEverything final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    // How many requests were refused since the start: what the sealing kept from the network.
    int refused() const { return m_refused.loadRelaxed(); }

private:
    QAtomicInt m_refused;
};

// The private, off-the-record profile of every sealed page: nothing kept on disk, no plugins,
// no local storage, no access to local files, no window of its own, every request refused.
QWebEngineProfile *makeSealedProfile(RefuseEverything *interceptor, QObject *parent);

// A page that stays where it was put: no navigation after its first load, no new windows, no
// dialogs, no permissions.
class SealedPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    SealedPage(QWebEngineProfile *profile, QObject *parent);
    // Loads markup as if read from url: the one navigation the page allows until the next call.
    void loadMarkup(const QString &html, const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
        const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
        int lineNumber, const QString &sourceID) override;

private:
    bool m_navigated = false;
};
