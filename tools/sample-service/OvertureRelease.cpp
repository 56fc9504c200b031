#include "OvertureRelease.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kRelease = QStringLiteral("2026-12-17.0");
const QByteArray kModified = "Thu, 17 Dec 2026 00:00:00 GMT";

const QByteArray &placeFile()
{
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(":/overture/sample.parquet"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

HttpResponse json(const QByteArray &body)
{
    HttpResponse response;
    response.contentType = "application/json";
    response.body = body;
    return response;
}

QByteArray origin(const HttpRequest &request)
{
    return request.scheme.toLatin1() + "://127.0.0.1:" + QByteArray::number(request.localPort);
}

HttpResponse fileAnswer(const HttpRequest &request)
{
    const QByteArray &file = placeFile();
    HttpResponse response;
    response.contentType = "application/vnd.apache.parquet";
    response.headers.append({ QByteArray("Last-Modified"), kModified });
    response.headers.append({ QByteArray("Accept-Ranges"), QByteArray("bytes") });
    const QByteArray range = request.header("range");
    if (range.isEmpty()) {
        response.body = file;
        return response;
    }
    static const QRegularExpression form(QStringLiteral("^bytes=(\\d*)-(\\d*)$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(range));
    qint64 first = -1;
    qint64 last = file.size() - 1;
    if (match.hasMatch() && match.captured(1).isEmpty() && !match.captured(2).isEmpty()) {
        first = std::max<qint64>(0, file.size() - match.captured(2).toLongLong());
    } else if (match.hasMatch() && !match.captured(1).isEmpty()) {
        first = match.captured(1).toLongLong();
        if (!match.captured(2).isEmpty())
            last = std::min(last, match.captured(2).toLongLong());
    }
    if (first < 0 || first > last) {
        response.status = 416;
        response.headers.append({ "Content-Range", "bytes */" + QByteArray::number(file.size()) });
        return response;
    }
    response.status = 206;
    response.headers.append({ "Content-Range",
        "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
            + QByteArray::number(file.size()) });
    response.body = file.mid(first, last - first + 1);
    return response;
}

} // namespace

bool isOvertureRequest(const QStringList &segments)
{
    return segments.value(0) == QLatin1String("stac") || segments.value(0) == QLatin1String("overture");
}

HttpResponse overtureAnswer(const HttpRequest &request, const QStringList &segments)
{
    const QString joined = segments.join(QLatin1Char('/'));
    const QByteArray release = kRelease.toLatin1();
    if (joined == QLatin1String("stac/catalog.json"))
        return json(R"({"type":"Catalog","stac_version":"1.1.0","id":"overture-sample",)"
                    R"("description":"The sample service's Overture Maps release","latest":")"
            + release + R"(","links":[{"rel":"self","href":"./catalog.json"},)"
                        R"({"rel":"child","href":"./)"
            + release + R"(/catalog.json","title":")" + release + R"("}]})");
    if (joined == QLatin1String("stac/") + kRelease + QLatin1String("/catalog.json"))
        return json(R"({"type":"Catalog","stac_version":"1.1.0","id":")" + release
            + R"(","links":[{"rel":"root","href":"../catalog.json"},)"
              R"({"rel":"child","href":"./places/catalog.json","title":"places"}]})");
    if (joined == QLatin1String("stac/") + kRelease + QLatin1String("/places/catalog.json"))
        return json(R"({"type":"Catalog","stac_version":"1.1.0","id":"places","links":[)"
                    R"({"rel":"child","href":"./place/collection.json","title":"place"}]})");
    if (joined == QLatin1String("stac/") + kRelease + QLatin1String("/places/place/collection.json"))
        return json(R"({"type":"Collection","stac_version":"1.1.0","id":"place",)"
                    R"("license":"CDLA-Permissive-2.0","extent":{"spatial":{"bbox":[[-74.11,40.61,-73.90,40.82]]}},)"
                    R"("links":[{"rel":"item","href":"./00000.json"}]})");
    if (joined == QLatin1String("stac/") + kRelease + QLatin1String("/places/place/00000.json")) {
        const QByteArray href = origin(request) + "/overture/" + release + "/places/sample.parquet";
        return json(R"({"type":"Feature","stac_version":"1.1.0","id":"00000",)"
                    R"("bbox":[-74.11,40.61,-73.90,40.82],"geometry":null,"properties":{},)"
                    R"("assets":{"aws":{"href":")"
            + href + R"(","type":"application/vnd.apache.parquet"},"azure":{"href":")" + href
            + R"(","type":"application/vnd.apache.parquet"}},"links":[]})");
    }
    if (joined == QLatin1String("overture/") + kRelease + QLatin1String("/places/sample.parquet"))
        return fileAnswer(request);
    return HttpResponse::notFound();
}
