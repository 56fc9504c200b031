#include "PlaceIds.h"

QString joinPlaceIds(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    return first + kPlaceIdJoiner + second;
}

QStringList placeIdParts(const QString &id)
{
    if (!id.contains(kPlaceIdJoiner))
        return { id };
    return id.split(kPlaceIdJoiner, Qt::SkipEmptyParts);
}
