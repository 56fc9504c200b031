/*
 * Builds the JSON text that answers a geocoding request without looking anything up: the place is
 * computed from a hash of the address, so the same address and seed give the same place on every
 * run. geocodingAnswer tests the key first and the address second, and returns at the first test
 * that fails. An address that passes has its blanks tidied, is turned into a Geometry by placeFor
 * and is wrapped by result as an entry of the results array.
 */
#include "GeocodingAnswer.h"

#include "PrettyJson.h"
#include "StableHash.h"

#include <QJsonArray>
#include <QJsonObject>
#include <cmath>

namespace {

struct Point
{
    double lat;
    double lng;
};

struct Geometry
{
    Point location;
    Point northeast;
    Point southwest;
};

// Sums such as lat + span leave binary noise in the last digits; rounding gives the double nearest
// to a seven-decimal figure.
double round7(double value)
{
    return std::round(value * 1e7) / 1e7;
}

QJsonObject point(const Point &p)
{
    return QJsonObject { { QStringLiteral("lat"), p.lat }, { QStringLiteral("lng"), p.lng } };
}

QJsonObject corners(const Point &northeast, const Point &southwest)
{
    return QJsonObject { { QStringLiteral("northeast"), point(northeast) },
        { QStringLiteral("southwest"), point(southwest) } };
}

Geometry placeFor(const QString &address, quint64 seed)
{
    // The fixed figures ignore the seed, so this city stays put when the seed moves the others.
    if (address.contains(QLatin1String("new york"), Qt::CaseInsensitive))
        return { { 40.7127753, -74.0059728 }, { 40.9175771, -73.7002721 },
            { 40.4773991, -74.2590899 } };
    const quint64 h = stableHash(address.toLower(), seed);
    // The remainder is below 1200000000, so latitude runs from -50 to 69.9999999; longitude uses
    // the upper 32 bits and runs from -179 to 178.9999999. The margin matters: a corner can lie up
    // to 0.32487 degrees further east, which still stays short of 180.
    const double lat = round7(-50.0 + static_cast<double>(h % 1200000000ULL) / 1e7);
    const double lng = round7(-179.0 + static_cast<double>((h >> 32) % 3580000000ULL) / 1e7);
    // With h % 2000 = 1000 the span is 0.15: the northeast corner is 0.15 up and 0.195 across, the
    // southwest one 0.135 down and 0.165 across, so the point is not the centre of its box.
    const double span = 0.05 + static_cast<double>(h % 2000) / 10000.0;
    return { { lat, lng }, { round7(lat + span), round7(lng + span * 1.3) },
        { round7(lat - span * 0.9), round7(lng - span * 1.1) } };
}

QJsonObject result(const QString &name, const Geometry &g, bool withBounds)
{
    const Point vpNortheast { round7(g.location.lat + 0.0135), round7(g.location.lng + 0.0135) };
    const Point vpSouthwest { round7(g.location.lat - 0.0135), round7(g.location.lng - 0.0135) };
    QJsonObject geometry { { QStringLiteral("location"), point(g.location) },
        { QStringLiteral("location_type"),
            withBounds ? QStringLiteral("APPROXIMATE") : QStringLiteral("ROOFTOP") },
        { QStringLiteral("viewport"), corners(vpNortheast, vpSouthwest) } };
    // QJsonObject keeps its keys sorted, so bounds comes before location although it is inserted
    // last.
    if (withBounds)
        geometry.insert(QStringLiteral("bounds"), corners(g.northeast, g.southwest));
    const QJsonArray types { QStringLiteral("locality"), QStringLiteral("political") };
    const QJsonObject component { { QStringLiteral("long_name"), name },
        { QStringLiteral("short_name"), name }, { QStringLiteral("types"), types } };
    // The id hashes the name without the seed and without lowering its case: another seed moves
    // the place but keeps its id.
    return QJsonObject { { QStringLiteral("address_components"), QJsonArray { component } },
        { QStringLiteral("formatted_address"), name }, { QStringLiteral("geometry"), geometry },
        { QStringLiteral("place_id"),
            QStringLiteral("ChIJ") + QString::number(stableHash(name), 36).toUpper() },
        { QStringLiteral("types"), types } };
}

QByteArray refusal(const QString &status, const QString &message)
{
    return prettyJson(QJsonObject { { QStringLiteral("error_message"), message },
        { QStringLiteral("results"), QJsonArray() }, { QStringLiteral("status"), status } });
}

} // namespace

QByteArray geocodingAnswer(const QString &address, const QString &key, const GeocodingRules &rules)
{
    if (key.isEmpty())
        return refusal(QStringLiteral("REQUEST_DENIED"),
            QStringLiteral("You must use an API key to authenticate each request."));
    if (key == QLatin1String("denied"))
        return refusal(
            QStringLiteral("REQUEST_DENIED"), QStringLiteral("The provided API key is invalid."));
    if (rules.refusedKeys.contains(key))
        return refusal(QStringLiteral("OVER_QUERY_LIMIT"),
            QStringLiteral("You have exceeded your daily request quota for this API."));
    if (address.trimmed().isEmpty())
        return refusal(QStringLiteral("INVALID_REQUEST"),
            QStringLiteral("Invalid request. Missing the 'address' parameter."));
    // Tested before "nobounds", so a text holding both words has no results.
    if (address.contains(QLatin1String("nowhere"), Qt::CaseInsensitive))
        return prettyJson(QJsonObject { { QStringLiteral("results"), QJsonArray() },
            { QStringLiteral("status"), QStringLiteral("ZERO_RESULTS") } });

    const QString name = address.simplified();
    QJsonArray results;
    if (address.contains(QLatin1String("nobounds"), Qt::CaseInsensitive)) {
        // A street address first (no bounds), then a wider match that has them: reading the
        // first corners in the text lands on the first result's viewport and the location after
        // it belongs to the second result.
        results.append(result(name, placeFor(name, rules.seed), false));
        results.append(result(name + QStringLiteral(" (area)"),
            placeFor(name + QStringLiteral(" area"), rules.seed), true));
    } else {
        results.append(result(name, placeFor(name, rules.seed), true));
    }
    return prettyJson(QJsonObject { { QStringLiteral("results"), results },
        { QStringLiteral("status"), QStringLiteral("OK") } });
}
