#pragma once

#include "HttpMessage.h"

class PlaceCatalog;
struct OverpassQuery;

// The query service's answer in its published JSON layout: version, generator, osm3s, then the
// elements (nodes with lat/lon, ways and relations with a center, coordinates at seven places),
// and a remark after them when one is given. As many elements as the catalogue's size, the same
// ones for the same seed, category and area; tagged as mappers tag shops and offices: some
// without a name, some with an e-mail address, some with only a web site (on the catalogue's own
// sites, whose contact pages carry addresses), addresses in every partial form. The places stand
// in the query's first area; further area filters only narrow what is found. When the query finds
// more than limit places (limit > 0), the answer holds the first limit of them and a time-out
// remark in place of the given one, as a server writes when it ends a query at its [timeout:].
HttpResponse overpassAnswer(const OverpassQuery &query, const PlaceCatalog &catalog, quint64 seed,
    const QString &remark, int limit = 0);

// The query service's HTML error page with its message.
HttpResponse overpassError(int status, const QString &message);
