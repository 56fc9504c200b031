#pragma once

#include "sources/PlaceSource.h"
#include "sources/osm/OsmPlaceSource.h"
#include "sources/overture/StacCatalog.h"

#include <QList>
#include <functional>

class OvertureFetcher;
class OvertureCache;
struct OvertureArea;
struct OverturePlace;
class QRegularExpression;

// The Overture Maps directory: the location is geocoded as the OpenStreetMap directory does
// it, the release's place files are found through the STAC catalog (or configured), and of each
// file that can hold the area only the parts that can are read, by range requests kept in a
// disk cache.
class OverturePlaceSource final : public PlaceSource
{
public:
    SearchEnd search(PlaceSourceContext &context, const QString &Category, const QString &Location,
        int Radius) override;
    void beginList() override
    {
        m_osm.beginList();
        m_files.clear();
        m_filesKnown = false;
    }

    // The length of a second in the waits (geocoding pace, busy retries), in ms; 0 restores
    // 1000. For tests.
    void setSecondOverride(int ms)
    {
        m_secondMs = ms > 0 ? ms : 1000;
        m_osm.setSecondOverride(ms);
    }

private:
    // The release's place files, from files= or the catalog; a closing text when that failed.
    SearchEnd findFiles(PlaceSourceContext &context, OvertureFetcher &fetcher);
    // The wanted places of one file (a file changed meanwhile is read again from its footer,
    // once; a file whose store fails is read from its other store); progress hears the bytes
    // read of it so far.
    SearchEnd readFile(PlaceSourceContext &context, OvertureFetcher &fetcher,
        OvertureCache &cache, const PlaceFileRef &file, const OvertureArea &area,
        const QRegularExpression &category, QList<OverturePlace> &wanted,
        const std::function<void(qint64)> &progress);

    OsmPlaceSource m_osm;
    int m_secondMs = 1000;
    // Within a search list the catalog is read once.
    QList<PlaceFileRef> m_files;
    bool m_filesKnown = false;
};
