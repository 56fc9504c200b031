#include "GraphPlaceSource.h"

#include "settings/ServicesConfig.h"
#include "sources/DirectoryFailure.h"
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
    Centre centre;
    if (const auto kept = m_centres.constFind(Location);
        m_rememberLocations && kept != m_centres.cend()) {
        centre = *kept;
    } else {
        if (!GeocodeLocation(context, Location, centre.lat, centre.lng, &centre.country,
                &centre.status, &centre.errorMessage))
            return noKeyConfigured ? QStringLiteral("No geocoding key is configured: add one "
                                                    "to services.ini.")
                                   : QString();
        if (m_rememberLocations)
            m_centres.insert(Location, centre);
    }
    // A search around no centre finds nothing the user asked for: nothing more is sent.
    if (centre.lat.isEmpty() || centre.lng.isEmpty()) {
        const QString geocoder = QStringLiteral("geocoder");
        if (centre.status.isEmpty())
            return directoryFailed(geocoder, QStringLiteral("gave an answer that cannot be read."));
        if (centre.status == u"ZERO_RESULTS" || centre.status == u"OK")
            return QStringLiteral("Location not found: ") + Location;
        return directoryFailed(geocoder,
            QStringLiteral("answered ") + centre.status
                + (centre.errorMessage.isEmpty() ? QString()
                                                 : QStringLiteral(": ") + centre.errorMessage)
                + (centre.errorMessage.endsWith(u'.') ? QString() : QStringLiteral(".")));
    }
    context.setRunRegion(centre.country);
    return MakeSearch(context, Category, Location, centre.lat, centre.lng, Radius);
}
