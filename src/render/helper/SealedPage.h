#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Refuses every request a sealed page makes: scripts, styles, images, frames, beacons, fetches.
// Only the page itself, handed over as a data address or by MarkupScheme, loads.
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

// Serves markup too large for a data address under an address of its own scheme, with the
// site's host and path, to the page that was given it.
class MarkupScheme final : public QWebEngineUrlSchemeHandler
{
public:
    static const QByteArray kScheme;
    // Registers the scheme with the engine: before the application object is made.
    static void registerScheme();

    // The address under which markup is served until it is withdrawn.
    QUrl offer(const QUrl &siteUrl, QByteArray markup);
    void withdraw(const QUrl &address);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QMutex m_mutex;
    struct Offered
    {
        QByteArray markup;
        int renders = 0;
    };
    QHash<QUrl, Offered> m_markup;
};

// The private, off-the-record profile of every sealed page: nothing kept on disk, no plugins,
// no local storage, no access to local files, no window of its own, every request refused.
QWebEngineProfile *makeSealedProfile(
    RefuseEverything *interceptor, MarkupScheme *scheme, QObject *parent);

// A page that stays where it was put: no navigation after its first load, no new windows, no
// dialogs, no permissions.
class SealedPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    SealedPage(QWebEngineProfile *profile, QObject *parent);
    // Loads markup as if read from url: the one navigation the page allows until the next call.
    // Gives the address the page loads (url itself unless the markup is too large for a data
    // address).
    QUrl loadMarkup(const QString &html, const QUrl &url, MarkupScheme &scheme);
    // Leaves the document for a blank one (its unload handlers run).
    void leaveDocument();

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
