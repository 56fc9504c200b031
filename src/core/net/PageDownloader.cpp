#include "PageDownloader.h"

#include "net/BodyDecoder.h"
#include "net/BrowserIntegration.h"
#include "settings/Settings.h"
#include "text/Random.h"
#include "text/UUtilities.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <tuple>

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;

bool isTlsError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::SslHandshakeFailedError;
}

} // namespace

// Only what the proxy did costs the proxy: it could not be reached, closed the connection, went
// silent, refused the credentials or the tunnel. A status that came back through it, a body
// over the limit or a certificate of the site are the page's own answer.
PageDownloader::Failure PageDownloader::failureCause(
    bool throughProxy, bool timedOut, bool tooLarge, int status, QNetworkReply::NetworkError error)
{
    if (!throughProxy || tooLarge)
        return Failure::Page;
    if (timedOut || status == 407 || error == QNetworkReply::ProxyAuthenticationRequiredError)
        return Failure::Proxy;
    if (status > 0 || isTlsError(error))
        return Failure::Page;
    return Failure::Proxy;
}

PageDownloader::PageDownloader(Settings &settings, RunFlags &flags, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_flags(flags)
    , m_manager(new QNetworkAccessManager(this))
{
    // What every request carries, built once.
    m_requestTemplate.setRawHeader("Accept", "text/html, */*");
    m_requestTemplate.setRawHeader("User-Agent", "Mozilla/3.0 (compatible; Indy Library)");
    m_requestTemplate.setRawHeader("Pragma", "no-cache");
    m_requestTemplate.setRawHeader("Cache-Control", "no-cache");
    // No connection outlives its request.
    m_requestTemplate.setRawHeader("Connection", "close");
    // The network layer would otherwise announce the user's language (from the system locale)
    // to every site and proxy, and the services would answer in it. It fills that header in
    // whenever it is absent or empty, so the one value that says nothing is sent instead.
    m_requestTemplate.setRawHeader("Accept-Language", "*");
    m_requestTemplate.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_requestTemplate.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_requestTemplate.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Cookies live in memory for the life of the program and are never written anywhere.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Asked once per request: a second challenge means the credentials were refused.
    connect(m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
        [this](const QNetworkProxy &, QAuthenticator *authenticator) {
            if (!m_proxy.basicAuthentication || m_proxyCredentialsOffered)
                return;
            m_proxyCredentialsOffered = true;
            authenticator->setUser(m_proxy.userName);
            authenticator->setPassword(m_proxy.password);
        });
}

PageDownloader::~PageDownloader()
{
    Disconnect();
}

int PageDownloader::readTimeout(int normalMs) const
{
    return m_readTimeoutOverride > 0 ? m_readTimeoutOverride : normalMs;
}

void PageDownloader::setExtraCaCertificates(const QString &pemFile)
{
    m_extraCas = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    m_tlsReady = false;
    // A connection made under the old roots would otherwise be reused with them.
    m_manager->clearConnectionCache();
}

const QSslConfiguration &PageDownloader::tlsConfiguration()
{
    if (!m_tlsReady) {
        // Loaded on the first request, not at start: the system's roots take a moment to read.
        m_tls = QSslConfiguration::defaultConfiguration();
        m_tls.setProtocol(QSsl::TlsV1_2OrLater);
        m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
        roots += m_extraCas;
        m_tls.setCaCertificates(roots);
        m_tlsReady = true;
    }
    return m_tls;
}

QNetworkProxy PageDownloader::effectiveProxy() const
{
    if (m_settings.rNoProxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return networkProxyFor(m_proxy);
}

void PageDownloader::applyConfiguredProxy()
{
    if (m_settings.rNoProxy) {
        // A change to the no-proxy mode takes effect at once: nothing of an earlier proxy stays.
        m_proxy = ProxyParameters();
        return;
    }
    if (m_settings.rUseProxy && !m_settings.eHost.isEmpty() && !m_settings.ePort.isEmpty()) {
        m_proxy.host = m_settings.eHost;
        m_proxy.port = proxyPortOrDefault(m_settings.ePort);
        m_proxy.basicAuthentication = m_settings.rAuthentification;
        m_proxy.userName = m_settings.rAuthentification ? m_settings.eUserName : QString();
        m_proxy.password = m_settings.rAuthentification ? m_settings.ePassword : QString();
    }
}

void PageDownloader::randomPause()
{
    const QString &highestText = m_settings.eRandom;
    if (highestText.isEmpty() || highestText == QLatin1String("0"))
        return;
    bool ok = false;
    const int highest = highestText.toInt(&ok);
    // A negative bound can only come from an edited file; it means no pause rather than a long one.
    if (!ok || highest < 0)
        return;
    // Seeding costs more than a whole request on loopback, so it is done only when a pause is
    // drawn from it.
    Random::seedFromClock();
    const int seconds = Random::upTo(highest);
    emit statusTextChanged(QStringLiteral("Waiting random time: ") + QString::number(seconds)
        + QStringLiteral(" seconds..."));
    Delay(int(qMin<qint64>(qint64(seconds) * 1000, INT_MAX)));
    QCoreApplication::processEvents();
}

// Marks the client busy for one operation; when it ends, whoever waits for the client hears so.
class PageDownloader::BusyScope
{
public:
    explicit BusyScope(PageDownloader &downloader)
        : m_downloader(downloader)
    {
        m_downloader.m_busy = true;
    }
    ~BusyScope()
    {
        m_downloader.m_busy = false;
        emit m_downloader.becameFree();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    PageDownloader &m_downloader;
};

RandomProxyPick PageDownloader::applyRandomProxy(QStringList &lines)
{
    const RandomProxyPick pick = pickRandomProxy(lines, Random::upTo);
    m_proxy = ProxyParameters();
    if (pick.applied) {
        m_proxy.host = pick.host;
        m_proxy.port = pick.port;
    }
    return pick;
}

bool PageDownloader::proxyModeHasProxy() const
{
    const bool proxyChosen
        = !m_settings.rNoProxy && (m_settings.rUseProxy || m_settings.rRandomProxy);
    return !proxyChosen || !m_proxy.host.isEmpty();
}

bool PageDownloader::DownloadURL(const QString &AURL, QString &ASource, bool UseUTF8)
{
    ASource.clear();
    if (m_busy)
        return false;
    const BusyScope busy(*this);
    const int timeoutMs = readTimeout(
        m_options.readTimeoutMs > 0 ? m_options.readTimeoutMs : kDownloadReadTimeoutMs);

    bool result = false;
    do {
        applyConfiguredProxy();
        RandomProxyPick pick;
        if (m_settings.rRandomProxy)
            pick = applyRandomProxy(m_settings.eRandomProxies);
        if (m_flags.ShouldStop)
            return false;

        // A user who chose a proxy never has a request go out directly: without one nothing is
        // sent, and in the random mode that costs the line like a proxy that failed.
        Failure failure = Failure::Proxy;
        QString body;
        const bool hasProxy = proxyModeHasProxy();
        if (hasProxy) {
            randomPause();
            failure = attempt(AURL, timeoutMs, UseUTF8, body);
        }
        if (failure == Failure::None) {
            ASource = body;
            result = true;
            break;
        }

        if (m_flags.ShouldStop) {
            emit statusTextChanged(QStringLiteral("Proccess stopped."));
        } else {
            emit statusTextChanged(QString());
            if (m_settings.rRandomProxy && failure == Failure::Proxy) {
                QStringList &lines = m_settings.eRandomProxies;
                if (!lines.isEmpty() && pick.picked) {
                    // The list may have been edited while the request ran: drop the line drawn,
                    // wherever it stands now, and nothing else.
                    if (pick.index < lines.size() && lines.at(pick.index) == pick.line)
                        lines.removeAt(pick.index);
                    else
                        lines.removeOne(pick.line);
                }
                if (lines.isEmpty()) {
                    emit statusTextChanged(
                        QStringLiteral("Connection error, we will try again with other proxy."));
                    m_flags.ShouldStop = true;
                }
            } else if (!hasProxy) {
                // One-proxy mode without a host and port: every later request would end the
                // same way, so the run ends here rather than asking again and again.
                emit statusTextChanged(
                    QStringLiteral("No proxy is set: check the proxy settings."));
                m_flags.ShouldStop = true;
            }
        }
        QCoreApplication::processEvents();
        // An answer that came back through the proxy is the page's answer: asking another proxy
        // would only fetch it again.
        if (failure == Failure::Page)
            break;
    } while (!result && !m_flags.ShouldStop && m_settings.rRandomProxy);
    return result;
}

bool PageDownloader::DownloadURL(
    const QString &AURL, QString &ASource, bool UseUTF8, const RequestOptions &options)
{
    if (m_busy) {
        ASource.clear();
        return false;
    }
    const QScopedValueRollback<RequestOptions> scoped(m_options, options);
    m_lastStatus = 0;
    m_lastRetryAfter.clear();
    return DownloadURL(AURL, ASource, UseUTF8);
}

bool PageDownloader::DirectDownloadURL(const QString &AURL, QString &ASource, bool UseUTF8)
{
    if (m_busy)
        return false;
    const BusyScope busy(*this);
    if (m_flags.ShouldStop)
        return false;
    applyConfiguredProxy();
    if (m_settings.rRandomProxy) {
        // One line as a search request would draw it, but this single attempt changes nothing
        // in the list: no line is dropped, not even one that does not read as a proxy.
        QStringList lines = m_settings.eRandomProxies;
        applyRandomProxy(lines);
    }
    if (!proxyModeHasProxy())
        return false;
    QString body;
    if (attempt(AURL, readTimeout(kDirectReadTimeoutMs), UseUTF8, body) == Failure::None) {
        ASource = body;
        return true;
    }
    emit statusTextChanged(m_flags.ShouldStop ? QStringLiteral("Proccess stopped.") : QString());
    QCoreApplication::processEvents();
    return false;
}

PageDownloader::Failure PageDownloader::attempt(
    const QString &AURL, int readTimeoutMs, bool UseUTF8, QString &body)
{
    emit statusTextChanged(QStringLiteral("Getting web resource..."));
    m_gauge = 0;
    emit gaugeChanged(0);
    QCoreApplication::processEvents();
    // Stop may have been pressed during the pause or just now; no request is sent after it.
    if (m_flags.ShouldStop)
        return Failure::Page;
    const Failure failure = get(QUrl(AURL, QUrl::TolerantMode), readTimeoutMs, UseUTF8, body);
    if (failure == Failure::None)
        emit statusTextChanged(QString());
    return failure;
}

PageDownloader::Failure PageDownloader::get(
    const QUrl &url, int readTimeoutMs, bool UseUTF8, QString &body)
{
    // Redirects are followed here rather than inside the network layer, so that every hop is a
    // request of its own with the same headers, the same limits and its own closed connection.
    QUrl current = url;
    bool post = m_options.post;
    for (int redirects = 0;; ++redirects) {
        if (!isWebAddress(current))
            return Failure::Page;
        const Transfer transfer = transferOnce(current, post, readTimeoutMs);
        if (!transfer.completed)
            return transfer.failure;
        if (transfer.location.isValid()) {
            if (redirects >= kMaxRedirects)
                return Failure::Page;
            current = current.resolved(transfer.location);
            // Only these two keep the method and the body across the redirect.
            if (transfer.status != 307 && transfer.status != 308)
                post = false;
            continue;
        }
        body = decodeBody(transfer.data, transfer.contentType, UseUTF8);
        return Failure::None;
    }
}

PageDownloader::Transfer PageDownloader::transferOnce(const QUrl &url, bool post, int readTimeoutMs)
{
    QNetworkRequest request = m_requestTemplate;
    request.setUrl(url);
    if (!m_options.userAgent.isEmpty())
        request.setRawHeader("User-Agent", m_options.userAgent);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tlsConfiguration());

    const QNetworkProxy proxy = effectiveProxy();
    if (m_manager->proxy() != proxy)
        m_manager->setProxy(proxy);
    m_proxyCredentialsOffered = false;
    // The network layer remembers proxy credentials that were once given; changed (or withdrawn)
    // credentials must not be overruled by them.
    const auto credentials
        = std::tuple(m_proxy.basicAuthentication, m_proxy.userName, m_proxy.password);
    if (credentials != m_credentialsInUse) {
        m_manager->clearAccessCache();
        m_credentialsInUse = credentials;
    }

    QNetworkReply *reply = nullptr;
    if (post) {
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        reply = m_manager->post(request, m_options.formData);
    } else {
        reply = m_manager->get(request);
    }
    // Without a bound the network layer buffers as fast as the peer sends, far past the limit.
    reply->setReadBufferSize(kReadBufferBytes);
    m_reply = reply;

    Transfer transfer;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(readTimeoutMs);
    bool timedOut = false;
    bool tooLarge = false;
    bool workBegun = false;

    const auto beginWork = [&] {
        if (!workBegun) {
            workBegun = true;
            IdHTTP1WorkBegin(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        }
    };
    // The read time-out counts silence, not the whole transfer: every sign of life restarts it.
    connect(&idle, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        idle.start();
        const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (declared > kMaxBodyBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        beginWork();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        idle.start();
        transfer.data += reply->readAll();
        if (transfer.data.size() > kMaxBodyBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        beginWork();
        IdHTTP1Work(transfer.data.size());
    });
    // The end of the transfer is marked as it happens, so that a Stop that broke it off has the
    // last word on the gauge.
    connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (workBegun)
            IdHTTP1WorkEnd();
        loop.quit();
    });

    idle.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::AllEvents);
    idle.stop();

    // The wait also ends when the application is leaving; what came by then is no answer, and
    // nothing further can be waited for: the run is over.
    const bool finished = reply->isFinished();
    if (!finished) {
        m_flags.ShouldStop = true;
        reply->abort();
    }
    const bool clean
        = finished && !timedOut && !tooLarge && reply->error() == QNetworkReply::NoError;
    if (clean)
        transfer.data += reply->readAll();
    transfer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    transfer.contentType = reply->rawHeader("Content-Type");
    m_lastStatus = transfer.status;
    m_lastRetryAfter = reply->rawHeader("Retry-After");
    const int status = transfer.status;
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        && reply->hasRawHeader("Location"))
        transfer.location = QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::TolerantMode);
    // An answer of 400 and above comes as an error of the network layer, so it fails here too.
    transfer.completed = clean && status < 400;
    if (!transfer.completed)
        transfer.failure = failureCause(
            proxy.type() != QNetworkProxy::NoProxy, timedOut, tooLarge, status, reply->error());
    m_reply = nullptr;
    delete reply;
    return transfer;
}

void PageDownloader::Disconnect()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void PageDownloader::IdHTTP1WorkBegin(qint64)
{
    m_gauge = 0;
    emit gaugeChanged(0);
}

void PageDownloader::IdHTTP1Work(qint64 AWorkCount)
{
    if (m_flags.ShouldStop) {
        Disconnect();
        Disconnect();
    }
    const int position = int(qBound(qint64(0), AWorkCount, qint64(100)));
    if (position != m_gauge) {
        m_gauge = position;
        emit gaugeChanged(position);
    }
}

void PageDownloader::IdHTTP1WorkEnd()
{
    m_gauge = 100;
    emit gaugeChanged(100);
}
