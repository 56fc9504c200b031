#pragma once

#include "HttpMessage.h"

#include <QObject>
#include <QSslConfiguration>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on loopback, plain and TLS side by side, one request per connection
// (every answer closes the connection, as the program asks for). Single-threaded and event
// driven: an answer held back (latency, a slow site) waits on a timer, never in a loop, so the
// answers to other connections go on meanwhile.
class HttpServer final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    HttpServer(Handler handler, int latencyMs, bool logRequests, QObject *parent = nullptr);

    bool listenPlain(quint16 port, QString &error);
    bool listenTls(quint16 port, const QSslConfiguration &tls, QString &error);
    // Plain HTTP also on these loopback addresses, on the plain port (after listenPlain).
    bool listenAlsoOn(const QStringList &addresses, QString &error);
    quint16 plainPort() const;
    quint16 tlsPort() const;

private:
    void acceptFrom(QTcpServer *server, const QString &scheme);
    void readRequest(QTcpSocket *socket, const QString &scheme);
    void answer(QTcpSocket *socket, const HttpRequest &request);
    static void send(QTcpSocket *socket, const HttpRequest &request, const HttpResponse &response);
    static void reject(QTcpSocket *socket, int status);

    Handler m_handler;
    int m_latencyMs;
    bool m_log;
    QTcpServer *m_plain = nullptr;
    QTcpServer *m_tls = nullptr;
};
