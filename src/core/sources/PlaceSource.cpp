/*
 * Translates between the settings' text for a place directory, its PlaceSourceKind and the object
 * that searches it. chosenPlaceSource settles the kind, makePlaceSource builds a source that the
 * caller owns, and placeSourceSetting gives the text that placeSourceKind turns back into the same
 * kind.
 */
#include "PlaceSource.h"

#include "settings/ServicesConfig.h"
#include "sources/graph/GraphPlaceSource.h"
#include "sources/osm/OsmPlaceSource.h"

PlaceSource::~PlaceSource() = default;

std::unique_ptr<PlaceSource> makePlaceSource(PlaceSourceKind kind)
{
    if (kind == PlaceSourceKind::OpenStreetMap)
        return std::make_unique<OsmPlaceSource>();
    return std::make_unique<GraphPlaceSource>();
}

PlaceSourceKind placeSourceKind(const QString &setting)
{
    return setting == QLatin1String("openstreetmap") ? PlaceSourceKind::OpenStreetMap
                                                     : PlaceSourceKind::Graph;
}

PlaceSourceKind chosenPlaceSource(
    const QString &setting, const ServicesConfig &services, bool tokenGiven)
{
    // The settings keep one of the two values, or none when the file makes no choice.
    if (!setting.isEmpty())
        return placeSourceKind(setting);
    // Any one of the three is enough: an app id alone gives Graph, and with all of them lacking
    // OpenStreetMap is taken.
    const bool signInCanWork
        = tokenGiven || !services.tokenPage.isEmpty() || !services.appId.isEmpty();
    return signInCanWork ? PlaceSourceKind::Graph : PlaceSourceKind::OpenStreetMap;
}

QString placeSourceSetting(PlaceSourceKind kind)
{
    return kind == PlaceSourceKind::OpenStreetMap ? QStringLiteral("openstreetmap")
                                                  : QStringLiteral("graph");
}
