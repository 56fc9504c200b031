/*
 * Answers HTTP from the thread that owns the object, so a reply goes out only while that thread
 * runs an event loop. accept() hooks up new sockets; serve() gathers the bytes of each in
 * m_buffers until the header is complete, logs the target, answers from m_pages and closes the
 * connection. A page has to be set before its request arrives.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// A small web server on 127.0.0.1 for the windows' tests: fixed bodies by path (the query is
// ignored when looking a path up, but kept in the request log), 404 for the rest.
class LoopbackPages final
{
public:
    LoopbackPages()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        // Port 0 lets the system pick a free port, which url() reads back.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    void setPage(const QString &path, const QByteArray &body,
        const QByteArray &type = QByteArrayLiteral("text/html; charset=utf-8"))
    {
        m_pages.insert(path, { body, type });
    }

    QString url(const QString &pathAndQuery) const
    {
        // The path goes in last, so a percent escape in it, such as %20, is not taken for a place
        // marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery);
    }

    const QStringList &requests() const { return m_requests; }

private:
    struct Page
    {
        QByteArray body;
        QByteArray type;
    };

    void accept()
    {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    }

    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A request can arrive in pieces; the next readyRead adds to the same buffer.
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // This ends the life of buffer, a reference into the hash; requestLine already holds its
        // own copies.
        m_buffers.remove(socket);
        const QString target
            = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
        m_requests.append(target);
        // For "/a?x=1" the lookup uses "/a", while the log keeps the whole target.
        const auto page = m_pages.constFind(target.section(QLatin1Char('?'), 0, 0));
        QByteArray answer;
        if (page == m_pages.constEnd()) {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else {
            answer = "HTTP/1.1 200 OK\r\nContent-Type: " + page->type
                + "\r\nCache-Control: no-store\r\nContent-Length: "
                + QByteArray::number(page->body.size()) + "\r\nConnection: close\r\n\r\n"
                + page->body;
        }
        socket->write(answer);
        // The socket closes only after the bytes just written have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Page> m_pages;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requests;
};
