#include "SealedPage.h"

#include <QBuffer>
#include <QMutexLocker>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// The engine takes markup as a data address up to this length.
constexpr qsizetype kMaxDataAddress = 2 * 1024 * 1024 - 1024;

} // namespace

const QByteArray MarkupScheme::kScheme = QByteArrayLiteral("sealed-page");

void RefuseEverything::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The page's own markup comes as a data address; whatever it asks for after that does not.
    const QString scheme = info.requestUrl().scheme();
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
        && (scheme == QLatin1String("data") || scheme == QLatin1String(MarkupScheme::kScheme))
        && info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeLink)
        return;
    info.block(true);
    m_refused.ref();
}

void MarkupScheme::registerScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // As secure as the https page it stands for; no local access, no fetching from elsewhere.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl MarkupScheme::offer(const QUrl &siteUrl, QByteArray markup)
{
    QUrl address;
    address.setScheme(QString::fromLatin1(kScheme));
    address.setHost(siteUrl.host().isEmpty() ? QStringLiteral("page") : siteUrl.host());
    address.setPath(siteUrl.path().isEmpty() ? QStringLiteral("/") : siteUrl.path());
    address.setQuery(siteUrl.query());
    QMutexLocker locker(&m_mutex);
    // Two renders of one address at once (two places of one chain) share its markup.
    Offered &offered = m_markup[address];
    offered.markup = std::move(markup);
    ++offered.renders;
    return address;
}

void MarkupScheme::withdraw(const QUrl &address)
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_markup.find(address);
    if (found != m_markup.end() && --found->renders <= 0)
        m_markup.erase(found);
}

void MarkupScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    QByteArray markup;
    {
        QMutexLocker locker(&m_mutex);
        const auto found = m_markup.constFind(job->requestUrl());
        if (found == m_markup.cend()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        markup = found->markup;
    }
    auto *buffer = new QBuffer(job);
    buffer->setData(markup);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

QWebEngineProfile *makeSealedProfile(
    RefuseEverything *interceptor, MarkupScheme *scheme, QObject *parent)
{
    // A profile without a storage name is off the record: cookies, cache and storage live in
    // memory and go with it.
    auto *profile = new QWebEngineProfile(parent);
    profile->setUrlRequestInterceptor(interceptor);
    profile->installUrlSchemeHandler(MarkupScheme::kScheme, scheme);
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

QUrl SealedPage::loadMarkup(const QString &html, const QUrl &url, MarkupScheme &scheme)
{
    m_navigated = false;
    QByteArray markup = html.toUtf8();
    // The engine's data address escapes the markup's bytes (markup full of spaces, brackets and
    // quotes grows far more than base64 would): counted as if every byte but the unreserved
    // ones took three characters.
    qsizetype addressLength = 64;
    for (const char byte : std::as_const(markup)) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')
            || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
            || byte == '~';
        addressLength += plain ? 1 : 3;
    }
    if (addressLength <= kMaxDataAddress) {
        setContent(markup, QByteArrayLiteral("text/html;charset=UTF-8"), url);
        return url;
    }
    const QUrl address = scheme.offer(url, std::move(markup));
    load(address);
    return address;
}

void SealedPage::leaveDocument()
{
    m_navigated = false;
    load(QUrl(QStringLiteral("about:blank")));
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
