#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 and a free port, run inside the test's own event loop. Routes
// answer with a status, headers and a body; a body can be sent chunked, slowly, endlessly, or
// stop half-way and hang. Requests in absolute form (as a client sends them to a proxy) are
// answered as well and marked, so one server can also stand in for an HTTP proxy. Every request
// is logged.
class FixtureServer final : public QTcpServer
{
    Q_OBJECT

public:
    using Header = QPair<QByteArray, QByteArray>;

    struct Request
    {
        QByteArray method;
        QByteArray target; // as written in the request line
        QByteArray pathAndQuery; // "/a/b?x=1", also for absolute-form targets
        QList<Header> headers;
        QByteArray body;
        bool throughProxy = false; // absolute-form target, or a Via header added by a proxy
        int connection = 0; // which accepted connection carried it (1-based)

        QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
        QByteArray path() const; // without the query
    };

    struct Response
    {
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        bool chunked = false; // Transfer-Encoding: chunked instead of Content-Length
        int chunkSize = 0; // with chunked: bytes per chunk (0 = one chunk)
        int chunkIntervalMs = 0; // pause between chunks
        qint64 stallAfter = -1; // send headers and this many body bytes, then hang
        bool endless = false; // chunked body that never ends (body repeated)
        int delayMs = 0; // nothing is sent before this many milliseconds have passed
        // The answer to a HEAD: this Content-Length is declared and no body follows.
        qint64 headLength = -1;

        Response &header(const QByteArray &name, const QByteArray &value)
        {
            headers.append({ name, value });
            return *this;
        }
    };

    using Handler = std::function<Response(const Request &)>;

    explicit FixtureServer(QObject *parent = nullptr);
    ~FixtureServer() override;

    // Plain HTTP on 127.0.0.1 (or another loopback address, which stands for a host of its
    // own) and a free port.
    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    // TLS with the given identity (chain: intermediates/CA sent along, may be empty).
    bool startTls(const QSslCertificate &certificate, const QSslKey &key,
        const QList<QSslCertificate> &chain = {});

    quint16 port() const { return serverPort(); }
    QString origin() const; // "http://127.0.0.1:port" (https for TLS)
    QString url(const QString &pathAndQuery) const { return origin() + pathAndQuery; }

    // Exact path (query ignored); a later route for the same path replaces the earlier one.
    void route(const QByteArray &path, const Response &response);
    void route(const QByteArray &path, const Handler &handler);
    // Any path that starts with prefix, when no exact route matches.
    void routePrefix(const QByteArray &prefix, const Handler &handler);
    // "<prefix><n>" redirects (302) to "<prefix><n-1>" down to "<prefix>0", which answers 200
    // with finalBody. A fetch of "<prefix><n>" therefore follows n redirects.
    void redirectChain(const QByteArray &prefix, const QByteArray &finalBody = "done");
    // Answer for every path without a route (default 404 "not found").
    void setFallback(const Handler &handler) { m_fallback = handler; }

    QList<Request> requests() const { return m_requests; }
    QByteArrayList pathsAndQueries() const; // of every request, in order
    void clearRequests() { m_requests.clear(); }
    int connectionCount() const { return m_connections; }
    // Connections open now, and the most that were open at one time.
    int openConnections() const { return m_open; }
    int mostOpenConnections() const { return m_mostOpen; }

    static Response text(
        const QByteArray &body, const QByteArray &contentType = "text/html", int status = 200);
    static Response redirect(const QByteArray &location, int status = 302);

signals:
    void requestReceived(const FixtureServer::Request &request);
    void connectionOpened();
    void connectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Connection;
    Response answer(const Request &request) const;

    QHash<QByteArray, Handler> m_routes;
    QList<QPair<QByteArray, Handler>> m_prefixRoutes;
    Handler m_fallback;
    QList<Request> m_requests;
    int m_connections = 0;
    int m_open = 0;
    int m_mostOpen = 0;
    bool m_tls = false;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<QSslCertificate> m_chain;
};
