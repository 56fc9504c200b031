#pragma once

#include "sources/PlaceSource.h"
#include "sources/osm/OsmPlaceSource.h"
#include "sources/overture/OverturePlaceSource.h"

// Both open directories as one: the category and area are searched in OpenStreetMap, then in
// Overture Maps, and the places of both are listed with each business once (mergeOpenPlaces),
// after both searches are done. The search ends saying how many places there were and how many
// of them both directories list.
class OpenPlaceSource final : public PlaceSource
{
public:
    SearchEnd search(PlaceSourceContext &context, const QString &Category, const QString &Location,
        int Radius) override;
    void beginList() override
    {
        m_osm.beginList();
        m_overture.beginList();
    }

    // As the two directories' own; for tests.
    void setSecondOverride(int ms)
    {
        m_osm.setSecondOverride(ms);
        m_overture.setSecondOverride(ms);
    }

    // "Process Completed! 212 places, 57 found in both."
    static QString completionText(int places, int foundInBoth);

private:
    OsmPlaceSource m_osm;
    OverturePlaceSource m_overture;
};
