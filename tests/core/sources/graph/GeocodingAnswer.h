/*
 * Builds the JSON text of a geocoding answer from a few values per result, so that parser tests
 * can vary the results without long literals. One block per result is appended in list order, then
 * the status; two local lambdas write the nested coordinate objects. Values are inserted without
 * JSON escaping, so they must not hold quotes or backslashes.
 */
#pragma once

#include <QList>
#include <QString>

// Geocoding answers in the service's published layout: 3-space indents, members written
// "name" : value, the address components (a country's, when given), a geometry of bounds
// (optional), location, location_type and viewport.
struct GeocodingResult
{
    QString name;
    // Coordinates are strings so that their digits reach the text unchanged. They need a decimal
    // point, because box() appends a digit: 48.85 becomes 48.851, but 48 would become 481.
    QString lat;
    QString lng;
    // When false, the bounds block is left out and location becomes the first pair of the
    // geometry.
    bool bounds = true;
    QString countryCode {}; // empty: the result names no country
};

// The status is written as given and not checked against the list; an empty list gives an empty
// results array.
inline QString geocodingAnswer(const QList<GeocodingResult> &results, const QString &status)
{
    const auto corner
        = [](const QString &indent, const QString &name, const QString &lat, const QString &lng) {
              return indent + u"\""_qs + name + u"\" : {\n"_qs + indent + u"   \"lat\" : "_qs + lat
                  + u",\n"_qs + indent + u"   \"lng\" : "_qs + lng + u"\n"_qs + indent + u"}"_qs;
          };
    // The appended digits are labels, not a real area: 48.85 gives 48.851 for northeast and 48.852
    // for southwest. A test can thus tell a corner from the location, but not bounds from
    // viewport, which get the same values.
    const auto box = [&](const QString &indent, const QString &name, const GeocodingResult &r) {
        const QString inner = indent + u"   "_qs;
        return indent + u"\""_qs + name + u"\" : {\n"_qs
            + corner(inner, u"northeast"_qs, r.lat + u"1"_qs, r.lng + u"1"_qs) + u",\n"_qs
            + corner(inner, u"southwest"_qs, r.lat + u"2"_qs, r.lng + u"2"_qs) + u"\n"_qs + indent
            + u"}"_qs;
    };
    QString text = u"{\n   \"results\" : [\n"_qs;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const GeocodingResult &r = results.at(i);
        const QString g = u"            "_qs;
        text += u"      {\n         \"address_components\" : [\n"_qs;
        text += u"            {\n               \"long_name\" : \""_qs + r.name
            + u"\",\n               \"short_name\" : \""_qs + r.name
            + u"\",\n               \"types\" : [ \"locality\", \"political\" ]\n            }"_qs;
        // The separating comma belongs to this block, so a result without a country still has a
        // valid array of one component.
        if (!r.countryCode.isEmpty()) {
            text += u",\n            {\n               \"long_name\" : \"Country "_qs
                + r.countryCode + u"\",\n               \"short_name\" : \""_qs + r.countryCode
                + u"\",\n               \"types\" : [ \"country\", \"political\" ]\n            }"_qs;
        }
        text += u"\n         ],\n         \"formatted_address\" : \""_qs + r.name
            + u"\",\n         \"geometry\" : {\n"_qs;
        if (r.bounds)
            text += box(g, u"bounds"_qs, r) + u",\n"_qs;
        text += corner(g, u"location"_qs, r.lat, r.lng) + u",\n"_qs;
        text += g + u"\"location_type\" : \"APPROXIMATE\",\n"_qs;
        text += box(g, u"viewport"_qs, r) + u"\n"_qs;
        // JSON allows no comma behind the last element, so just the results before it get one. The
        // index makes the ids P0, P1 and so on.
        text += u"         },\n         \"place_id\" : \"P"_qs + QString::number(i)
            + u"\"\n      }"_qs + (i + 1 < results.size() ? u",\n"_qs : u"\n"_qs);
    }
    text += u"   ],\n   \"status\" : \""_qs + status + u"\"\n}\n"_qs;
    return text;
}
