#pragma once

#include "GeocodingAnswer.h"
#include "HttpMessage.h"
#include "PlaceCatalog.h"

// Everything the service answers, by path:
//   /maps/api/geocode/json?address=..&key=..   geocoding
//   /search?...                                the paged place search
//   /details/ID                                a place's details page
//   /site/ID/...                               a place's own web site
//   /token, /done?accesstoken=..               the sign-in token page and where it leads
//   /updates/mainappupdate.inf                 the update descriptor
//   /tutorial, /affiliates, /protect-ip        the maker's pages
class SampleRoutes final
{
public:
    SampleRoutes(
        const PlaceCatalog &catalog, GeocodingRules geocoding, QString token, QString offerVersion);

    HttpResponse handle(const HttpRequest &request) const;

private:
    HttpResponse tokenPage() const;
    HttpResponse descriptor() const;

    const PlaceCatalog &m_catalog;
    GeocodingRules m_geocoding;
    QString m_token;
    QString m_offerVersion;
};
