#include "PageDownloader.h"

#include "net/BodyDecoder.h"
#include "net/BrowserIntegration.h"
#include "net/HostGate.h"
#include "settings/Settings.h"
#include "text/Random.h"
#include "text/UUtilities.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <climits>
#include <optional>
#include <tuple>

namespace {

constexpr qint64 kReadBufferBytes = 1024 * 1024;

bool isTlsError(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::SslHandshakeFailedError;
}

// What is left of a request's whole time once spentMs of it went by.
QDeadlineTimer deadlineAfter(int totalMs, qint64 spentMs)
{
    if (totalMs <= 0)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qMax<qint64>(0, totalMs - spentMs));
}

} // namespace

PageDownloader::PageDownloader(Settings &settings, StopFlag &stop, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_stop(stop)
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

int PageDownloader::readTimeout(int requestedMs, int normalMs) const
{
    if (m_readTimeoutOverride > 0)
        return m_readTimeoutOverride;
    return requestedMs > 0 ? requestedMs : normalMs;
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
    // Drawn from the generator the program seeded once at start: seeding it again here, from
    // the clock, would give readers that pause in the same millisecond the same pause and the
    // same next proxy.
    const int seconds = Random::upTo(highest);
    emit statusTextChanged(QStringLiteral("Waiting random time: ") + QString::number(seconds)
        + QStringLiteral(" seconds..."));
    // Waited in short steps, so that a Stop (or a broken-off read on another thread) ends the
    // pause rather than the pause holding the stop back.
    QElapsedTimer paused;
    paused.start();
    const qint64 pauseMs = qint64(seconds) * 1000;
    while (!m_stop && paused.elapsed() < pauseMs)
        Delay(int(qMin<qint64>(pauseMs - paused.elapsed(), 50)));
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

bool PageDownloader::applyModeProxy(RandomProxyPick &pick)
{
    // Nothing of an earlier request carries over: a proxy the user no longer has set carries
    // nothing.
    m_proxy = ProxyParameters();
    if (m_settings.rRandomProxy && !m_settings.rNoProxy) {
        pick = RandomProxyList::draw(m_settings.eRandomProxies);
        if (pick.applied) {
            m_proxy.host = pick.host;
            m_proxy.port = pick.port;
        }
        return !m_proxy.host.isEmpty();
    }
    const std::optional<ProxyParameters> proxy = proxyForSingleRequest(m_settings);
    if (!proxy)
        return false;
    m_proxy = *proxy;
    return true;
}

PageResult PageDownloader::finish(PageResult result)
{
    if (!result.ok)
        result.body.clear();
    m_last = result;
    return result;
}

PageResult PageDownloader::download(const PageRequest &request)
{
    PageResult result;
    if (m_busy) {
        result.failure = Failure::Busy;
        return finish(result);
    }
    const BusyScope busy(*this);
    const int timeoutMs = readTimeout(request.readTimeoutMs, kDownloadReadTimeoutMs);
    qint64 workMs = 0;

    do {
        result = PageResult();
        RandomProxyPick pick;
        const bool hasProxy = applyModeProxy(pick);
        if (m_stop) {
            result.failure = Failure::Stopped;
            break;
        }

        // A user who chose a proxy never has a request go out directly: without one nothing is
        // sent, and in the random mode that costs the line like a proxy that failed.
        Failure failure = Failure::Proxy;
        if (hasProxy) {
            if (!request.noPause)
                randomPause();
            QElapsedTimer working;
            working.start();
            failure = attempt(
                request, timeoutMs, deadlineAfter(request.totalTimeoutMs, workMs), result);
            workMs += working.elapsed();
        }
        if (failure == Failure::None) {
            result.ok = true;
            break;
        }
        result.failure = failure;

        if (m_stop) {
            result.failure = Failure::Stopped;
            emit statusTextChanged(QStringLiteral("Proccess stopped."));
        } else {
            emit statusTextChanged(QString());
            if (m_settings.rRandomProxy && failure == Failure::Proxy) {
                if (RandomProxyList::drop(m_settings.eRandomProxies, pick)) {
                    emit statusTextChanged(
                        QStringLiteral("Connection error, we will try again with other proxy."));
                    m_stop = true;
                }
            } else if (!hasProxy) {
                // One-proxy mode without a host and port: every later request would end the
                // same way, so the run ends here rather than asking again and again.
                emit statusTextChanged(
                    QStringLiteral("No proxy is set: check the proxy settings."));
                m_stop = true;
            }
        }
        QCoreApplication::processEvents();
        // The page failed, not the proxy: asking another proxy would only fail again.
        if (failure == Failure::Page)
            break;
        if (request.totalTimeoutMs > 0 && workMs >= request.totalTimeoutMs)
            break;
    } while (!m_stop && m_settings.rRandomProxy);
    result.workMs = workMs;
    return finish(result);
}

PageResult PageDownloader::downloadOnce(const PageRequest &request)
{
    PageResult result;
    if (m_busy) {
        result.failure = Failure::Busy;
        return finish(result);
    }
    const BusyScope busy(*this);
    if (m_stop) {
        result.failure = Failure::Stopped;
        return finish(result);
    }
    // In the random mode one line as a search request would draw it, but this single attempt
    // changes nothing in the list: no line is dropped, not even one that does not read as a
    // proxy.
    const std::optional<ProxyParameters> proxy = proxyForSingleRequest(m_settings);
    if (!proxy) {
        m_proxy = ProxyParameters();
        result.failure = Failure::Proxy;
        return finish(result);
    }
    m_proxy = *proxy;
    QElapsedTimer working;
    working.start();
    const Failure failure
        = attempt(request, readTimeout(request.readTimeoutMs, kDirectReadTimeoutMs),
            deadlineAfter(request.totalTimeoutMs, 0), result);
    result.workMs = working.elapsed();
    if (failure == Failure::None) {
        result.ok = true;
        return finish(result);
    }
    result.failure = m_stop ? Failure::Stopped : failure;
    emit statusTextChanged(m_stop ? QStringLiteral("Proccess stopped.") : QString());
    QCoreApplication::processEvents();
    return finish(result);
}

bool PageDownloader::DownloadURL(const QString &AURL, QString &ASource, bool UseUTF8)
{
    PageRequest request;
    request.url = AURL;
    request.useUtf8 = UseUTF8;
    PageResult result = download(request);
    ASource = std::move(result.body);
    return result.ok;
}

bool PageDownloader::DownloadURL(
    const QString &AURL, QString &ASource, bool UseUTF8, const RequestOptions &options)
{
    PageRequest request;
    request.url = AURL;
    request.useUtf8 = UseUTF8;
    request.post = options.post;
    request.formData = options.formData;
    request.userAgent = options.userAgent;
    request.readTimeoutMs = options.readTimeoutMs;
    PageResult result = download(request);
    ASource = std::move(result.body);
    return result.ok;
}

bool PageDownloader::DirectDownloadURL(const QString &AURL, QString &ASource, bool UseUTF8)
{
    PageRequest request;
    request.url = AURL;
    request.useUtf8 = UseUTF8;
    PageResult result = downloadOnce(request);
    if (result.ok)
        ASource = std::move(result.body);
    return result.ok;
}

PageDownloader::Failure PageDownloader::attempt(
    const PageRequest &request, int readTimeoutMs, QDeadlineTimer deadline, PageResult &result)
{
    emit statusTextChanged(QStringLiteral("Getting web resource..."));
    m_gauge = 0;
    emit gaugeChanged(0);
    QCoreApplication::processEvents();
    // Stop may have been pressed during the pause or just now; no request is sent after it.
    if (m_stop)
        return Failure::Stopped;
    const Failure failure = fetch(request, readTimeoutMs, deadline, result);
    if (failure == Failure::None)
        emit statusTextChanged(QString());
    return failure;
}

PageDownloader::Failure PageDownloader::fetch(
    const PageRequest &request, int readTimeoutMs, QDeadlineTimer deadline, PageResult &result)
{
    // Redirects are followed here rather than inside the network layer, so that every hop is a
    // request of its own with the same headers, the same limits and its own closed connection.
    QUrl current(request.url, QUrl::TolerantMode);
    bool post = request.post;
    for (int redirects = 0;; ++redirects) {
        result.finalUrl = current;
        if (!isWebAddress(current) || deadline.hasExpired())
            return Failure::Page;
        // Every hop waits for its own host: where a redirect leads is known only now.
        const QString host = m_hostGate ? HostGate::keyOf(current) : QString();
        if (m_hostGate
            && !m_hostGate->enter(host, [&] { return m_stop.isSet() || deadline.hasExpired(); }))
            return m_stop ? Failure::Stopped : Failure::Page;
        const Transfer transfer = transferOnce(current, request, post, readTimeoutMs, deadline);
        if (m_hostGate)
            m_hostGate->leave(host);
        result.status = transfer.status;
        result.retryAfter = transfer.retryAfter;
        result.noAnswer = transfer.noAnswer;
        if (!transfer.completed) {
            if (m_stop)
                return Failure::Stopped;
            if (!transfer.unclear)
                return transfer.failure;
            // The proxy refused the tunnel, went silent or closed the connection: either it
            // failed, or the site behind it did. Only a proxy that no longer takes connections
            // pays for it; otherwise one dead site would empty the whole list.
            const bool proxyAlive = proxyAcceptsConnections();
            if (m_stop)
                return Failure::Stopped;
            return proxyAlive ? Failure::Page : Failure::Proxy;
        }
        if (transfer.location.isValid()) {
            if (redirects >= kMaxRedirects)
                return Failure::Page;
            current = current.resolved(transfer.location);
            // Only these two keep the method and the body across the redirect.
            if (transfer.status != 307 && transfer.status != 308)
                post = false;
            continue;
        }
        result.contentRange = transfer.contentRange;
        result.lastModified = transfer.lastModified;
        result.etag = transfer.etag;
        result.contentLength = transfer.contentLength;
        result.wholeFile = transfer.wholeFile;
        if (request.raw)
            result.data = transfer.data;
        else
            result.body = decodeBody(transfer.data, transfer.contentType, request.useUtf8);
        return Failure::None;
    }
}

PageDownloader::Transfer PageDownloader::transferOnce(const QUrl &url, const PageRequest &request,
    bool post, int readTimeoutMs, QDeadlineTimer deadline)
{
    QNetworkReply *reply = sendRequest(url, request, post);
    const bool throughProxy = m_manager->proxy().type() != QNetworkProxy::NoProxy;
    m_reply = reply;
    Transfer transfer
        = readReply(reply, waitForReply(request, reply, readTimeoutMs, deadline), throughProxy);
    m_reply = nullptr;
    delete reply;
    return transfer;
}

QNetworkReply *PageDownloader::sendRequest(const QUrl &url, const PageRequest &request, bool post)
{
    QNetworkRequest networkRequest = m_requestTemplate;
    networkRequest.setUrl(url);
    if (!request.userAgent.isEmpty())
        networkRequest.setRawHeader("User-Agent", request.userAgent);
    if (url.scheme() == QLatin1String("https"))
        networkRequest.setSslConfiguration(tlsConfiguration());
    if (request.raw) {
        // The bytes as stored: a compressed answer would give other offsets than the file's.
        networkRequest.setRawHeader("Accept-Encoding", "identity");
        networkRequest.setRawHeader("Accept", "*/*");
    }
    if (request.rangeLength > 0) {
        networkRequest.setRawHeader("Range",
            request.rangeOffset < 0
                ? "bytes=-" + QByteArray::number(request.rangeLength)
                : "bytes=" + QByteArray::number(request.rangeOffset) + '-'
                    + QByteArray::number(request.rangeOffset + request.rangeLength - 1));
    }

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
        networkRequest.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        reply = m_manager->post(networkRequest, request.formData);
    } else if (request.head) {
        reply = m_manager->head(networkRequest);
    } else {
        reply = m_manager->get(networkRequest);
    }
    // Without a bound the network layer buffers as fast as the peer sends, far past the limit.
    reply->setReadBufferSize(kReadBufferBytes);
    return reply;
}

PageDownloader::Wait PageDownloader::waitForReply(
    const PageRequest &request, QNetworkReply *reply, int readTimeoutMs, QDeadlineTimer deadline)
{
    Wait wait;
    // A range answered with the whole file: where the asked bytes lie in it, once its length is
    // known, and how much of the body has gone by.
    bool keepWindow = false;
    qint64 windowFrom = 0;
    qint64 windowLength = 0;
    qint64 bodySeen = 0;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(readTimeoutMs);
    // A host that takes the connection and never answers is given up on sooner than one whose
    // answer has begun.
    QTimer answer;
    answer.setSingleShot(true);
    connect(&answer, &QTimer::timeout, reply, [&] {
        wait.timedOut = true;
        wait.noAnswer = true;
        reply->abort();
    });
    bool workBegun = false;

    const auto beginWork = [&] {
        if (!workBegun) {
            workBegun = true;
            IdHTTP1WorkBegin(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        }
    };
    // The read time-out counts silence, not the whole transfer: every sign of life restarts it.
    connect(&idle, &QTimer::timeout, reply, [&] {
        wait.timedOut = true;
        reply->abort();
    });
    // ...and a request that keeps trickling ends when its whole time is up.
    QTimer whole;
    whole.setSingleShot(true);
    connect(&whole, &QTimer::timeout, reply, [&] {
        wait.timedOut = true;
        wait.overTime = true;
        reply->abort();
    });
    const QMetaObject::Connection metaData
        = connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
              answer.stop();
              idle.start();
              const qint64 declared
                  = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
              const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
              if (request.rangeLength > 0 && status == 200 && !keepWindow) {
                  keepWindow = true;
                  windowLength = request.rangeLength;
                  windowFrom = request.rangeOffset;
                  if (request.rangeOffset < 0) {
                      // The last bytes of a file of unknown length cannot be picked out as
                      // they pass.
                      if (declared <= 0) {
                          wait.tooLarge = true;
                          reply->abort();
                          return;
                      }
                      windowLength = qMin(request.rangeLength, declared);
                      windowFrom = declared - windowLength;
                  }
              }
              if (keepWindow) {
                  if (windowLength > kMaxBodyBytes) {
                      wait.tooLarge = true;
                      reply->abort();
                  }
                  return;
              }
              if (declared > kMaxBodyBytes) {
                  wait.tooLarge = true;
                  reply->abort();
                  return;
              }
              beginWork();
          });
    const QMetaObject::Connection readyRead = connect(reply, &QNetworkReply::readyRead, reply, [&] {
        answer.stop();
        idle.start();
        if (keepWindow) {
            const QByteArray piece = reply->readAll();
            const qint64 pieceStart = bodySeen;
            bodySeen += piece.size();
            const qint64 from = qMax(windowFrom, pieceStart);
            const qint64 to = qMin(windowFrom + windowLength, bodySeen);
            if (to > from)
                wait.data += piece.mid(from - pieceStart, to - from);
            beginWork();
            IdHTTP1Work(wait.data.size());
            if (wait.data.size() >= windowLength && reply->isRunning()) {
                wait.rangeKept = true;
                reply->abort();
            }
            return;
        }
        wait.data += reply->readAll();
        if (wait.data.size() > kMaxBodyBytes) {
            wait.tooLarge = true;
            reply->abort();
            return;
        }
        beginWork();
        IdHTTP1Work(wait.data.size());
    });
    // The end of the transfer is marked as it happens, so that a Stop that broke it off has the
    // last word on the gauge.
    connect(reply, &QNetworkReply::finished, &loop, [&] {
        if (workBegun)
            IdHTTP1WorkEnd();
        loop.quit();
    });

    idle.start();
    if (request.answerTimeoutMs > 0)
        answer.start(request.answerTimeoutMs);
    if (!deadline.isForever())
        whole.start(int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
    if (!reply->isFinished())
        loop.exec(QEventLoop::AllEvents);
    idle.stop();
    answer.stop();
    whole.stop();
    // The wait also ends when the application is leaving; what came by then is no answer, and
    // nothing further can be waited for: the run is over.
    wait.finished = reply->isFinished();
    if (!wait.finished) {
        m_stop = true;
        reply->abort();
    }
    // The reply outlives this wait, the handlers above do not.
    disconnect(metaData);
    disconnect(readyRead);
    return wait;
}

PageDownloader::Transfer PageDownloader::readReply(
    QNetworkReply *reply, Wait wait, bool throughProxy)
{
    const QNetworkReply::NetworkError error = reply->error();
    // A whole file broken off once the asked range was in is a complete answer.
    const bool clean = wait.finished && !wait.timedOut && !wait.tooLarge
        && (error == QNetworkReply::NoError
            || (wait.rangeKept && error == QNetworkReply::OperationCanceledError && !m_stop));
    Transfer transfer;
    transfer.noAnswer = wait.noAnswer || error == QNetworkReply::ConnectionRefusedError;
    transfer.data = std::move(wait.data);
    if (clean && !wait.rangeKept)
        transfer.data += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    transfer.status = status;
    transfer.contentType = reply->rawHeader("Content-Type");
    transfer.retryAfter = reply->rawHeader("Retry-After");
    transfer.contentRange = reply->rawHeader("Content-Range");
    transfer.lastModified = reply->rawHeader("Last-Modified");
    transfer.etag = reply->rawHeader("ETag");
    bool lengthOk = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&lengthOk);
    transfer.contentLength = lengthOk ? length : -1;
    transfer.wholeFile = wait.rangeKept || (status == 200 && reply->request().hasRawHeader("Range"));
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        && reply->hasRawHeader("Location"))
        transfer.location = QUrl::fromEncoded(reply->rawHeader("Location"), QUrl::TolerantMode);
    // An answer of 400 and above comes as an error of the network layer, so it fails here too.
    transfer.completed = clean && status < 400;
    if (transfer.completed)
        return transfer;

    // What came back from the site is the page's answer: a status through the proxy, a body over
    // the limit, the site's certificate. A refusal of the credentials is the proxy's own.
    // Anything else through a proxy is unclear until the proxy itself has been asked.
    // A request over its whole time was still answering: the site is slow, not the proxy.
    if (!throughProxy || wait.tooLarge || wait.overTime)
        transfer.failure = Failure::Page;
    else if (status == 407 || error == QNetworkReply::ProxyAuthenticationRequiredError)
        transfer.failure = Failure::Proxy;
    else if (status > 0 || isTlsError(error))
        transfer.failure = Failure::Page;
    else
        transfer.unclear = true;
    return transfer;
}

bool PageDownloader::proxyAcceptsConnections()
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    socket.connectToHost(m_proxy.host, m_proxy.port);
    limit.start(kProxyCheckTimeoutMs);
    m_proxyCheck = &loop;
    if (socket.state() != QAbstractSocket::ConnectedState
        && socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec(QEventLoop::AllEvents);
    m_proxyCheck = nullptr;
    const bool accepted = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return accepted;
}

void PageDownloader::Disconnect()
{
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
    if (m_proxyCheck)
        m_proxyCheck->quit();
}

void PageDownloader::IdHTTP1WorkBegin(qint64)
{
    m_gauge = 0;
    emit gaugeChanged(0);
}

void PageDownloader::IdHTTP1Work(qint64 AWorkCount)
{
    if (m_stop) {
        // Twice, as the work handler of the program always has: the first call breaks the
        // transfer off, the second is meant for whatever the first left open. With this client
        // the second finds nothing running and does nothing; it is kept so that a stop seen
        // here ends the transfer exactly as it always did.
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
