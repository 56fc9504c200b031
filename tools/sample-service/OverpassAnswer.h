#pragma once

#include "HttpMessage.h"

class PlaceCatalog;
struct OverpassQuery;

// The query service's answer in its published JSON layout: version, generator, osm3s, then the
// elements (nodes with lat/lon, ways and relations with a center, coordinates at seven places),
// and a remark after them when one is given. As many elements as the catalogue's size, the same
// ones for the same seed, category and area; tagged as mappers tag shops and offices: some
// without a name, some with an e-mail address, some with only a web site (on the catalogue's own
// sites, whose contact pages carry addresses), addresses in every partial form.
HttpResponse overpassAnswer(
    const OverpassQuery &query, const PlaceCatalog &catalog, quint64 seed, const QString &remark);

// The query service's HTML error page with its message.
HttpResponse overpassError(int status, const QString &message);
