#include "GraphPlaceSource.h"

#include "settings/ServicesConfig.h"
#include "sources/PlaceSourceContext.h"
#include "sources/graph/Geocoder.h"
#include "sources/graph/PlaceSearch.h"

SearchEnd GraphPlaceSource::search(
    PlaceSourceContext &context, const QString &Category, const QString &Location, int Radius)
{
    // An empty key list at the start of a run is only worth a word when no key was ever
    // configured; keys refused for quota end the run as completed.
    const bool noKeyConfigured
        = context.GeoCodeList.isEmpty() && context.services().geocodingKeys.isEmpty();
    if (!m_rememberLocations) {
        GeocodeAndSearch(context, Location, Category, Radius);
    } else {
        auto centre = m_centres.constFind(Location);
        if (centre == m_centres.cend()) {
            Centre found;
            if (GeocodeLocation(context, Location, found.lat, found.lng, &found.country))
                centre = m_centres.insert(Location, found);
        }
        if (centre != m_centres.cend()) {
            context.setRunRegion(centre->country);
            MakeSearch(context, Category, Location, centre->lat, centre->lng, Radius);
        }
    }
    return noKeyConfigured ? QStringLiteral("No geocoding key is configured: add one "
                                            "to services.ini.")
                           : QString();
}
