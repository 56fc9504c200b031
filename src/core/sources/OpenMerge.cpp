#include "OpenMerge.h"

#include "mail/EmailSources.h"
#include "mail/InternationalPhone.h"
#include "places/PlaceIds.h"
#include "sources/SamePlace.h"

#include <algorithm>

namespace {

SamePlaceKey keyOf(const LeadRow &row, const QString &region)
{
    PlaceFacts facts = placeFactsOf(row);
    QString country = countryRegionCode(row[ColCountry]);
    if (country.isEmpty())
        country = region;
    facts.phone = internationalPhone(row[ColPhone], country);
    return samePlaceKey(facts);
}

void takeMissing(QString &value, const QString &other)
{
    if (value.isEmpty())
        value = other;
}

LeadRow joined(const LeadRow &osm, const LeadRow &overture)
{
    LeadRow row = osm;
    // Where each directory is the better source of a value, it comes first.
    for (const int column : { ColPhone, ColWebsite, ColFacebook, ColInstagram, ColLinkedIn, ColX,
             ColYouTube, ColTikTok }) {
        if (!overture[size_t(column)].isEmpty())
            row[size_t(column)] = overture[size_t(column)];
    }
    for (const int column : { ColFullAddress, ColAddress, ColCity, ColState, ColZipCode,
             ColCountry, ColOpeningHours, ColBusinessName, ColReviews, ColCheckins,
             ColDetailsLink })
        takeMissing(row[size_t(column)], overture[size_t(column)]);
    // Values that belong together come from one directory.
    if (row[ColLatitude].isEmpty() || row[ColLongitude].isEmpty()) {
        row[ColLatitude] = overture[ColLatitude];
        row[ColLongitude] = overture[ColLongitude];
        row[ColMapLink] = overture[ColMapLink];
    }
    if (row[ColEmail].isEmpty()) {
        row[ColEmail] = overture[ColEmail];
        row[ColEmailSource] = overture[ColEmailSource];
    }
    row[PlaceIdValue] = joinPlaceIds(osm[PlaceIdValue], overture[PlaceIdValue]);
    return row;
}

} // namespace

MergedPlaces mergeOpenPlaces(std::vector<LeadRow> openStreetMap, std::vector<LeadRow> overture,
    const QString &delimiter, const QString &region)
{
    for (LeadRow &row : openStreetMap)
        fillDirectoryEmailSources(row, delimiter);
    for (LeadRow &row : overture)
        fillDirectoryEmailSources(row, delimiter);

    // OpenStreetMap's places by latitude: a place is compared only with those within 100 m of
    // it north and south.
    std::vector<SamePlaceKey> keys;
    keys.reserve(openStreetMap.size());
    std::vector<size_t> byLatitude;
    for (size_t i = 0; i < openStreetMap.size(); ++i) {
        keys.push_back(keyOf(openStreetMap[i], region));
        if (keys.back().hasPosition)
            byLatitude.push_back(i);
    }
    std::sort(byLatitude.begin(), byLatitude.end(),
        [&keys](size_t a, size_t b) { return keys[a].latitude < keys[b].latitude; });
    // A little more than 100 m of latitude, in degrees.
    constexpr double band = kSamePlaceMetres / 111000.0;

    // Every pair that is one business, nearest first: each place joins the nearest of its
    // matches that no nearer pair took.
    struct Pair
    {
        double metres;
        size_t osm;
        size_t overture;
    };
    std::vector<Pair> pairs;
    for (size_t j = 0; j < overture.size(); ++j) {
        const SamePlaceKey key = keyOf(overture[j], region);
        if (!key.hasPosition)
            continue;
        auto it = std::lower_bound(byLatitude.begin(), byLatitude.end(), key.latitude - band,
            [&keys](size_t i, double lat) { return keys[i].latitude < lat; });
        for (; it != byLatitude.end() && keys[*it].latitude <= key.latitude + band; ++it) {
            if (isSamePlace(keys[*it], key))
                pairs.push_back({ greatCircleMetres(keys[*it].latitude, keys[*it].longitude,
                                      key.latitude, key.longitude),
                    *it, j });
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(),
        [](const Pair &a, const Pair &b) { return a.metres < b.metres; });
    std::vector<int> partner(openStreetMap.size(), -1);
    std::vector<bool> taken(overture.size(), false);
    for (const Pair &pair : pairs) {
        if (partner[pair.osm] >= 0 || taken[pair.overture])
            continue;
        partner[pair.osm] = int(pair.overture);
        taken[pair.overture] = true;
    }

    MergedPlaces merged;
    merged.rows.reserve(openStreetMap.size() + overture.size());
    for (size_t i = 0; i < openStreetMap.size(); ++i) {
        if (partner[i] < 0) {
            merged.rows.push_back(std::move(openStreetMap[i]));
        } else {
            merged.rows.push_back(joined(openStreetMap[i], overture[size_t(partner[i])]));
            ++merged.foundInBoth;
        }
    }
    for (size_t j = 0; j < overture.size(); ++j) {
        if (!taken[j])
            merged.rows.push_back(std::move(overture[j]));
    }
    return merged;
}
