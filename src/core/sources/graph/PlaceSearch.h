#pragma once

#include "sources/PlaceSource.h"

#include <QString>
#include <QStringList>

class PlaceSourceContext;

// The first-page address of the place search; radius 0 or less means no distance limit.
QString firstPageUrl(const QString &endpoint, const QString &Category, const QString &Latitude,
    const QString &Longitude, const QString &token, int Radius);

// The place items of one answer page, in order: each runs from {"id":" through the closing
// brace behind its rating_count; an object without rating_count ends where the next place
// object begins (or at the end of the page).
QStringList placeItems(const QString &page);

// Whether the page has a paging cursor, and its value.
bool pageCursor(const QString &page, QString &cursor);

// Pages through the place search around the centre and lists every new named place. A page
// after the first that cannot be fetched fails the search (the rows listed before stay); the
// first page's failure ends it as an empty search.
SearchEnd MakeSearch(PlaceSourceContext &session, const QString &Category, const QString &Location,
    const QString &Latitude, const QString &Longitude, int Radius);
