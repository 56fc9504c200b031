#include "SealedPage.h"

#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

void RefuseEverything::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The page's own markup comes as a data address; whatever it asks for after that does not.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
        && info.requestUrl().scheme() == QLatin1String("data")
        && info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeLink)
        return;
    info.block(true);
    m_refused.ref();
}

QWebEngineProfile *makeSealedProfile(RefuseEverything *interceptor, QObject *parent)
{
    // A profile without a storage name is off the record: cookies, cache and storage live in
    // memory and go with it.
    auto *profile = new QWebEngineProfile(parent);
    profile->setUrlRequestInterceptor(interceptor);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);

    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);

    // Peer connections reach their servers by UDP, outside any request the interceptor sees:
    // they are taken away before the page's first script runs.
    QWebEngineScript noPeers;
    noPeers.setName(QStringLiteral("sealed"));
    noPeers.setInjectionPoint(QWebEngineScript::DocumentCreation);
    noPeers.setWorldId(QWebEngineScript::MainWorld);
    noPeers.setRunsOnSubFrames(true);
    noPeers.setSourceCode(QStringLiteral(
        "(function(){for (const n of ['RTCPeerConnection','webkitRTCPeerConnection',"
        "'RTCDataChannel','RTCSessionDescription','RTCIceCandidate']) {"
        "try { Object.defineProperty(window, n, {value: undefined, configurable: false}); }"
        " catch (e) {} }})();"));
    profile->scripts()->insert(noPeers);
    return profile;
}

SealedPage::SealedPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
        [this](const QUrl &origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
}

void SealedPage::loadMarkup(const QString &html, const QUrl &url)
{
    m_navigated = false;
    setHtml(html, url);
}

bool SealedPage::acceptNavigationRequest(const QUrl &, NavigationType, bool isMainFrame)
{
    // The markup handed over loads once; no link, form, script or refresh moves the page
    // afterwards, and no frame loads at all.
    if (!isMainFrame || m_navigated)
        return false;
    m_navigated = true;
    return true;
}

QWebEnginePage *SealedPage::createWindow(WebWindowType)
{
    return nullptr;
}

void SealedPage::javaScriptAlert(const QUrl &, const QString &) { }

bool SealedPage::javaScriptConfirm(const QUrl &, const QString &)
{
    return false;
}

bool SealedPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    return false;
}

void SealedPage::javaScriptConsoleMessage(
    JavaScriptConsoleMessageLevel, const QString &, int, const QString &)
{
    // A page's complaints about what it could not load are expected here.
}
