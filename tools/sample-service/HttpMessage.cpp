/*
 * Takes the raw target and body of a request apart on demand. Each accessor parses again from the
 * stored bytes, so nothing has to be kept in step when a request changes. The separators are found
 * before percent-decoding, which lets an encoded '&', '=' or '?' remain part of a name, value or
 * path.
 */
#include "HttpMessage.h"

#include <QStringDecoder>

namespace {

QString decodeComponent(QByteArray raw, bool plusIsBlank = false)
{
    // Must come before percent-decoding, so that "a+b%2Bc" gives "a b+c" and the encoded plus
    // survives.
    if (plusIsBlank)
        raw.replace('+', ' ');
    const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs on conversion to QString; with auto here, hasError would be asked too
    // early. Stateless makes a sequence cut off at the end count as an error, so "%E9" falls back
    // to Latin-1.
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QList<QPair<QString, QString>> splitItems(const QByteArray &encoded, bool plusIsBlank)
{
    QList<QPair<QString, QString>> items;
    for (const QByteArray &part : encoded.split('&')) {
        if (part.isEmpty())
            continue;
        // The first '=' divides, so "x=a=b" has the value "a=b".
        const int equals = part.indexOf('=');
        if (equals < 0)
            items.append({ decodeComponent(part, plusIsBlank), QString() });
        else
            items.append({ decodeComponent(part.left(equals), plusIsBlank),
                decodeComponent(part.mid(equals + 1), plusIsBlank) });
    }
    return items;
}

// The first of several equal names wins. A missing name and an empty value look alike here;
// hasQueryItem tells them apart.
QString firstValue(const QList<QPair<QString, QString>> &items, const QString &name)
{
    for (const auto &item : items) {
        if (item.first == name)
            return item.second;
    }
    return {};
}

QByteArray queryPart(const QByteArray &target)
{
    const int question = target.indexOf('?');
    return question < 0 ? QByteArray() : target.mid(question + 1);
}

} // namespace

QString HttpRequest::path() const
{
    const int question = target.indexOf('?');
    return decodeComponent(question < 0 ? target : target.left(question));
}

QList<QPair<QString, QString>> HttpRequest::queryItems() const
{
    return splitItems(queryPart(target), false);
}

QString HttpRequest::queryValue(const QString &name) const
{
    return firstValue(queryItems(), name);
}

QString HttpRequest::formQueryValue(const QString &name) const
{
    return firstValue(splitItems(queryPart(target), true), name);
}

QString HttpRequest::formValue(const QString &name) const
{
    return firstValue(splitItems(body, true), name);
}

QByteArray HttpRequest::header(const QByteArray &lowerCaseName) const
{
    for (const auto &item : headers) {
        if (item.first == lowerCaseName)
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
