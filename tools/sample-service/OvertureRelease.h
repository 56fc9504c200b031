#pragma once

#include "HttpMessage.h"

// A small Overture Maps release of the service's own: a STAC catalog in the published layout
// (root catalog with its latest release, the release's catalog, the places theme, the place
// collection and its one item) and the item's place file, which answers HEAD and range requests
// as a file store does. The file (places around New York, written by DuckDB with
// tests/fixtures/parquet/make-overture-release.sh sample) is built into the service.
//   /stac/catalog.json, /stac/RELEASE/...    the catalog
//   /overture/RELEASE/places/sample.parquet  the place file
bool isOvertureRequest(const QStringList &segments);
HttpResponse overtureAnswer(const HttpRequest &request, const QStringList &segments);
