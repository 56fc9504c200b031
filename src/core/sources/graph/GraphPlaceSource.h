#pragma once

#include "sources/PlaceSource.h"

#include <QHash>

// The Graph directory: geocoding with the configured keys, then the paged place search with the
// access token.
class GraphPlaceSource final : public PlaceSource
{
public:
    SearchEnd search(PlaceSourceContext &context, const QString &Category, const QString &Location,
        int Radius) override;
    void beginList() override
    {
        m_centres.clear();
        m_rememberLocations = true;
    }

private:
    struct Centre
    {
        QString lat;
        QString lng;
        QString country;
        QString status; // of the geocoding answer
        QString errorMessage;
    };
    QHash<QString, Centre> m_centres;
    bool m_rememberLocations = false;
};
