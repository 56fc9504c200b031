#pragma once

#include "sources/PlaceSource.h"

// The Graph directory: geocoding with the configured keys, then the paged place search with the
// access token.
class GraphPlaceSource final : public PlaceSource
{
public:
    SearchEnd search(PlaceSourceContext &context, const QString &Category, const QString &Location,
        int Radius) override;
};
