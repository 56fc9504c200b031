#include "PlaceFileScan.h"

#include "sources/overture/OvertureRows.h"

PlaceFileAccess::Outcome scanPlaceFile(PlaceFileAccess &file, const OvertureArea &area,
    const std::function<void(OverturePlace &&)> &found, QString &cause)
{
    Q_UNUSED(area)
    Q_UNUSED(found)
    QByteArray tail;
    const PlaceFileAccess::Outcome outcome = file.tail(tail, cause);
    if (outcome != PlaceFileAccess::Outcome::Ok)
        return outcome;
    cause = QStringLiteral("cannot be read: no reader yet.");
    return PlaceFileAccess::Outcome::Failed;
}
