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

} // namespace

PageDownloader::PageDownloader(Settings &settings, RunFlags &flags, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_flags(flags)
    , m_manager(new QNetworkAccessManager(this))
{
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
    Random::seedFromClock();
    const QString &highestText = m_settings.eRandom;
    if (highestText.isEmpty() || highestText == QLatin1String("0"))
        return;
    bool ok = false;
    const int highest = highestText.toInt(&ok);
    // A negative bound can only come from an edited file; it means no pause rather than a long one.
    if (!ok || highest < 0)
        return;
    const int seconds = Random::upTo(highest);
    emit statusTextChanged(QStringLiteral("Waiting random time: ") + QString::number(seconds)
                           + QStringLiteral(" seconds..."));
    Delay(int(qMin<qint64>(qint64(seconds) * 1000, INT_MAX)));
    QCoreApplication::processEvents();
}

bool PageDownloader::DownloadURL(const QString &AURL, QString &ASource, bool UseUTF8)
{
    ASource.clear();
    if (m_busy)
        return false;
    const QScopedValueRollback<bool> busy(m_busy, true);
    const int timeoutMs = readTimeout(kDownloadReadTimeoutMs);

    bool result = false;
    do {
        applyConfiguredProxy();
        RandomProxyPick pick;
        if (m_settings.rRandomProxy) {
            pick = pickRandomProxy(m_settings.eRandomProxies, Random::upTo);
            if (pick.applied) {
                m_proxy = ProxyParameters();
                m_proxy.host = pick.host;
                m_proxy.port = pick.port;
            }
        }
        if (m_flags.ShouldStop)
            return false;

        randomPause();

        QString body;
        if (attempt(AURL, timeoutMs, UseUTF8, body)) {
            ASource = body;
            result = true;
            break;
        }

        if (m_flags.ShouldStop) {
            emit statusTextChanged(QStringLiteral("Proccess stopped."));
        } else {
            emit statusTextChanged(QString());
            if (m_settings.rRandomProxy) {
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
            }
        }
        QCoreApplication::processEvents();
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
    const QScopedValueRollback<bool> busy(m_busy, true);
    if (m_flags.ShouldStop)
        return false;
    QString body;
    if (attempt(AURL, readTimeout(kDirectReadTimeoutMs), UseUTF8, body)) {
        ASource = body;
        return true;
    }
    emit statusTextChanged(m_flags.ShouldStop ? QStringLiteral("Proccess stopped.") : QString());
    QCoreApplication::processEvents();
    return false;
}

bool PageDownloader::attempt(const QString &AURL, int readTimeoutMs, bool UseUTF8, QString &body)
{
    emit statusTextChanged(QStringLiteral("Getting web resource..."));
    m_gauge = 0;
    emit gaugeChanged(0);
    QCoreApplication::processEvents();
    // Stop may have been pressed during the pause or just now; no request is sent after it.
    if (m_flags.ShouldStop)
        return false;
    if (!get(QUrl(AURL, QUrl::TolerantMode), readTimeoutMs, UseUTF8, body))
        return false;
    emit statusTextChanged(QString());
    return true;
}

bool PageDownloader::get(const QUrl &url, int readTimeoutMs, bool UseUTF8, QString &body)
{
    // Redirects are followed here rather than inside the network layer, so that every hop is a
    // request of its own with the same headers, the same limits and its own closed connection.
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        if (!isWebAddress(current))
            return false;
        const Transfer transfer = transferOnce(current, readTimeoutMs);
        if (!transfer.completed)
            return false;
        if (transfer.location.isValid()) {
            if (redirects >= kMaxRedirects)
                return false;
            current = current.resolved(transfer.location);
            // Only these two keep the method and the body across the redirect.
            if (transfer.status != 307 && transfer.status != 308)
                m_options.post = false;
            continue;
        }
        body = decodeBody(transfer.data, transfer.contentType, UseUTF8);
        return true;
    }
}

PageDownloader::Transfer PageDownloader::transferOnce(const QUrl &url, int readTimeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent",
        m_options.userAgent.isEmpty() ? QByteArray("Mozilla/3.0 (compatible; Indy Library)")
                                      : m_options.userAgent);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    // No connection outlives its request.
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(tlsConfiguration());

    const QNetworkProxy proxy = effectiveProxy();
    if (m_manager->proxy() != proxy)
        m_manager->setProxy(proxy);
    m_proxyCredentialsOffered = false;
    // The network layer remembers proxy credentials that were once given; changed (or withdrawn)
    // credentials must not be overruled by them.
    const auto credentials = std::tuple(m_proxy.basicAuthentication, m_proxy.userName, m_proxy.password);
    if (credentials != m_credentialsInUse) {
        m_manager->clearAccessCache();
        m_credentialsInUse = credentials;
    }

    QNetworkReply *reply = nullptr;
    if (m_options.post) {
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

    const bool clean = !timedOut && !tooLarge && reply->error() == QNetworkReply::NoError;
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
