#include "HttpMessage.h"

#include <QStringDecoder>

namespace {

QString decodeComponent(const QByteArray &raw)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

} // namespace

QString HttpRequest::path() const
{
    const int question = target.indexOf('?');
    return decodeComponent(question < 0 ? target : target.left(question));
}

QList<QPair<QString, QString>> HttpRequest::queryItems() const
{
    QList<QPair<QString, QString>> items;
    const int question = target.indexOf('?');
    if (question < 0)
        return items;
    const QByteArray query = target.mid(question + 1);
    for (const QByteArray &part : query.split('&')) {
        if (part.isEmpty())
            continue;
        const int equals = part.indexOf('=');
        if (equals < 0)
            items.append({ decodeComponent(part), QString() });
        else
            items.append(
                { decodeComponent(part.left(equals)), decodeComponent(part.mid(equals + 1)) });
    }
    return items;
}

QString HttpRequest::queryValue(const QString &name) const
{
    for (const auto &item : queryItems()) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

int HttpRequest::queryCount(const QString &name) const
{
    int count = 0;
    for (const auto &item : queryItems()) {
        if (item.first == name)
            ++count;
    }
    return count;
}

HttpResponse HttpResponse::notFound()
{
    HttpResponse response;
    response.status = 404;
    response.body = "<!DOCTYPE html>\n<html><head><title>Not Found</title></head>"
                    "<body><h1>Not Found</h1></body></html>\n";
    return response;
}
