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

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Status";
    }
}

QByteArray responseBytes(const HttpResponse &response)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    bytes += "Content-Type: " + response.contentType + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    bytes += "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
    bytes += response.body;
    return bytes;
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
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() > maxHeadBytes)
            reject(socket, 431);
        else
            socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    socket->setProperty("head", QVariant());

    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts.at(1).startsWith('/')) {
        reject(socket, 400);
        return;
    }
    HttpRequest request;
    request.method = parts.at(0);
    request.target = parts.at(1);
    request.scheme = scheme;
    request.localPort = socket->localPort();
    if (request.method != "GET" && request.method != "HEAD") {
        reject(socket, 405);
        return;
    }
    if (m_latencyMs > 0)
        QTimer::singleShot(
            m_latencyMs, socket, [this, socket, request] { answer(socket, request); });
    else
        answer(socket, request);
}

void HttpServer::answer(QTcpSocket *socket, const HttpRequest &request)
{
    HttpResponse response = m_handler(request);
    if (m_log) {
        // One line per request, the full address first, so that a run can be replayed from it.
        const QByteArray line = request.scheme.toLatin1()
            + "://127.0.0.1:" + QByteArray::number(request.localPort) + request.target + ' '
            + QByteArray::number(response.status) + ' ' + QByteArray::number(response.body.size())
            + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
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
