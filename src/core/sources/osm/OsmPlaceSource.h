#pragma once

#include "sources/PlaceSource.h"
#include "sources/osm/OsmGeocodingCache.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QStringList>
#include <functional>

// The OpenStreetMap directory: Nominatim turns the location into a centre and a bounding box,
// one Overpass query finds the named places of the category there.
//
// The public servers ask for at most one geocoding request a second and for answers to be kept:
// both hold for every program on the machine (see OsmGeocodingCache). Each service may be given
// several servers, tried in order when one is down, failing or busy to the end.
class OsmPlaceSource final : public PlaceSource
{
public:
    SearchEnd search(PlaceSourceContext &context, const QString &Category, const QString &Location,
        int Radius) override;
    void beginList() override
    {
        m_geocoded.clear();
        m_rememberLocations = true;
    }

    // The length of a second in the pauses of this directory (the busy waits and the geocoding
    // interval), in ms; 0 restores 1000. For tests.
    void setSecondOverride(int ms) { m_secondMs = ms > 0 ? ms : 1000; }
    // A tile is split into quadrants only while its longer side is at least twice this. For
    // tests; 0 restores the default.
    void setSmallestTileMetres(double metres)
    {
        m_smallestTileMetres = metres > 0 ? metres : kSmallestTileMetres;
    }

    static constexpr double kSmallestTileMetres = 1000;

    // The area of a location: from the memory of this search list, else from the kept answers,
    // else from the geocoder. Empty closing text and not failed: area holds the place. Every
    // directory that geocodes as this one does asks here, under the same pace and cache.
    SearchEnd geocode(
        PlaceSourceContext &context, const QString &Location, NominatimPlace &area, bool &found);
    // A search's start, shared by the directories that geocode here: the cache file looked at
    // afresh, the location geocoded, the run's region and first page shown. True when the search
    // goes on in area; else end is how it ends (failed, stopped, or the location not found).
    bool startSearch(PlaceSourceContext &context, const QString &Location, NominatimPlace &area,
        SearchEnd &end);
    // Makes the next geocode() look at the shared cache file afresh, as a search does.
    void beginSearch()
    {
        m_cache = OsmGeocodingCache();
        m_cacheHeld.invalidate();
    }

    // How long another program may hold the geocoding cache before a run gives up on it and
    // paces its requests by itself, and how often it looks at the file meanwhile, in ms.
    static constexpr int kCacheHeldWaitMs = 5000;
    static constexpr int kCacheRetryMs = 50;
    // Replaces kCacheHeldWaitMs; 0 restores it. For tests.
    void setCacheHeldWaitOverride(int ms) { m_cacheHeldWaitMs = ms > 0 ? ms : kCacheHeldWaitMs; }

private:
    struct Service;
    // Kept: another program kept the geocoding answer while this one waited for its turn.
    // Busy: still busy after the retries (on every server, from fetchFromServers).
    enum class Fetched { Answer, Kept, Stopped, Failed, FailedTryNext, Busy };

    // The servers of a service in turn, each with its busy retries; on failure, cause is the
    // last server's failure as the closing text says it.
    // request: the location text of a geocoding request, the query of a search.
    Fetched fetchFromServers(PlaceSourceContext &context, const Service &service,
        const QString &request, QString &answer, QString &cause);
    // One server: a download that waits and retries while the service answers 429 or 504.
    Fetched fetch(PlaceSourceContext &context, const Service &service, const QString &url,
        const QString &request, QString &answer, QString &cause);
    // Waits ms, ending at once on Stop; false when stopped.
    bool wait(PlaceSourceContext &context, qint64 ms);
    // Waits for the geocoding turn that every program shares; false when stopped.
    bool waitForGeocodingTurn(PlaceSourceContext &context);
    // One use of the geocoding cache, asked again, events flowing, while another program holds
    // the file; once it has held it for the wait, the rest of the run does without the file.
    // False when stopped meanwhile.
    bool useCache(PlaceSourceContext &context, const std::function<void()> &use);


    int m_secondMs = 1000;
    int m_cacheHeldWaitMs = kCacheHeldWaitMs;
    OsmGeocodingCache m_cache; // made anew for every run
    QElapsedTimer m_cacheHeld; // since the file was first found held, while it still is
    double m_smallestTileMetres = kSmallestTileMetres;
    // Every location of a list is geocoded once, whatever the searches that name it.
    struct Geocoded
    {
        bool found = false;
        NominatimPlace area;
    };
    QHash<QString, Geocoded> m_geocoded;
    bool m_rememberLocations = false;
    // What fetch found kept when it returned Kept.
    OsmGeocodingCache::Kept m_keptMeanwhile = OsmGeocodingCache::Kept::None;
    NominatimPlace m_keptPlace;
};

// The User-Agent sent to the OpenStreetMap services.
QByteArray osmUserAgent(const QString &contact);

// The servers of a configured address list: comma-separated, blanks around them ignored.
QStringList osmServers(const QString &configured);

// Retry-After as seconds to wait: a number of seconds or an HTTP date (IMF-fixdate), as seen at
// now; -1 when absent or unreadable. A wait of 0 or a date already past is 1 s at least.
qint64 retryAfterSeconds(const QByteArray &value, const QDateTime &now);

// Forgets the kept geocoding answers and the time of the last geocoding request. For tests.
void clearOsmGeocodingMemory();
