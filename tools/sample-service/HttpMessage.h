#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One request as the service sees it: the target is kept raw, because the program's encoding of
// query values is its own and must reach the routes unchanged.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    QByteArray body; // as sent (only a POST has one)
    QString scheme; // "http" or "https"
    QString localAddress = QStringLiteral("127.0.0.1"); // the loopback address it came in on
    int localPort = 0;

    QString path() const;
    // Query items in order, percent-decoded (UTF-8 when valid, else Latin-1); repeats kept.
    QList<QPair<QString, QString>> queryItems() const;
    QString queryValue(const QString &name) const;
    int queryCount(const QString &name) const;
    bool hasQueryItem(const QString &name) const { return queryCount(name) > 0; }
    // A query value read as a form handler reads it, where '+' stands for a blank.
    QString formQueryValue(const QString &name) const;
    // A field of an application/x-www-form-urlencoded body ('+' a blank as well).
    QString formValue(const QString &name) const;
    QByteArray header(const QByteArray &lowerCaseName) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // beyond the type, length and connection
    int delayMs = 0; // held back this long; other answers go on meanwhile
    bool withheld = false; // the connection is kept open and never answered

    static HttpResponse notFound();
};
