#include "OsmAnswers.h"

#include "mail/SocialProfiles.h"
#include "places/ResultColumns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isNumberText(const QString &text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

QString tag(const QJsonObject &tags, QLatin1StringView key)
{
    // A missing key and a value that is not a string both come back as empty text, so callers need
    // only one test.
    return tags.value(key).toString();
}

QString firstTag(const QJsonObject &tags, std::initializer_list<QLatin1StringView> keys)
{
    // The order of the keys is the order of preference: the first one with a text wins, and an
    // empty value does not hide a later key.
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
    // An empty array is a valid answer that knows no such location, which is kept apart from an
    // answer that cannot be read. The place is not touched in either case.
    if (results.isEmpty())
        return NominatimOutcome::NotFound;
    const QJsonObject first = results.first().toObject();
    place.lat = first.value(QLatin1StringView("lat")).toString();
    place.lon = first.value(QLatin1StringView("lon")).toString();
    const QJsonArray box = first.value(QLatin1StringView("boundingbox")).toArray();
    // Nominatim lists the box as south, north, west, east, while an Overpass box wants south,
    // west, north, east; the named members keep the two orders apart.
    place.south = box.at(0).toString();
    place.north = box.at(1).toString();
    place.west = box.at(2).toString();
    place.east = box.at(3).toString();
    place.countryCode = first.value(QLatin1StringView("address"))
                            .toObject()
                            .value(QLatin1StringView("country_code"))
                            .toString();
    // These texts go into the query as written, so they must be plain numbers.
    for (const QString *text :
        { &place.lat, &place.lon, &place.south, &place.north, &place.west, &place.east }) {
        // A missing coordinate or a short box has given empty text above, which is no number
        // either, so it is refused here too. The place is already filled by then and must be used
        // only when the outcome is Found. The country code is not checked and may be empty.
        if (!isNumberText(*text))
            return NominatimOutcome::Unreadable;
    }
    return NominatimOutcome::Found;
}

QString nominatimRequestUrl(const QString &endpoint, const QString &Location)
{
    // The endpoint may already carry parameters of its own, and a second question mark would not
    // start a new one.
    const QChar joiner = endpoint.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    // addressdetails=1 asks for the address object from which parseNominatimAnswer reads the
    // country code, and limit=1 suits its use of the first result only.
    return endpoint + joiner + QStringLiteral("q=")
        + QString::fromLatin1(QUrl::toPercentEncoding(Location))
        + QStringLiteral("&format=jsonv2&limit=1&addressdetails=1");
}

namespace {

bool isBlank(char32_t c)
{
    // Control characters such as tab and line feed separate words just as a space does.
    return c == U' ' || c < 0x20 || c == 0x7f;
}

// One character of the typed text as a pattern piece.
void appendCharacter(QString &pattern, char32_t c)
{
    // These characters have a meaning in a regular expression and get a backslash so that they
    // match themselves: "C++" becomes C\+\+.
    static const QString special = QStringLiteral("\\^$.|?*+()[]{}");
    if (c < 0x80) {
        if (special.contains(QChar(c)))
            pattern += QLatin1Char('\\');
        pattern += QChar(c);
        return;
    }
    // The server's case-insensitive flag is not known to fold letters beyond ASCII, so both
    // cases are written out, the typed one first.
    const char32_t lower = QChar::toLower(c);
    const char32_t upper = QChar::toUpper(c);
    // For a capital the other form is the small letter, otherwise the capital: "é" gives (é|É) and
    // "É" gives (É|é). A character without case equals its other form and is written once.
    const char32_t other = c != lower ? lower : upper;
    if (other == c) {
        pattern += QString::fromUcs4(&c, 1);
        return;
    }
    pattern += QLatin1Char('(') + QString::fromUcs4(&c, 1) + QLatin1Char('|')
        + QString::fromUcs4(&other, 1) + QLatin1Char(')');
}

void appendText(QString &pattern, const std::u32string &text)
{
    for (const char32_t c : text)
        appendCharacter(pattern, c);
}

bool endsWithAscii(const std::u32string &word, std::string_view ending)
{
    if (word.size() < ending.size())
        return false;
    const size_t from = word.size() - ending.size();
    for (size_t i = 0; i < ending.size(); ++i) {
        // Only the word is lowered, so the ending must be passed in small letters. Letters beyond
        // ASCII are compared as they are.
        char32_t c = word[from + i];
        if (c >= U'A' && c <= U'Z')
            c += U'a' - U'A';
        if (c != char32_t(ending[i]))
            return false;
    }
    return true;
}

// The last word with its plural ending made optional or replaced. A stem shorter than two
// letters is left as typed, so that "as" does not become a pattern matching any "a".
void appendLastWord(QString &pattern, const std::u32string &word)
{
    // The ending is taken from the word itself, so it keeps the case that was typed. It is plain
    // ASCII letters here and needs no escaping.
    const auto typedEnding = [&word](size_t length) {
        return QString::fromStdU32String(word.substr(word.size() - length));
    };
    const auto stem = [&word](size_t cut) { return word.substr(0, word.size() - cut); };
    // "bakeries" becomes baker(ies|y), which finds "bakery" as well. Shorter words such as "pies"
    // fall through to the plain s rule and give pies?, since their singular keeps the "ie".
    if (endsWithAscii(word, "ies") && word.size() >= 5) {
        appendText(pattern, stem(3));
        const bool upper = word[word.size() - 3] == U'I';
        pattern += QLatin1Char('(') + typedEnding(3) + QLatin1Char('|')
            + (upper ? QLatin1Char('Y') : QLatin1Char('y')) + QLatin1Char(')');
        return;
    }
    // These endings must be tried before the plain s: "churches" becomes church(es)?, whereas the
    // rule below would give churches?, which does not match "church".
    for (const std::string_view ending : { "ches", "shes", "sses", "xes", "zes" }) {
        if (endsWithAscii(word, ending) && word.size() >= 4) {
            appendText(pattern, stem(2));
            pattern += QLatin1Char('(') + typedEnding(2) + QStringLiteral(")?");
            return;
        }
    }
    // "shops" becomes shops?, while "glass" stays whole because its double s is not a plural
    // ending.
    if (endsWithAscii(word, "s") && !endsWithAscii(word, "ss") && word.size() >= 3) {
        appendText(pattern, stem(1));
        pattern += typedEnding(1) + QLatin1Char('?');
        return;
    }
    appendText(pattern, word);
}

} // namespace

QString overpassCategoryPattern(const QString &Category)
{
    std::vector<std::u32string> words;
    std::u32string word;
    bool blanksOnly = true;
    for (const char32_t c : Category.toStdU32String()) {
        if (isBlank(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared explicitly before the
            // next word is collected.
            word.clear();
        } else {
            word += c;
            blanksOnly = false;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    // Blanks alone are still a category: they match a blank or an underscore.
    if (blanksOnly)
        return Category.isEmpty() ? QString() : QStringLiteral("[ _]");

    // Tag values often write an underscore where people type a space, so each gap accepts either:
    // "fast food" becomes fast[ _]food and finds fast_food. Several blanks in a row count as one
    // gap, and only the last word gets the plural treatment.
    QString pattern;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            pattern += QStringLiteral("[ _]");
        if (i + 1 == words.size())
            appendLastWord(pattern, words[i]);
        else
            appendText(pattern, words[i]);
    }
    return pattern;
}

QString overpassQuotedString(const QString &text)
{
    QString quoted;
    // Room for the worst case, in which every character is escaped, plus the two quotes.
    quoted.reserve(text.size() * 2 + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : text) {
        // The backslashes of the pattern are doubled here because the query language removes one
        // level when it reads the string: C\+\+ is sent as "C\\+\\+" and arrives as the pattern
        // meant.
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

namespace {

constexpr double kMetresPerDegree = 111320.0;
constexpr double kPolarRadiusMetres = 6356752.3;

double cosineOfLatitude(double latitude)
{
    // The cosine goes to zero at the poles and osmSearchTile divides by it, so the floor keeps the
    // width in degrees finite.
    return std::max(0.01, std::cos(latitude * std::numbers::pi / 180));
}

QString tileCoordinate(double value)
{
    // Fixed notation matters, because the default format would write a value such as 0.00001 with
    // an exponent. Tiles that share an edge also print it as the same text.
    return QString::number(value, 'f', 7);
}

QString boxText(const OsmTile &box)
{
    return QStringLiteral("(%1,%2,%3,%4)")
        .arg(tileCoordinate(box.south), tileCoordinate(box.west), tileCoordinate(box.north),
            tileCoordinate(box.east));
}

} // namespace

OsmTile osmSearchTile(const NominatimPlace &area, int Radius)
{
    if (Radius <= 0) {
        OsmTile box { area.south.toDouble(), area.west.toDouble(), area.north.toDouble(),
            area.east.toDouble() };
        // A box across the antimeridian is written west > east: its east goes on past 180.
        if (box.east < box.west)
            box.east += 360;
        return box;
    }
    constexpr double toRadians = std::numbers::pi / 180;
    const double lat = area.lat.toDouble();
    const double lon = area.lon.toDouble();
    // The circle's angle as seen from the Earth's centre. The Earth's smallest radius gives the
    // largest angle: the box holds the circle whatever radius the server measures with.
    const double angle = Radius / kPolarRadiusMetres;
    const double dLat = angle / toRadians;
    const double south = lat - dLat;
    const double north = lat + dLat;
    // A circle that holds a pole holds every longitude near it.
    const double reach
        = std::sin(std::min(angle, std::numbers::pi / 2)) / std::cos(lat * toRadians);
    if (north >= 90 || south <= -90 || !(reach < 1))
        return { std::max(-90.0, south), -180, std::min(90.0, north), 180 };
    // The widest point of a circle on a sphere (not where it crosses the centre's latitude).
    const double dLon = std::asin(reach) / toRadians;
    return { south, lon - dLon, north, lon + dLon };
}

QList<OsmTile> osmQueryBoxes(const OsmTile &tile)
{
    if (tile.east - tile.west >= 360)
        return { OsmTile { tile.south, -180, tile.north, 180 } };
    // The west edge brought into [-180, 180); a box that then reaches past 180 goes on at -180.
    const double shift = 360 * std::floor((tile.west + 180) / 360);
    const double west = tile.west - shift;
    const double east = tile.east - shift;
    if (east <= 180)
        return { OsmTile { tile.south, west, tile.north, east } };
    return { OsmTile { tile.south, west, tile.north, 180 },
        OsmTile { tile.south, -180, tile.north, east - 360 } };
}

std::array<OsmTile, 4> osmQuadrants(const OsmTile &tile)
{
    const double midLat = (tile.south + tile.north) / 2;
    const double midLon = (tile.west + tile.east) / 2;
    // The order is north-west, north-east, south-west, south-east. Together the quarters cover the
    // tile without gaps; they share their inner edges, so a way lying across one can be found by
    // more than one quarter.
    return { OsmTile { midLat, tile.west, tile.north, midLon },
        OsmTile { midLat, midLon, tile.north, tile.east },
        OsmTile { tile.south, tile.west, midLat, midLon },
        OsmTile { tile.south, midLon, midLat, tile.east } };
}

double osmTileSpanMetres(const OsmTile &tile)
{
    const double height = (tile.north - tile.south) * kMetresPerDegree;
    // The width is measured at the middle latitude. A tile of one degree each way centred on
    // latitude 60 is about 55660 metres wide and 111320 high, so its span is the height.
    const double width = (tile.east - tile.west) * kMetresPerDegree
        * cosineOfLatitude((tile.south + tile.north) / 2);
    return std::max(height, width);
}

bool isCutOverpassRemark(const QString &remark)
{
    // Overpass can report a query it gave up on inside an otherwise well-formed answer.
    // parseOverpassAnswer still returns true for that, so the remark has to be tested separately
    // to know that the elements may be incomplete.
    return remark.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
        || remark.contains(QLatin1String("out of memory"), Qt::CaseInsensitive);
}

QString overpassQuery(
    const QString &Category, const NominatimPlace &area, int Radius, const OsmTile *tile)
{
    // The area: the circle, or the box (two across the antimeridian, written as Nominatim wrote
    // them where they need no cut).
    QList<QPair<QString, OsmTile>> areas;
    if (Radius > 0) {
        areas.append(
            { QStringLiteral("(around:%1,%2,%3)").arg(QString::number(Radius), area.lat, area.lon),
                OsmTile { -90, -540, 90, 540 } });
    } else if (area.west.toDouble() <= area.east.toDouble()) {
        areas.append(
            { QStringLiteral("(%1,%2,%3,%4)").arg(area.south, area.west, area.north, area.east),
                osmSearchTile(area, 0) });
    } else {
        for (const OsmTile &box : osmQueryBoxes(osmSearchTile(area, 0)))
            areas.append({ boxText(box), box });
    }
    // Both filters hold: the server intersects them, so a tile never reaches beyond the area. A
    // tile across the antimeridian is two boxes, each asked with each part of the area it meets.
    QStringList wheres;
    for (const auto &[areaText, areaBox] : std::as_const(areas)) {
        if (!tile) {
            wheres.append(areaText);
            continue;
        }
        for (const OsmTile &box : osmQueryBoxes(*tile)) {
            if (box.west <= areaBox.east && areaBox.west <= box.east)
                wheres.append(areaText + boxText(box));
        }
    }
    if (wheres.isEmpty()) // a tile outside the area: it finds nothing
        wheres.append(areas.constFirst().first);
    const QString pattern = overpassQuotedString(overpassCategoryPattern(Category));
    static const char *const keys[] = { "name", "amenity", "shop", "cuisine", "craft", "office",
        "healthcare", "tourism", "leisure", "sport" };
    // The area is searched once; each filter then runs over the named elements found there, as
    // the server's own manual advises, rather than over the whole area again.
    QString query = QStringLiteral("[out:json][timeout:%1];\n").arg(kOverpassQueryTimeoutSeconds);
    if (wheres.size() == 1) {
        query += QStringLiteral("nwr[\"name\"]") + wheres.constFirst();
    } else {
        query += QStringLiteral("(\n");
        for (const QString &where : std::as_const(wheres))
            query += QStringLiteral("  nwr[\"name\"]") + where + QStringLiteral(";\n");
        query += QLatin1Char(')');
    }
    query += QStringLiteral("->.named;\n(\n");
    for (const char *key : keys) {
        query += QStringLiteral("  nwr.named[\"") + QLatin1String(key) + QStringLiteral("\"~")
            + pattern + QStringLiteral(",i];\n");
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
    // The result is changed only from here on, so an unreadable answer leaves it as it was. From
    // here the old remark and elements are replaced, not added to.
    result.remark = root.value(QLatin1StringView("remark")).toString();
    const QJsonArray elements = root.value(QLatin1StringView("elements")).toArray();
    result.elements.clear();
    result.elements.reserve(elements.size());
    for (const QJsonValue &value : elements) {
        const QJsonObject object = value.toObject();
        OsmElement element;
        element.type = object.value(QLatin1StringView("type")).toString();
        // Read as a 64-bit integer, because node ids have outgrown 32 bits.
        element.id = object.value(QLatin1StringView("id")).toInteger();
        // A node has its own position; a way or relation has the centre the query asked for.
        const QJsonObject centre = object.value(QLatin1StringView("center")).toObject();
        const QJsonObject &at = object.contains(QLatin1StringView("lat")) ? object : centre;
        const QJsonValue lat = at.value(QLatin1StringView("lat"));
        const QJsonValue lon = at.value(QLatin1StringView("lon"));
        // Zero is a valid coordinate, so a missing position needs this flag: lat and lon are then
        // 0 as well.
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
    // Gives the fewest digits that read back as the same number, never with an exponent: 52.5
    // stays "52.5", without trailing zeros.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString joinedFullAddress(const LeadRow &row)
{
    QStringList parts;
    const QString stateZip = (row[ColState] + QLatin1Char(' ') + row[ColZipCode]).trimmed();
    for (const QString &part : { row[ColAddress], row[ColCity], stateZip, row[ColCountry] }) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

void setPosition(LeadRow &row, double latitude, double longitude)
{
    const QString lat = coordinateText(latitude);
    const QString lon = coordinateText(longitude);
    row[ColLatitude] = lat;
    row[ColLongitude] = lon;
    row[ColMapLink] = QStringLiteral("https://www.openstreetmap.org/?mlat=") + lat
        + QStringLiteral("&mlon=") + lon + QStringLiteral("#map=19/") + lat + QLatin1Char('/') + lon;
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
    if (row[ColFullAddress].isEmpty())
        row[ColFullAddress] = joinedFullAddress(row);
    row[ColPhone] = firstTag(t, { QLatin1StringView("phone"), QLatin1StringView("contact:phone") });
    row[ColEmail] = firstTag(t, { QLatin1StringView("email"), QLatin1StringView("contact:email") });
    row[ColWebsite] = firstTag(t,
        { QLatin1StringView("website"), QLatin1StringView("contact:website"),
            QLatin1StringView("url") });
    if (element.hasPosition)
        setPosition(row, element.lat, element.lon);
    const SocialProfiles profiles
        = profilesFromTags([&t](const QString &key) { return t.value(key).toString(); });
    for (int network = 0; network < kSocialNetworkCount; ++network)
        row[ColFacebook + network] = profiles[size_t(network)];
    row[ColOpeningHours] = tag(t, QLatin1StringView("opening_hours"));
    const QString id = element.type + QLatin1Char('/') + QString::number(element.id);
    row[ColDetailsLink] = QStringLiteral("https://www.openstreetmap.org/") + id;
    row[PlaceIdValue] = id;
    return true;
}
