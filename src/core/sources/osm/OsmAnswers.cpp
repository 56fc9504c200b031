#include "OsmAnswers.h"

#include "places/ResultColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QUrl>

namespace {

bool isNumberText(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

QString tag(const QJsonObject &tags, QLatin1StringView key)
{
    return tags.value(key).toString();
}

QString firstTag(const QJsonObject &tags, std::initializer_list<QLatin1StringView> keys)
{
    for (const QLatin1StringView key : keys) {
        const QString value = tag(tags, key);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

NominatimOutcome parseNominatimAnswer(const QByteArray &answer, NominatimPlace &place)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return NominatimOutcome::Unreadable;
    const QJsonArray results = document.array();
    if (results.isEmpty())
        return NominatimOutcome::NotFound;
    const QJsonObject first = results.first().toObject();
    place.lat = first.value(QLatin1StringView("lat")).toString();
    place.lon = first.value(QLatin1StringView("lon")).toString();
    const QJsonArray box = first.value(QLatin1StringView("boundingbox")).toArray();
    place.south = box.at(0).toString();
    place.north = box.at(1).toString();
    place.west = box.at(2).toString();
    place.east = box.at(3).toString();
    // These texts go into the query as written, so they must be plain numbers.
    for (const QString *text :
        { &place.lat, &place.lon, &place.south, &place.north, &place.west, &place.east }) {
        if (!isNumberText(*text))
            return NominatimOutcome::Unreadable;
    }
    return NominatimOutcome::Found;
}

QString nominatimRequestUrl(const QString &endpoint, const QString &Location)
{
    const QChar joiner = endpoint.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return endpoint + joiner + QStringLiteral("q=")
        + QString::fromLatin1(QUrl::toPercentEncoding(Location))
        + QStringLiteral("&format=jsonv2&limit=1&addressdetails=1");
}

QString overpassLiteralPattern(const QString &text)
{
    // First the regular expression: every character that means something to it is escaped.
    // Then the QL string: its quote and its backslash are escaped.
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    QString pattern;
    pattern.reserve(text.size() * 2 + 2);
    pattern += QLatin1Char('"');
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // A line break or other control character cannot be typed into a single line; it
            // stands for a blank rather than breaking the string.
            pattern += QLatin1Char(' ');
            continue;
        }
        if (special.contains(c))
            pattern += QStringLiteral("\\\\"); // a regex backslash, escaped for the QL string
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('"');
    return pattern;
}

QString overpassQuery(const QString &Category, const NominatimPlace &area, int Radius)
{
    const QString where = Radius > 0
        ? QStringLiteral("(around:%1,%2,%3)").arg(QString::number(Radius), area.lat, area.lon)
        : QStringLiteral("(%1,%2,%3,%4)").arg(area.south, area.west, area.north, area.east);
    const QString pattern = overpassLiteralPattern(Category);
    static const char *const keys[] = { "name", "amenity", "shop", "cuisine", "craft", "office",
        "healthcare", "tourism", "leisure", "sport" };
    QString query = QStringLiteral("[out:json][timeout:60];\n(\n");
    for (const char *key : keys) {
        const QString k = QLatin1String(key);
        query += QStringLiteral("  nwr");
        if (k != QLatin1String("name"))
            query += QStringLiteral("[\"name\"]");
        query += QStringLiteral("[\"") + k + QStringLiteral("\"~") + pattern + QStringLiteral(",i]")
            + where + QStringLiteral(";\n");
    }
    query += QStringLiteral(");\nout center tags;\n");
    return query;
}

bool parseOverpassAnswer(const QByteArray &answer, OverpassAnswer &result)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    result.remark = root.value(QLatin1StringView("remark")).toString();
    const QJsonArray elements = root.value(QLatin1StringView("elements")).toArray();
    result.elements.clear();
    result.elements.reserve(elements.size());
    for (const QJsonValue &value : elements) {
        const QJsonObject object = value.toObject();
        OsmElement element;
        element.type = object.value(QLatin1StringView("type")).toString();
        element.id = object.value(QLatin1StringView("id")).toInteger();
        // A node has its own position; a way or relation has the centre the query asked for.
        const QJsonObject centre = object.value(QLatin1StringView("center")).toObject();
        const QJsonObject &at = object.contains(QLatin1StringView("lat")) ? object : centre;
        const QJsonValue lat = at.value(QLatin1StringView("lat"));
        const QJsonValue lon = at.value(QLatin1StringView("lon"));
        element.hasPosition = lat.isDouble() && lon.isDouble();
        element.lat = lat.toDouble();
        element.lon = lon.toDouble();
        element.tags = object.value(QLatin1StringView("tags")).toObject();
        result.elements.append(element);
    }
    return true;
}

QString coordinateText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

bool osmRow(
    const QString &Category, const QString &Location, const OsmElement &element, LeadRow &row)
{
    const QJsonObject &t = element.tags;
    const QString name = tag(t, QLatin1StringView("name"));
    if (name.isEmpty())
        return false;
    row = LeadRow();
    row[ColCategory] = Category;
    row[ColLocation] = Location;
    row[ColBusinessName] = name;

    const QString number = tag(t, QLatin1StringView("addr:housenumber"));
    const QString street
        = firstTag(t, { QLatin1StringView("addr:street"), QLatin1StringView("addr:place") });
    if (!street.isEmpty())
        row[ColAddress] = number.isEmpty() ? street : number + QLatin1Char(' ') + street;
    row[ColCity] = tag(t, QLatin1StringView("addr:city"));
    row[ColState]
        = firstTag(t, { QLatin1StringView("addr:state"), QLatin1StringView("addr:province") });
    row[ColZipCode] = tag(t, QLatin1StringView("addr:postcode"));
    row[ColCountry] = tag(t, QLatin1StringView("addr:country"));
    row[ColFullAddress] = tag(t, QLatin1StringView("addr:full"));
    if (row[ColFullAddress].isEmpty()) {
        QStringList parts;
        const QString stateZip = (row[ColState] + QLatin1Char(' ') + row[ColZipCode]).trimmed();
        for (const QString &part : { row[ColAddress], row[ColCity], stateZip, row[ColCountry] }) {
            if (!part.isEmpty())
                parts.append(part);
        }
        row[ColFullAddress] = parts.join(QStringLiteral(", "));
    }
    row[ColPhone] = firstTag(t, { QLatin1StringView("phone"), QLatin1StringView("contact:phone") });
    row[ColEmail] = firstTag(t, { QLatin1StringView("email"), QLatin1StringView("contact:email") });
    row[ColWebsite] = firstTag(t,
        { QLatin1StringView("website"), QLatin1StringView("contact:website"),
            QLatin1StringView("url") });
    if (element.hasPosition) {
        const QString lat = coordinateText(element.lat);
        const QString lon = coordinateText(element.lon);
        row[ColLatitude] = lat;
        row[ColLongitude] = lon;
        row[ColMapLink] = QStringLiteral("https://www.openstreetmap.org/?mlat=") + lat
            + QStringLiteral("&mlon=") + lon + QStringLiteral("#map=19/") + lat + QLatin1Char('/')
            + lon;
    }
    const QString id = element.type + QLatin1Char('/') + QString::number(element.id);
    row[ColDetailsLink] = QStringLiteral("https://www.openstreetmap.org/") + id;
    row[PlaceIdValue] = id;
    return true;
}
