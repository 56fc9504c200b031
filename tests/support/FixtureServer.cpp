/*
 * Answers HTTP requests over plain TCP or TLS with canned responses, and can misbehave on purpose
 * by delaying, stalling, trickling chunks or sending a body without end. Each accepted socket gets
 * a connection object that buffers input, cuts complete requests out of it, has them recorded on
 * the server and looks up the answer among the routes. A busy flag holds back further requests
 * while an answer is pending, so answers leave in the order of the requests. Everything is driven
 * by socket signals and timers, so the thread needs a running event loop. The connections update
 * the server's counters and request list directly.
 */
#include "FixtureServer.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

// A status not listed here still gets a non-empty phrase, so a route may use any number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

// Frames data as one HTTP chunk, its size in hexadecimal: 26 bytes are preceded by "1a".
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// Bytes an endless answer may have waiting in the socket before refilling pauses, which bounds
// memory when the client reads slowly.
constexpr qint64 kEndlessHighWater = 256 * 1024;

} // namespace

// Names match whatever their case, and the first of several equal headers wins. An absent header
// and an empty one both give an empty value.
QByteArray FixtureServer::Request::header(const QByteArray &name) const
{
    for (const Header &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

QByteArray FixtureServer::Request::path() const
{
    const qsizetype q = pathAndQuery.indexOf('?');
    return q < 0 ? pathAndQuery : pathAndQuery.left(q);
}

// One accepted connection: reads requests one after the other and writes their answers.
class FixtureServer::Connection final : public QObject
{
public:
    // The server is the parent of the connection and the connection that of the socket, so
    // deleting either takes along what hangs below it.
    Connection(FixtureServer *server, QTcpSocket *socket, int number)
        : QObject(server)
        , m_server(server)
        , m_socket(socket)
        , m_number(number)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readInput);
        connect(socket, &QTcpSocket::disconnected, this, &Connection::finish);
        // An error on a socket that is still connected does not end the connection.
        connect(socket, &QTcpSocket::errorOccurred, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                finish();
        });
        connect(socket, &QTcpSocket::bytesWritten, this, &Connection::refillEndless);
        connect(&m_timer, &QTimer::timeout, this, &Connection::writeNextChunk);
        // The count of open connections goes up before the comparison, so the peak includes this
        // one.
        m_server->m_mostOpen = qMax(m_server->m_mostOpen, ++m_server->m_open);
        emit m_server->connectionOpened();
    }

private:
    // Can run more than once, as both the disconnect and an error lead here; m_closed makes the
    // open count drop and the signal fire a single time. Deletion waits for the event loop because
    // callers further up the stack may still use this object.
    void finish()
    {
        m_timer.stop();
        m_endless = false;
        if (!m_closed) {
            m_closed = true;
            --m_server->m_open;
            emit m_server->connectionClosed();
        }
        deleteLater();
    }

    // Takes complete requests from the buffer until one makes the connection busy or the rest is
    // incomplete. Bytes that arrive while busy are only stored, so whatever clears m_busy later
    // must call this again, or a request already buffered would wait for the next readyRead.
    void readInput()
    {
        m_input += m_socket->readAll();
        while (!m_busy) {
            const qsizetype end = m_input.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = m_input.left(end);
            // A body is handed over whole: wait until all of it has arrived.
            const qsizetype length = qMax<qsizetype>(0, contentLength(head));
            if (m_input.size() < end + 4 + length)
                return;
            const QByteArray body = m_input.mid(end + 4, length);
            m_input.remove(0, end + 4 + length);
            handle(head, body);
        }
    }

    // Gives 0 when the header is missing or its value is no number. The caller raises a negative
    // value to 0.
    static qsizetype contentLength(const QByteArray &head)
    {
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0
                && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    // Parses one request, records it, announces it and only then looks up the answer, so a slot
    // run directly by the signal can still change the routes for this very request.
    void handle(const QByteArray &head, const QByteArray &body)
    {
        Request request;
        request.body = body;
        request.connection = m_number;
        const QList<QByteArray> lines = head.split('\n');
        // Parts missing from a malformed request line come out empty instead of failing.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        const QByteArray version = first.value(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append(
                    { line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
        }
        if (request.target.startsWith("http://") || request.target.startsWith("https://")) {
            request.throughProxy = true;
            const QUrl url(QString::fromLatin1(request.target));
            request.pathAndQuery = url.path(QUrl::FullyEncoded).toLatin1();
            if (url.hasQuery())
                request.pathAndQuery += '?' + url.query(QUrl::FullyEncoded).toLatin1();
            if (request.pathAndQuery.isEmpty())
                request.pathAndQuery = "/";
        } else {
            request.pathAndQuery = request.target;
        }
        if (!request.header("Via").isEmpty())
            request.throughProxy = true;
        // Set anew for each request; HTTP/1.0 counts as a wish to close.
        m_closeAfter = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0
            || version == "HTTP/1.0";
        m_server->m_requests.append(request);
        QPointer<Connection> alive(this);
        emit m_server->requestReceived(request);
        if (!alive)
            return;
        const Response response = m_server->answer(request);
        if (response.delayMs > 0) {
            m_busy = true;
            // The answer is already chosen and copied here, so later route changes don't affect
            // it. With this object as context, the timer does nothing once the connection is gone.
            QTimer::singleShot(response.delayMs, this, [this, response] {
                m_busy = false;
                send(response);
                // send may have made the connection busy again; if not, requests that came in
                // during the delay are handled now.
                if (!m_busy)
                    readInput();
            });
            return;
        }
        send(response);
    }

    // Writes the head, then picks one way for the body: a stall goes before an endless body, and
    // that before a plain or chunked one. Paths that leave m_busy set keep later requests waiting.
    void send(const Response &response)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
            + reasonPhrase(response.status) + "\r\n";
        for (const Header &h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        const bool chunked = response.chunked || response.endless;
        // A headLength of 0 or more is announced in place of the body's size, and in the unchunked
        // case no body follows, as in an answer to HEAD.
        if (chunked)
            out += "Transfer-Encoding: chunked\r\n";
        else
            out += "Content-Length: "
                + QByteArray::number(
                    response.headLength >= 0 ? response.headLength : response.body.size())
                + "\r\n";
        if (m_closeAfter)
            out += "Connection: close\r\n";
        out += "\r\n";

        if (response.stallAfter >= 0) {
            m_busy = true; // hang: nothing more is ever written or read
            // Content-Length above still names the full size, so the client goes on waiting for
            // the rest.
            const QByteArray part = response.body.left(response.stallAfter);
            m_socket->write(out + (chunked ? chunk(part) : part));
            return;
        }
        if (response.endless) {
            m_busy = true;
            m_endless = true;
            m_endlessPiece = chunk(response.body.isEmpty() ? QByteArray(4096, 'x') : response.body);
            m_socket->write(out);
            refillEndless();
            return;
        }
        if (!chunked) {
            m_socket->write(response.headLength >= 0 ? out : out + response.body);
            completeAnswer();
            return;
        }
        m_socket->write(out);
        m_chunks.clear();
        // Without a chunk size the whole body is one chunk. An empty body makes the step 0, but
        // the loop then never runs.
        const int size = response.chunkSize > 0 ? response.chunkSize : int(response.body.size());
        for (qsizetype at = 0; at < response.body.size(); at += size)
            m_chunks.append(response.body.mid(at, size));
        if (response.chunkIntervalMs <= 0) {
            for (const QByteArray &c : std::as_const(m_chunks))
                m_socket->write(chunk(c));
            m_chunks.clear();
            m_socket->write("0\r\n\r\n");
            completeAnswer();
            return;
        }
        // The first chunk goes out after one interval, not at once. Ten bytes with size 4 and 50
        // ms give 4, 4 and 2 bytes at about 50, 100 and 150 ms, and the terminator at 200.
        m_busy = true;
        m_timer.start(response.chunkIntervalMs);
    }

    void writeNextChunk()
    {
        if (!m_chunks.isEmpty()) {
            m_socket->write(chunk(m_chunks.takeFirst()));
            return;
        }
        m_timer.stop();
        m_socket->write("0\r\n\r\n");
        // Cleared before completeAnswer, which sets it again when the connection is to close;
        // readInput then handles nothing more.
        m_busy = false;
        completeAnswer();
        readInput();
    }

    // Runs once from send and then after each bytesWritten, so output continues at the pace at
    // which the socket drains.
    void refillEndless()
    {
        if (!m_endless)
            return;
        while (m_socket->state() == QAbstractSocket::ConnectedState
            && m_socket->bytesToWrite() < kEndlessHighWater)
            m_socket->write(m_endlessPiece);
    }

    void completeAnswer()
    {
        if (m_closeAfter) {
            // Stays busy so that no further request is answered while the socket closes;
            // disconnectFromHost first lets pending bytes go out.
            m_busy = true;
            m_socket->disconnectFromHost();
        }
    }

    FixtureServer *m_server;
    QTcpSocket *m_socket;
    int m_number;
    QByteArray m_input;
    // While set, input is buffered but no request is taken from it.
    bool m_busy = false;
    bool m_closeAfter = false;
    bool m_endless = false;
    bool m_closed = false;
    QByteArray m_endlessPiece;
    QList<QByteArray> m_chunks;
    QTimer m_timer;
};

FixtureServer::FixtureServer(QObject *parent)
    : QTcpServer(parent)
{
    m_fallback = [](const Request &) { return text("not found", "text/plain", 404); };
}

FixtureServer::~FixtureServer()
{
    close();
    // Connections are children; their sockets go with them.
}

// Port 0 lets the system pick a free port, which origin() then reports.
bool FixtureServer::start(const QHostAddress &address)
{
    m_tls = false;
    return listen(address, 0);
}

bool FixtureServer::startTls(
    const QSslCertificate &certificate, const QSslKey &key, const QList<QSslCertificate> &chain)
{
    // Set before listening, since incomingConnection reads the mode and the certificates for each
    // new socket.
    m_tls = true;
    m_certificate = certificate;
    m_key = key;
    m_chain = chain;
    return listen(QHostAddress::LocalHost, 0);
}

QString FixtureServer::origin() const
{
    return (m_tls ? QStringLiteral("https://") : QStringLiteral("http://"))
        + serverAddress().toString() + QLatin1Char(':') + QString::number(serverPort());
}

// Registering a path again replaces its earlier route.
void FixtureServer::route(const QByteArray &path, const Response &response)
{
    m_routes.insert(path, [response](const Request &) { return response; });
}

void FixtureServer::route(const QByteArray &path, const Handler &handler)
{
    m_routes.insert(path, handler);
}

void FixtureServer::routePrefix(const QByteArray &prefix, const Handler &handler)
{
    m_prefixRoutes.append({ prefix, handler });
}

// The number after the prefix is the count of redirects left: with "/hop/", a request for "/hop/2"
// leads to "/hop/1", then "/hop/0", which returns the final body. Anything but a number gets a
// 400.
void FixtureServer::redirectChain(const QByteArray &prefix, const QByteArray &finalBody)
{
    routePrefix(prefix, [prefix, finalBody](const Request &request) {
        bool ok = false;
        const int left = request.path().mid(prefix.size()).toInt(&ok);
        if (!ok)
            return text("bad hop", "text/plain", 400);
        if (left <= 0)
            return text(finalBody);
        return redirect(prefix + QByteArray::number(left - 1));
    });
}

QByteArrayList FixtureServer::pathsAndQueries() const
{
    QByteArrayList result;
    for (const Request &request : m_requests)
        result.append(request.pathAndQuery);
    return result;
}

FixtureServer::Response FixtureServer::text(
    const QByteArray &body, const QByteArray &contentType, int status)
{
    Response r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty())
        r.headers.append({ "Content-Type", contentType });
    return r;
}

FixtureServer::Response FixtureServer::redirect(const QByteArray &location, int status)
{
    Response r;
    r.status = status;
    r.headers.append({ "Location", location });
    r.body = "moved";
    return r;
}

// An exact path wins over prefixes, and prefixes are tried in the order they were added, so a
// longer one must be added before a shorter one that covers it. The query plays no part in the
// match.
FixtureServer::Response FixtureServer::answer(const Request &request) const
{
    const QByteArray path = request.path();
    if (const auto it = m_routes.constFind(path); it != m_routes.constEnd())
        return (*it)(request);
    for (const auto &prefixRoute : m_prefixRoutes) {
        if (path.startsWith(prefixRoute.first))
            return prefixRoute.second(request);
    }
    return m_fallback(request);
}

void FixtureServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket *socket = nullptr;
    if (m_tls) {
        auto *ssl = new QSslSocket;
        if (!ssl->setSocketDescriptor(descriptor)) {
            delete ssl;
            return;
        }
        QSslConfiguration config = ssl->sslConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        // The server's own certificate comes first, followed by the issuers that were passed in.
        QList<QSslCertificate> chain { m_certificate };
        chain += m_chain;
        config.setLocalCertificateChain(chain);
        // No certificate is asked of the client.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        ssl->setSslConfiguration(config);
        // The configuration must be in place before the handshake starts. From here on the
        // connection treats the socket like a plain one, as it reads and writes decrypted data.
        ssl->startServerEncryption();
        socket = ssl;
    } else {
        socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
    }
    new Connection(this, socket, ++m_connections); // owned by the server
}
