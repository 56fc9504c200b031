#pragma once

#include "GeocodingAnswer.h"
#include "HttpMessage.h"
#include "PlaceCatalog.h"

#include <QHash>

// Everything the service answers, by path:
//   /maps/api/geocode/json?address=..&key=..   geocoding
//   /search?...                                the paged place search
//   /details/ID                                a place's details page
//   /site/ID/...                               a place's own web site (also the only thing
//                                              answered on 127.0.0.2 and up, each host its own
//                                              sites)
//   /token, /done?accesstoken=..               the sign-in token page and where it leads
//   /updates/mainappupdate.inf                 the update descriptor
//   /tutorial, /affiliates, /protect-ip        the maker's pages
//   /nominatim/search?q=..&format=jsonv2       the OpenStreetMap geocoder
//   /overpass/api/interpreter (POST data=..)   the OpenStreetMap query service
//   /dns-query?dns=..                          DNS over HTTPS for the sample's mail domains
//   /stac/..., /overture/...                   a small Overture Maps release (OvertureRelease)
//
// The category of a query to the query service steers its answer, so that a client's retries
// can be tried: a category holding "busy" gets 429 with Retry-After: 1 the first time that query
// comes, "gateway" gets 504 without Retry-After once, and "slow" a normal answer with a time-out
// remark. With a limit on the query service, a query finding more places than the limit is
// answered with a time-out remark and the first places only.
class SampleRoutes final
{
public:
    SampleRoutes(
        const PlaceCatalog &catalog, GeocodingRules geocoding, QString token, QString offerVersion);

    HttpResponse handle(const HttpRequest &request);
    // Every page of a web site is answered this much later.
    void setSiteDelay(int ms) { m_siteDelayMs = ms; }
    // A query finding more places than this answers with a time-out remark and only some of
    // them (0: no limit).
    void setOverpassLimit(int places) { m_overpassLimit = places; }

private:
    HttpResponse tokenPage() const;
    HttpResponse descriptor() const;
    HttpResponse overpass(const HttpRequest &request);
    HttpResponse site(const HttpRequest &request, const QStringList &segments) const;

    const PlaceCatalog &m_catalog;
    GeocodingRules m_geocoding;
    QString m_token;
    QString m_offerVersion;
    int m_siteDelayMs = 0;
    int m_overpassLimit = 0;
    QHash<QString, int> m_overpassRequests; // how often each query came, for the steering
};
