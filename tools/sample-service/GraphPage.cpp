/*
 * Answers one page of a place search and writes the JSON by hand, which fixes the order of the
 * members and the escapes. graphAnswer checks the token, then the parameters, and leaves with an
 * error object at the first one it refuses. It then takes the ids from the catalog, cuts out the
 * slice given by offset and limit, and has placeObject write each place. Paging keeps no state
 * here: the offset travels in the cursor, together with a check number that ties it to the query
 * and centre it was issued for.
 */
#include "GraphPage.h"

#include "PlaceCatalog.h"
#include "PrettyJson.h"
#include "StableHash.h"

#include <cmath>

namespace {

// The message is escaped but the type is inserted as it is, so a type must not hold quotes or
// backslashes.
QByteArray errorObject(const QByteArray &message, const QByteArray &type, int code)
{
    return "{\"error\":{\"message\":" + graphString(QString::fromUtf8(message)) + ",\"type\":\""
        + type + "\",\"code\":" + QByteArray::number(code) + ",\"fbtrace_id\":\"AqS4mpl3Tr4c3\"}}";
}

HttpResponse error(const QByteArray &message, const QByteArray &type, int code)
{
    HttpResponse response;
    response.status = 400;
    response.contentType = "application/json; charset=UTF-8";
    response.body = errorObject(message, type, code);
    return response;
}

// The text before encoding is kind, offset and check number, such as "a|25|" and the search hash
// modulo 100000. The URL alphabet without padding lets the cursor stand in a query without
// percent-encoding.
QString cursor(char kind, qsizetype offset, quint64 search)
{
    const QByteArray raw = QByteArray(1, kind) + '|' + QByteArray::number(offset) + '|'
        + QByteArray::number(search % 100000);
    return QString::fromLatin1(
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Accepts just the 'a' kind, so a "before" cursor handed back as "after" is refused, as is a
// cursor from another query or centre. An empty text decodes to a single empty part and fails the
// count of three. The offset may have been overwritten even when the result is false.
bool readCursor(const QString &text, quint64 search, qsizetype &offset)
{
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QList<QByteArray> parts = decoded.decoded.split('|');
    if (parts.size() != 3 || parts.at(0) != "a"
        || parts.at(2) != QByteArray::number(search % 100000))
        return false;
    bool ok = false;
    offset = parts.at(1).toLongLong(&ok);
    return ok && offset >= 0;
}

// Writes the comma first, so the object must already hold a member; "id" and "city" play that part
// below.
QByteArray member(const char *name, const QByteArray &value)
{
    return ",\"" + QByteArray(name) + "\":" + value;
}

QByteArray number(double value)
{
    return jsonNumber(std::round(value * 1e7) / 1e7).toLatin1();
}

// The members come in this fixed order whatever the order in fields, and the id is written even
// when not asked for. Empty texts are left out, while counts and the single-line address are
// written regardless. Names must match exactly, without blanks around them.
QByteArray placeObject(const Place &p, double lat, double lng, const QStringList &fields)
{
    const auto wanted
        = [&fields](const char *name) { return fields.contains(QLatin1String(name)); };
    QByteArray out = "{\"id\":" + graphString(p.id);
    if (wanted("name") && !p.name.isEmpty())
        out += member("name", graphString(p.name));
    if (wanted("checkins"))
        out += member("checkins", QByteArray::number(p.checkins));
    if (wanted("link") && !p.link.isEmpty())
        out += member("link", graphString(p.link));
    if (wanted("phone") && !p.phone.isEmpty())
        out += member("phone", graphString(p.phone));
    if (wanted("website") && !p.website.isEmpty())
        out += member("website", graphString(p.website));
    if (wanted("single_line_address"))
        out += member("single_line_address", graphString(p.singleLineAddress()));
    if (wanted("location")) {
        QByteArray location = "{\"city\":" + graphString(p.city);
        location += member("country", graphString(p.country));
        // A place stores its distance from the search centre, not a position, so its coordinates
        // follow the centre of the request.
        location += member("latitude", number(lat + p.latOffset));
        location += member("longitude", number(lng + p.lngOffset));
        location += member("state", graphString(p.state));
        if (!p.street.isEmpty())
            location += member("street", graphString(p.street));
        if (!p.zip.isEmpty())
            location += member("zip", graphString(p.zip));
        out += member("location", location + '}');
    }
    if (wanted("rating_count"))
        out += member("rating_count", QByteArray::number(p.ratingCount));
    return out + '}';
}

bool readCenter(const QString &text, double &lat, double &lng)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool okLat = false;
    bool okLng = false;
    lat = parts.at(0).trimmed().toDouble(&okLat);
    lng = parts.at(1).trimmed().toDouble(&okLng);
    return okLat && okLng && std::abs(lat) <= 90 && std::abs(lng) <= 180;
}

} // namespace

QByteArray graphString(const QString &text)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"')
            out += "\\\"";
        else if (u == '\\')
            out += "\\\\";
        else if (u == '/')
            out += "\\/";
        else if (u < 0x20 || u > 0x7e)
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        else
            out += static_cast<char>(u);
    }
    return out + '"';
}

HttpResponse graphAnswer(
    const HttpRequest &request, const PlaceCatalog &catalog, const QString &token)
{
    const QString given = request.queryValue(QStringLiteral("access_token"));
    if (given.isEmpty())
        return error(
            "An access token is required to request this resource.", "OAuthException", 104);
    if (given != token)
        return error(
            "Invalid OAuth access token - Cannot parse access token", "OAuthException", 190);
    if (request.queryCount(QStringLiteral("after")) > 1)
        return error("(#100) The parameter after is given more than once", "OAuthException", 100);
    if (request.queryValue(QStringLiteral("type")) != QLatin1String("place"))
        return error("(#100) Unsupported or missing type", "OAuthException", 100);
    const QString centerText = request.queryValue(QStringLiteral("center"));
    double lat = 0;
    double lng = 0;
    if (!readCenter(centerText, lat, lng))
        return error("(#100) Invalid coordinates for center", "OAuthException", 100);

    const QString query = request.queryValue(QStringLiteral("q"));
    // The centre enters as typed, so "41.88,-87.63" and "41.880,-87.63" are different searches and
    // do not share cursors.
    const quint64 search = stableHash(query.toLower() + QLatin1Char('|') + centerText);
    qsizetype offset = 0;
    if (request.hasQueryItem(QStringLiteral("after"))
        && !readCursor(request.queryValue(QStringLiteral("after")), search, offset))
        return error("(#100) Invalid cursor", "OAuthException", 100);
    bool limitOk = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
    // A missing, unreadable or non-positive limit becomes 25 and a large one is capped: 0 gives
    // 25, 500 gives 100.
    if (!limitOk || limit < 1)
        limit = 25;
    limit = qMin(limit, 100);
    QStringList fields = request.queryValue(QStringLiteral("fields")).split(QLatin1Char(','));
    // No fields item means the name; an empty one matches no member and leaves just the id.
    if (!request.hasQueryItem(QStringLiteral("fields")))
        fields = QStringList { QStringLiteral("name") };

    const QStringList ids = catalog.searchIds(query, centerText);
    HttpResponse response;
    response.contentType = "application/json; charset=UTF-8";
    // Covers a search without hits as well as an offset past the end. It also keeps offset + limit
    // below from overflowing, since a huge offset has already returned here.
    if (offset >= ids.size()) {
        response.body = "{\"data\":[]}";
        return response;
    }
    // With 60 ids and a limit of 25 the pages start at 0, 25 and 50; on the third, end is 60, so
    // no further cursor is written.
    const qsizetype end = qMin(offset + limit, ids.size());
    QByteArray body = "{\"data\":[";
    for (qsizetype i = offset; i < end; ++i) {
        Place place;
        catalog.place(ids.at(i), place);
        if (i > offset)
            body += ',';
        body += placeObject(place, lat, lng, fields);
    }
    body += "],\"paging\":{\"cursors\":{\"before\":" + graphString(cursor('b', offset, search));
    if (end < ids.size()) {
        const QString after = cursor('a', end, search);
        body += ",\"after\":" + graphString(after) + "}";
        // The next address repeats the request with this cursor in place of the old one.
        QByteArray next = request.scheme.toLatin1()
            + "://127.0.0.1:" + QByteArray::number(request.localPort) + request.target;
        const qsizetype at = next.indexOf("&after=");
        if (at >= 0) {
            const qsizetype stop = next.indexOf('&', at + 1);
            next.remove(at, stop < 0 ? next.size() - at : stop - at);
        }
        next += "&after=" + after.toLatin1();
        body += ",\"next\":" + graphString(QString::fromLatin1(next));
    } else {
        body += "}";
    }
    // Both branches above have closed "cursors"; these braces close "paging" and the whole answer.
    response.body = body + "}}";
    return response;
}
