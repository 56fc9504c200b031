/*
 * Answers a place search in the geocoder's JSON layout, with a place computed from the text
 * instead of looked up. nominatimAnswer reads the query as a form, deals with empty and "nowhere"
 * texts, and passes the rest to find, which fills a Found from the hash of text and seed. The
 * members are then written as ready-made JSON pieces and joined, because their order counts and a
 * QJsonObject would sort them. The numeric ids and the importance come from the same hash, so they
 * repeat from run to run as well.
 */
#include "NominatimAnswer.h"

#include "PrettyJson.h"
#include "StableHash.h"

#include <cmath>

namespace {

const QByteArray licence = "Data © OpenStreetMap contributors, ODbL 1.0. https://osm.org/copyright";

struct Region
{
    const char16_t *state;
    const char16_t *isoLevel4;
    const char16_t *country;
    const char16_t *countryCode;
};

// The hash picks a row by its remainder, so adding or removing a row gives most texts another
// region.
constexpr Region regions[] = {
    { u"Illinois", u"US-IL", u"United States", u"us" },
    { u"Bayern", u"DE-BY", u"Deutschland", u"de" },
    { u"Québec", u"CA-QC", u"Canada", u"ca" },
    { u"São Paulo", u"BR-SP", u"Brasil", u"br" },
    { u"New South Wales", u"AU-NSW", u"Australia", u"au" },
    { u"województwo małopolskie", u"PL-12", u"Polska", u"pl" },
};

// find fills this by position, and the box fields are all doubles: swapping two of them still
// compiles but gives a wrong box.
struct Found
{
    QString name;
    QString displayName;
    double lat;
    double lon;
    double south;
    double north;
    double west;
    double east;
    QString state;
    QString isoLevel4;
    QString country;
    QString countryCode;
    quint64 hash;
};

double round7(double value)
{
    return std::round(value * 1e7) / 1e7;
}

// Uses the same hash input and arithmetic as placeFor in GeocodingAnswer.cpp, so both services put
// a text at the same point for the same seed, New York's fixed figures aside. A change to one must
// be made to the other to keep them in agreement.
Found find(const QString &location, quint64 seed)
{
    const QString text = location.simplified();
    const quint64 h = stableHash(text.toLower(), seed);
    if (text.contains(QLatin1String("new york"), Qt::CaseInsensitive))
        return { QStringLiteral("New York"), QStringLiteral("New York, United States"), 40.7127281,
            -74.0060152, 40.476578, 40.91763, -74.258843, -73.700233, QStringLiteral("New York"),
            QStringLiteral("US-NY"), QStringLiteral("United States"), QStringLiteral("us"), h };
    const Region &region = regions[h % std::size(regions)];
    // The name is the part before the first comma, but the hash covers the whole text:
    // "Springfield, IL" and "Springfield, MA" share a name and still get different hash inputs.
    // The region shown comes from the hash, not from what follows the comma.
    const QString name = text.section(QLatin1Char(','), 0, 0).trimmed();
    const double lat = round7(-50.0 + static_cast<double>(h % 1200000000ULL) / 1e7);
    const double lon = round7(-179.0 + static_cast<double>((h >> 32) % 3580000000ULL) / 1e7);
    const double span = 0.05 + static_cast<double>(h % 2000) / 10000.0;
    const QString state = QString::fromUtf16(region.state);
    const QString country = QString::fromUtf16(region.country);
    return { name, name + QStringLiteral(", ") + state + QStringLiteral(", ") + country, lat, lon,
        round7(lat - span * 0.9), round7(lat + span), round7(lon - span * 1.1),
        round7(lon + span * 1.3), state, QString::fromUtf16(region.isoLevel4), country,
        QString::fromUtf16(region.countryCode), h };
}

// Unlike its namesake in GraphPage.cpp this adds no comma; the callers put the separators in.
QByteArray member(const char *name, const QByteArray &value)
{
    return '"' + QByteArray(name) + "\":" + value;
}

QByteArray text(const QString &value)
{
    return jsonString(value);
}

// Coordinates as the geocoder writes them: the point at its shortest, the box at seven places.
QByteArray shortest(double value)
{
    return text(jsonNumber(value));
}

// Keeps trailing zeros, so 40.476578 is written "40.4765780", as a quoted string.
QByteArray fixed7(double value)
{
    return text(QString::number(value, 'f', 7));
}

} // namespace

HttpResponse nominatimAnswer(const HttpRequest &request, quint64 seed)
{
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    // Read as a form, so "New+York" arrives with a blank and matches the New York case.
    const QString location = request.formQueryValue(QStringLiteral("q"));
    if (location.trimmed().isEmpty()) {
        response.status = 400;
        response.body = R"({"error":{"code":400,"message":"Nothing to search for."}})";
        return response;
    }
    // No match is still a success: status 200 with an empty array, unlike the empty query above.
    if (location.contains(QLatin1String("nowhere"), Qt::CaseInsensitive)) {
        response.body = "[]";
        return response;
    }

    const Found f = find(location, seed);
    // Decides one key: "class" for format=json, "category" for another format or none.
    const bool oldLayout
        = request.formQueryValue(QStringLiteral("format")) == QLatin1String("json");
    // The remainders bound the figures: place_id lies between 100000 and 400099999, osm_id between
    // 1000 and 19000999, and importance between 0.55 and 0.849999.
    QList<QByteArray> members {
        member("place_id", QByteArray::number(100000 + f.hash % 400000000ULL)),
        member("licence", text(QString::fromUtf8(licence))),
        member("osm_type", text(QStringLiteral("relation"))),
        member("osm_id", QByteArray::number(1000 + (f.hash >> 20) % 19000000ULL)),
        member("lat", shortest(f.lat)),
        member("lon", shortest(f.lon)),
        member(oldLayout ? "class" : "category", text(QStringLiteral("boundary"))),
        member("type", text(QStringLiteral("administrative"))),
        member("place_rank", "16"),
        member("importance",
            jsonNumber(static_cast<double>(550000 + f.hash % 300000) / 1e6).toLatin1()),
        member("addresstype", text(QStringLiteral("city"))),
        member("name", text(f.name)),
        member("display_name", text(f.displayName)),
    };
    // Only when asked for, as the geocoder does.
    if (request.formQueryValue(QStringLiteral("addressdetails")) == QLatin1String("1"))
        members.append(member("address",
            '{' + member("city", text(f.name)) + ',' + member("state", text(f.state)) + ','
                + member("ISO3166-2-lvl4", text(f.isoLevel4)) + ','
                + member("country", text(f.country)) + ','
                + member("country_code", text(f.countryCode)) + '}'));
    // Appended after the optional address so that it stays last. The order is south, north, west,
    // east, not corner by corner.
    members.append(member("boundingbox",
        '[' + fixed7(f.south) + ',' + fixed7(f.north) + ',' + fixed7(f.west) + ',' + fixed7(f.east)
            + ']'));
    response.body = "[{" + members.join(',') + "}]";
    return response;
}
