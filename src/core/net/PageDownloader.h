#pragma once

#include "net/ProxyChoice.h"
#include "net/StopFlag.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <memory>
#include <tuple>

struct Settings;
class HostGate;
class QEventLoop;
class QNetworkAccessManager;

// What one request asks of the client.
struct PageRequest
{
    QString url; // the full address, scheme included
    bool post = false; // send formData (application/x-www-form-urlencoded) by POST
    QByteArray formData;
    QByteArray userAgent; // empty: the client's own
    bool useUtf8 = false; // read the body as UTF-8, whatever character set the answer declares
    int readTimeoutMs = 0; // how long the answer may stay silent; 0: the operation's own limit
    // How long the request may take in all, every hop and retry together, its random pauses not
    // counted; 0: no limit. A slow trickle never falls silent long enough for readTimeoutMs.
    int totalTimeoutMs = 0;

    // The ways of a file store rather than a web site.
    bool head = false; // ask for the headers alone (HEAD)
    bool raw = false; // keep the body's bytes as they came (PageResult::data), nothing decoded
    bool noPause = false; // no random pause before it: that is meant for web sites
    // A part of the file: rangeLength bytes from rangeOffset, or with rangeOffset < 0 the last
    // rangeLength bytes; none while rangeLength is 0. A server that ignores the Range header and
    // answers 200 with the whole file still gives only the asked bytes (PageResult::wholeFile):
    // the rest is never kept, and the transfer ends once they are in.
    qint64 rangeOffset = 0;
    qint64 rangeLength = 0;
    // How long each hop may take to be accepted and to send its response headers; 0: no limit
    // of its own (readTimeoutMs alone). Once an answer has begun, readTimeoutMs holds.
    int answerTimeoutMs = 0;
};

// What came of a request.
struct PageResult
{
    // Why no page came: the proxy failed (or none was there to use), the page did (its status,
    // its certificate, its size, or a failure the proxy is not to blame for), the run was
    // stopped, or the client was still busy with another request and sent nothing.
    enum class Failure { None, Proxy, Page, Stopped, Busy };

    bool ok = false;
    QString body; // the decoded body; empty unless ok
    int status = 0; // the HTTP status of the last answer; 0 when none came
    QByteArray retryAfter; // the Retry-After header of the last answer
    Failure failure = Failure::None;
    QUrl finalUrl; // the address that gave the last answer, after redirects
    qint64 workMs = 0; // how long the request took, its random pauses not counted

    // Of a raw request: the bytes, and what the answer says of the file.
    QByteArray data;
    QByteArray contentRange; // of a 206
    QByteArray lastModified;
    QByteArray etag;
    qint64 contentLength = -1; // as declared; -1 when not
    bool wholeFile = false; // a range was asked and the whole file came; data is the range
    // The host of finalUrl did not answer: it refused the connection, or no response headers
    // came within answerTimeoutMs.
    bool noAnswer = false;
};

// The one HTTP client of the program (IdHTTP1): one request at a time, waited for in a local
// event loop so that the window stays responsive and Stop can abort. A request is a GET, or a
// POST of a form where the request asks for one.
class PageDownloader final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 10;
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;
    static constexpr int kDownloadReadTimeoutMs = 20000;
    static constexpr int kDirectReadTimeoutMs = 60000;
    // How long a proxy has to accept a plain connection when a failure through it is unclear.
    static constexpr int kProxyCheckTimeoutMs = 5000;

    // stop is read before and after every attempt and set when the random-proxy list runs out.
    PageDownloader(Settings &settings, StopFlag &stop, QObject *parent = nullptr);
    ~PageDownloader() override;

    // The request of the search and the harvesting: proxy modes, random pause, retries.
    PageResult download(const PageRequest &request);
    // One attempt through the mode's proxy, no pause, no retry, nothing dropped.
    PageResult downloadOnce(const PageRequest &request);

    // download() as the rest of the program calls it. A call made while another request of
    // this client is under way returns false at once, without a request; isBusy() then still
    // holds, which tells it from a failed request.
    bool DownloadURL(const QString &AURL, QString &ASource, bool UseUTF8);
    // downloadOnce(); ASource is left as passed on failure.
    bool DirectDownloadURL(const QString &AURL, QString &ASource, bool UseUTF8);

    // How one request differs from the plain GET of the client.
    struct RequestOptions
    {
        bool post = false; // send formData (application/x-www-form-urlencoded) by POST
        QByteArray formData;
        QByteArray userAgent; // empty: the client's own
        int readTimeoutMs = 0; // 0: the client's default
    };
    // DownloadURL for one request with these options, under the same proxy, pause, progress and
    // Stop handling. After it, lastHttpStatus() and lastRetryAfter() tell why an answer failed.
    bool DownloadURL(
        const QString &AURL, QString &ASource, bool UseUTF8, const RequestOptions &options);
    // The HTTP status of the last answer (0 when none came) and its Retry-After header.
    int lastHttpStatus() const { return m_last.status; }
    QByteArray lastRetryAfter() const { return m_last.retryAfter; }

    // Breaks off the transfer (or the proxy check) in progress, if any; never fails.
    void Disconnect();

    // Extra trusted authorities (PEM), added to the system's roots.
    void setExtraCaCertificates(const QString &pemFile);

    // Clients that share a gate never have two requests open at one host, after redirects too.
    void setHostGate(std::shared_ptr<HostGate> gate) { m_hostGate = std::move(gate); }

    // Replaces every read time-out by ms; 0 restores them. For tests.
    void setReadTimeoutOverride(int ms) { m_readTimeoutOverride = ms; }
    int readTimeoutOverride() const { return m_readTimeoutOverride; }

    // True while a request (or the pause before it) is under way.
    bool isBusy() const { return m_busy; }
    // The proxy parameters as the last request applied them.
    const ProxyParameters &proxyParameters() const { return m_proxy; }

    // Progress of a transfer: drives the gauge and breaks the transfer off once a stop is asked.
    void IdHTTP1WorkBegin(qint64 AWorkCountMax);
    void IdHTTP1Work(qint64 AWorkCount);
    void IdHTTP1WorkEnd();

signals:
    void statusTextChanged(const QString &text); // the first status panel
    void gaugeChanged(int position);
    // The client has finished its request (and every step around it) and takes the next one.
    void becameFree();

private:
    using Failure = PageResult::Failure;

    // How the wait for one reply ended.
    struct Wait
    {
        bool finished = false; // the reply came to its end (whole or broken off)
        bool timedOut = false;
        bool overTime = false; // the request's whole time ran out
        bool tooLarge = false;
        // A range answered with the whole file: the asked bytes came, the rest was let go.
        bool rangeKept = false;
        bool noAnswer = false; // no response headers within the answer limit
        QByteArray data;
    };

    // One request and its answer, no redirect followed.
    struct Transfer
    {
        bool completed = false; // an answer came in whole
        Failure failure = Failure::None;
        // Through a proxy, and nothing tells whether the proxy or the site failed.
        bool unclear = false;
        bool noAnswer = false; // see PageResult::noAnswer

        int status = 0;
        QUrl location; // where a redirect points; invalid otherwise
        QByteArray contentType;
        QByteArray retryAfter;
        QByteArray contentRange;
        QByteArray lastModified;
        QByteArray etag;
        qint64 contentLength = -1;
        bool wholeFile = false;
        QByteArray data;
    };

    class BusyScope;

    // Sets the proxy of the next attempt from the settings as they are now, forgetting whatever
    // an earlier request applied. In the random mode a line is drawn (and pick tells which).
    // False when a proxy mode is chosen but gives no proxy to carry the request.
    bool applyModeProxy(RandomProxyPick &pick);
    void randomPause();
    Failure attempt(
        const PageRequest &request, int readTimeoutMs, QDeadlineTimer deadline, PageResult &result);
    Failure fetch(
        const PageRequest &request, int readTimeoutMs, QDeadlineTimer deadline, PageResult &result);
    Transfer transferOnce(const QUrl &url, const PageRequest &request, bool post, int readTimeoutMs,
        QDeadlineTimer deadline);
    QNetworkReply *sendRequest(const QUrl &url, const PageRequest &request, bool post);
    Wait waitForReply(const PageRequest &request, QNetworkReply *reply, int readTimeoutMs,
        QDeadlineTimer deadline);
    Transfer readReply(QNetworkReply *reply, Wait wait, bool throughProxy);
    // A plain connection to the proxy of the last request: true when it is accepted in time.
    bool proxyAcceptsConnections();
    QNetworkProxy effectiveProxy() const;
    const QSslConfiguration &tlsConfiguration();
    int readTimeout(int requestedMs, int normalMs) const;
    PageResult finish(PageResult result);

    Settings &m_settings;
    StopFlag &m_stop;
    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QPointer<QEventLoop> m_proxyCheck;
    QNetworkRequest m_requestTemplate;
    ProxyParameters m_proxy;
    QList<QSslCertificate> m_extraCas;
    QSslConfiguration m_tls;
    bool m_tlsReady = false;
    bool m_busy = false;
    bool m_proxyCredentialsOffered = false;
    std::tuple<bool, QString, QString> m_credentialsInUse;
    int m_readTimeoutOverride = 0;
    std::shared_ptr<HostGate> m_hostGate;
    PageResult m_last;
    int m_gauge = -1;
};
