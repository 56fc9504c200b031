/*
 * Decides whether a place record belongs to a search and turns it into a listed row. The search
 * area, built from the geocoded place, answers a coarse question, whether a box may hold a point
 * of it, and an exact one for a single point. The wanted test finds the position, asks the area,
 * then tries the category pattern; the row builder finds the position again by the same path, so a
 * listed row shows the point that was tested. The functions keep no state between calls.
 */
#include "OvertureRows.h"

#include "mail/EmailScanner.h"
#include "mail/SocialProfiles.h"
#include "sources/SamePlace.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// The shifts of a longitude (0, and a turn either way where the area's box runs past ±180 at
// the antimeridian) under which a place may lie in it.
std::array<double, 3> turns(const OsmTile &box)
{
    // A box from 179 to 182 gives the turns 0, 360 and 0: a place at -179 becomes 181 and lies
    // inside. A side that needs no turn repeats 0, which only tests the same longitude again.
    return { 0.0, box.east > 180 ? 360.0 : 0.0, box.west < -180 ? -360.0 : 0.0 };
}

} // namespace

bool OvertureArea::contains(double latitude, double longitude) const
{
    if (circle)
        return greatCircleMetres(lat, lon, latitude, longitude) <= radiusMetres;
    if (latitude < box.south || latitude > box.north)
        return false;
    for (const double turn : turns(box)) {
        if (longitude + turn >= box.west && longitude + turn <= box.east)
            return true;
    }
    return false;
}

bool OvertureArea::meets(double xmin, double xmax, double ymin, double ymax) const
{
    // NaN bounds say nothing: such a box is looked into.
    if (ymax < box.south || ymin > box.north)
        return false;
    for (const double turn : turns(box)) {
        // Written as a negation because comparisons with NaN are false: an unknown bound then
        // counts as meeting, where the positive form would drop the box.
        if (!(xmax + turn < box.west || xmin + turn > box.east))
            return true;
    }
    return false;
}

OvertureArea overtureArea(const NominatimPlace &area, int Radius)
{
    OvertureArea result;
    result.box = osmSearchTile(area, Radius);
    // The centre is filled in only with a radius; without one lat and lon stay 0 and must not be
    // read as a position.
    if (Radius > 0) {
        result.circle = true;
        result.lat = area.lat.toDouble();
        result.lon = area.lon.toDouble();
        result.radiusMetres = Radius;
    }
    return result;
}

bool wkbPoint(const QByteArray &wkb, double &lon, double &lat)
{
    // The shortest point takes 1 byte for the byte order, 4 for the type and two doubles of 8, so
    // 21.
    if (wkb.size() < 21)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(wkb.constData());
    const bool little = bytes[0] == 1;
    if (bytes[0] > 1)
        return false;
    const quint32 type = little ? qFromLittleEndian<quint32>(bytes + 1)
                                : qFromBigEndian<quint32>(bytes + 1);
    // ISO types 1, 1001 (Z), 2001 (M), 3001 (ZM); extended WKB flags in the high bits, with a
    // spatial reference id after the type when its flag is set.
    const bool hasSrid = type & 0x20000000u;
    // Clears the four high flag bits, so an extended type 0x20000001 becomes 1; with its reference
    // id the coordinates then start at byte 9 and 25 bytes are needed.
    const quint32 base = type & 0x0fffffffu;
    if (base % 1000 != 1)
        return false;
    qsizetype at = 5 + (hasSrid ? 4 : 0);
    if (wkb.size() < at + 16)
        return false;
    const auto readDouble = [&](qsizetype offset) {
        const quint64 bits = little ? qFromLittleEndian<quint64>(bytes + offset)
                                    : qFromBigEndian<quint64>(bytes + offset);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    lon = readDouble(at);
    lat = readDouble(at + 8);
    // An empty point is written as NaN coordinates.
    return std::isfinite(lon) && std::isfinite(lat);
}

bool overturePosition(const OverturePlace &place, double &lat, double &lon)
{
    if (wkbPoint(place.geometry, lon, lat))
        return true;
    if (!place.hasBbox)
        return false;
    // The bounds are single-precision numbers: beyond the fifth decimal (a metre) the middle
    // would show their rounding, not the place.
    lon = std::round((place.xmin + place.xmax) / 2 * 1e5) / 1e5;
    // A middle of 13.3777046 is scaled to 1337770.46, rounded to 1337770 and gives 13.3777.
    lat = std::round((place.ymin + place.ymax) / 2 * 1e5) / 1e5;
    return std::isfinite(lon) && std::isfinite(lat);
}

QRegularExpression overtureCategoryPattern(const QString &Category)
{
    // The pattern the query service is sent, searched for here instead: it means the same.
    return QRegularExpression(overpassCategoryPattern(Category),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

bool overturePlaceWanted(
    const OverturePlace &place, const QRegularExpression &category, const OvertureArea &area)
{
    if (place.name.isEmpty() || place.operatingStatus == QLatin1String("permanently_closed"))
        return false;
    double lat = 0, lon = 0;
    // Position comes before the category, so a place with neither a point nor a bbox is never
    // listed, however well its name matches.
    if (!overturePosition(place, lat, lon) || !area.contains(lat, lon))
        return false;
    if (place.name.contains(category) || place.categoryPrimary.contains(category))
        return true;
    return std::any_of(place.categoryAlternate.cbegin(), place.categoryAlternate.cend(),
        [&](const QString &alternate) { return alternate.contains(category); });
}

bool overtureRow(const QString &Category, const QString &Location, const OverturePlace &place,
    const QString &delimiter, LeadRow &row)
{
    if (place.name.isEmpty())
        return false;
    row = LeadRow();
    row[ColCategory] = Category;
    row[ColLocation] = Location;
    row[ColBusinessName] = place.name;
    row[ColAddress] = place.freeform;
    row[ColCity] = place.locality;
    row[ColState] = place.region;
    row[ColZipCode] = place.postcode;
    row[ColCountry] = place.country;
    // Built from the address columns of the row itself, so it has to follow them.
    row[ColFullAddress] = joinedFullAddress(row);
    if (!place.phones.isEmpty())
        row[ColPhone] = place.phones.constFirst();
    QStringList emails;
    for (const QString &email : place.emails) {
        if (!email.trimmed().isEmpty())
            emails.append(email.trimmed());
    }
    row[ColEmail] = joinEmails(emails, delimiter);
    if (!place.websites.isEmpty())
        row[ColWebsite] = place.websites.constFirst();
    double lat = 0, lon = 0;
    if (overturePosition(place, lat, lon))
        setPosition(row, lat, lon);
    for (const auto &[dataset, recordId] : place.sources) {
        if (dataset == QLatin1String("meta") && !recordId.isEmpty()) {
            row[ColDetailsLink] = QStringLiteral("https://www.facebook.com/") + recordId;
            break;
        }
    }
    for (const QString &link : place.socials) {
        SocialNetwork network = SocialNetwork::Facebook;
        const QString profile = normalizedProfile(link, &network);
        // The network's number is added to the Facebook column, so the network columns must stand
        // in the enum's order. The first profile found for a network stays; later ones do not
        // replace it.
        QString &column = row[ColFacebook + int(network)];
        if (!profile.isEmpty() && column.isEmpty())
            column = profile;
    }
    row[PlaceIdValue] = QStringLiteral("overture:") + place.id;
    return true;
}

QString overtureAttribution()
{
    return QStringLiteral("\u00A9 Overture Maps Foundation (CDLA-Permissive-2.0, Apache-2.0, "
                          "CC0-1.0)");
}
