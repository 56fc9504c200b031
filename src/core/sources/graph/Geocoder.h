#pragma once

#include <QString>

class PlaceSourceContext;

// Cuts the corners of the first bounds (pairs 1 and 2) and the centre (pair 3) out of a
// geocoding answer in the service's indented layout. An output whose object is not found keeps
// the value it had. When the first result has no bounds, pair 3 is still that result's location
// (the corners then come from its viewport).
void ExtractLatLong(const QString &ASource, QString &ALatitude1, QString &ALongitude1,
    QString &ALatitude2, QString &ALongitude2, QString &ALatitude3, QString &ALongitude3);

// The geocoding request for one key.
QString geocodingRequestUrl(const QString &endpoint, const QString &Location, const QString &key);

// The short name (an ISO 3166 code) of the country component of the first result of a geocoding
// answer; empty when the answer cannot be read or its first result names no country.
QString geocodedCountryCode(const QString &answer);

// The status of a geocoding answer ("OK", "ZERO_RESULTS", "REQUEST_DENIED" ...) and its error
// message, if any; an empty status when the answer cannot be read.
QString geocodingStatus(const QString &answer, QString *errorMessage = nullptr);

// Geocodes the location with keys drawn from GeoCodeList (dropping those refused for quota):
// true with the centre found (empty when the answer holds none), its country (empty when not
// known) and the answer's status, false when no key is left or the run was stopped.
bool GeocodeLocation(PlaceSourceContext &session, const QString &Location, QString &latitude,
    QString &longitude, QString *countryCode = nullptr, QString *status = nullptr,
    QString *errorMessage = nullptr);
