#pragma once

#include "sources/overture/PlaceFileAccess.h"

#include <functional>

struct OvertureArea;
struct OverturePlace;

// Reads from an opened place file every place that can lie in the area, handing each to found:
// the footer from the file's tail, then of the row groups whose bbox statistics meet the area
// (and, with a page index, of their pages that do) only the columns a row needs. A file that
// cannot be decoded fails with the cause "cannot be read: …".
PlaceFileAccess::Outcome scanPlaceFile(PlaceFileAccess &file, const OvertureArea &area,
    const std::function<void(OverturePlace &&)> &found, QString &cause);
