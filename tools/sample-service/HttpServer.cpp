#include "HttpServer.h"

#include <QHostAddress>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

namespace {

// A request head larger than this is not one the program sends.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// A query for the place search is a few hundred bytes; a megabyte leaves room for any fair one.
constexpr qsizetype maxBodyBytes = 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

QByteArray responseBytes(const HttpResponse &response)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    bytes += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &header : response.headers)
        bytes += header.first + ": " + header.second + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    bytes += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    bytes += response.body;
    return bytes;
}

// A body on one log line: what is printable ASCII stays, anything else is written %XX.
QByteArray printable(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7f)
            out += c;
        else
            out += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

} // namespace

HttpServer::HttpServer(Handler handler, int latencyMs, bool logRequests, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_latencyMs(latencyMs)
    , m_log(logRequests)
{ }

bool HttpServer::listenPlain(quint16 port, QString &error)
{
    m_plain = new QTcpServer(this);
    if (!m_plain->listen(QHostAddress::LocalHost, port)) {
        error = m_plain->errorString();
        return false;
    }
    acceptFrom(m_plain, QStringLiteral("http"));
    return true;
}

bool HttpServer::listenAlsoOn(const QStringList &addresses, QString &error)
{
    for (const QString &address : addresses) {
        if (address == QLatin1String("127.0.0.1"))
            continue;
        auto *server = new QTcpServer(this);
        if (!server->listen(QHostAddress(address), plainPort())) {
            error = address + QStringLiteral(": ") + server->errorString();
            return false;
        }
        acceptFrom(server, QStringLiteral("http"));
    }
    return true;
}

bool HttpServer::listenTls(quint16 port, const QSslConfiguration &tls, QString &error)
{
    auto *server = new QSslServer(this);
    server->setSslConfiguration(tls);
    m_tls = server;
    if (!m_tls->listen(QHostAddress::LocalHost, port)) {
        error = m_tls->errorString();
        return false;
    }
    acceptFrom(m_tls, QStringLiteral("https"));
    return true;
}

quint16 HttpServer::plainPort() const
{
    return m_plain ? m_plain->serverPort() : 0;
}

quint16 HttpServer::tlsPort() const
{
    return m_tls ? m_tls->serverPort() : 0;
}

void HttpServer::acceptFrom(QTcpServer *server, const QString &scheme)
{
    // A TLS server offers a connection only once its handshake is done; a failed handshake (a
    // client that does not trust the authority) never shows up here.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server, scheme] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, scheme] { readRequest(socket, scheme); });
            if (socket->bytesAvailable() > 0)
                readRequest(socket, scheme);
        }
    });
}

void HttpServer::readRequest(QTcpSocket *socket, const QString &scheme)
{
    if (socket->property("answered").toBool()) {
        socket->readAll();
        return;
    }
    // The head and whatever part of the body came with it wait on the socket until all is there.
    const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) {
        if (received.size() > maxHeadBytes)
            reject(socket, 431);
        else
            socket->setProperty("received", received);
        return;
    }

    const QList<QByteArray> lines = received.left(end).split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !parts.at(1).startsWith('/')) {
        reject(socket, 400);
        return;
    }
    HttpRequest request;
    request.method = parts.at(0);
    request.target = parts.at(1);
    request.scheme = scheme;
    request.localAddress = socket->localAddress().toString();
    request.localPort = socket->localPort();
    if (request.method != "GET" && request.method != "HEAD" && request.method != "POST") {
        reject(socket, 405);
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.append({ lines.at(i).left(colon).trimmed().toLower(),
                lines.at(i).mid(colon + 1).trimmed() });
    }

    if (request.method == "POST") {
        // Bodies come with their length; a chunked one is not what the program sends.
        const QByteArray lengthText = request.header("content-length");
        bool ok = false;
        const qsizetype length = lengthText.toLongLong(&ok);
        if (!ok || length < 0 || !request.header("transfer-encoding").isEmpty()) {
            reject(socket, 411);
            return;
        }
        if (length > maxBodyBytes) {
            reject(socket, 413);
            return;
        }
        const qsizetype have = received.size() - (end + 4);
        if (have < length) {
            if (!socket->property("continued").toBool()
                && request.header("expect").toLower() == "100-continue") {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                socket->setProperty("continued", true);
            }
            socket->setProperty("received", received);
            return;
        }
        request.body = received.mid(end + 4, length);
    }
    socket->setProperty("answered", true);
    socket->setProperty("received", QVariant());

    if (m_latencyMs > 0)
        QTimer::singleShot(
            m_latencyMs, socket, [this, socket, request] { answer(socket, request); });
    else
        answer(socket, request);
}

void HttpServer::answer(QTcpSocket *socket, const HttpRequest &request)
{
    const HttpResponse response = m_handler(request);
    if (m_log) {
        // One line per request, the full address first, so that a run can be replayed from it; a
        // POST adds its body as sent, blanks and bytes beyond ASCII written %XX. A request that
        // is never answered says so instead of a status.
        QByteArray line = request.scheme.toLatin1() + "://" + request.localAddress.toLatin1() + ':'
            + QByteArray::number(request.localPort) + request.target + ' ';
        if (response.withheld)
            line += "withheld";
        else
            line += QByteArray::number(response.status) + ' '
                + QByteArray::number(response.body.size());
        if (request.method == "POST")
            line += " POST " + printable(request.body);
        line += '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
    // A dead site: the connection stays open until the client gives up on it.
    if (response.withheld)
        return;
    // A precise timer: a coarse one may fire up to 5 % early, and a page held back for a
    // benchmark must take at least the time asked for.
    if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, Qt::PreciseTimer, socket,
            [socket, request, response] { send(socket, request, response); });
    else
        send(socket, request, response);
}

void HttpServer::send(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response)
{
    if (request.method == "HEAD") {
        QByteArray bytes = responseBytes(response);
        bytes.truncate(bytes.size() - response.body.size());
        socket->write(bytes);
    } else {
        socket->write(responseBytes(response));
    }
    socket->disconnectFromHost();
}

void HttpServer::reject(QTcpSocket *socket, int status)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = reasonPhrase(status) + '\n';
    socket->setProperty("answered", true);
    socket->write(responseBytes(response));
    socket->disconnectFromHost();
}
