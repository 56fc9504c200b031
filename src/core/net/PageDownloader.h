#pragma once

#include "net/ProxyChoice.h"
#include "net/RunFlags.h"

#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <tuple>

struct Settings;
class QNetworkAccessManager;

// The one HTTP client of the program (IdHTTP1): every web request is a GET through it, one at a
// time, waited for in a local event loop so that the window stays responsive and Stop can abort.
class PageDownloader final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxRedirects = 10;
    static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;
    static constexpr int kDownloadReadTimeoutMs = 20000;
    static constexpr int kDirectReadTimeoutMs = 60000;

    PageDownloader(Settings &settings, RunFlags &flags, QObject *parent = nullptr);
    ~PageDownloader() override;

    // The request of the search and the harvesting: proxy modes, random pause, retries.
    // A call made while another request of this client is under way returns false at once,
    // without a request; isBusy() then still holds, which tells it from a failed request.
    bool DownloadURL(const QString &AURL, QString &ASource, bool UseUTF8);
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
    int lastHttpStatus() const { return m_lastStatus; }
    QByteArray lastRetryAfter() const { return m_lastRetryAfter; }

    // One attempt through the mode's proxy, no pause, no retry, nothing dropped; ASource is left
    // as passed on failure.
    bool DirectDownloadURL(const QString &AURL, QString &ASource, bool UseUTF8);

    // Breaks off the transfer in progress, if any; never fails.
    void Disconnect();

    // Extra trusted authorities (PEM), added to the system's roots.
    void setExtraCaCertificates(const QString &pemFile);

    // Replaces both read time-outs (20 s and 60 s) by ms; 0 restores them. For tests.
    void setReadTimeoutOverride(int ms) { m_readTimeoutOverride = ms; }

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
    // Why an attempt did not deliver a page.
    enum class Failure {
        None,
        Page, // the answer itself: an error status, a bad redirect, a body over the limit, TLS
        Proxy, // the proxy: unreachable, connection closed, silent, 407, no tunnel; or no proxy
    };

    struct Transfer
    {
        bool completed = false; // an answer came in whole
        Failure failure = Failure::None;
        int status = 0;
        QUrl location; // where a redirect points; invalid otherwise
        QByteArray contentType;
        QByteArray data;
    };

    class BusyScope;

    void applyConfiguredProxy();
    // Draws a line of the random-proxy list and makes it the proxy of the next request (none
    // when no line reads as a proxy).
    RandomProxyPick applyRandomProxy(QStringList &lines);
    // False when a proxy mode is chosen but no proxy is there to carry the request.
    bool proxyModeHasProxy() const;
    void randomPause();
    Failure attempt(const QString &AURL, int readTimeoutMs, bool UseUTF8, QString &body);
    Failure get(const QUrl &url, int readTimeoutMs, bool UseUTF8, QString &body);
    // One request, no redirect followed; post sends the call's form data by POST.
    Transfer transferOnce(const QUrl &url, bool post, int readTimeoutMs);
    static Failure failureCause(bool throughProxy, bool timedOut, bool tooLarge, int status,
        QNetworkReply::NetworkError error);
    QNetworkProxy effectiveProxy() const;
    const QSslConfiguration &tlsConfiguration();
    int readTimeout(int normalMs) const;

    Settings &m_settings;
    RunFlags &m_flags;
    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_requestTemplate;
    ProxyParameters m_proxy;
    QList<QSslCertificate> m_extraCas;
    QSslConfiguration m_tls;
    bool m_tlsReady = false;
    bool m_busy = false;
    bool m_proxyCredentialsOffered = false;
    std::tuple<bool, QString, QString> m_credentialsInUse;
    int m_readTimeoutOverride = 0;
    RequestOptions m_options;
    int m_lastStatus = 0;
    QByteArray m_lastRetryAfter;
    int m_gauge = -1;
};
