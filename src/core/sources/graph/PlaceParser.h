#pragma once

#include "sources/graph/PlaceRecord.h"

#include <QString>
#include <QStringList>

class PlaceSourceContext;

// Cuts the fields of one place object by their fixed marks (everything but the e-mail
// addresses), tidies the website and the details link and builds the map link. No network.
PlaceRecord parsePlaceFields(const QString &SourceItem);

// The e-mail addresses of a fetched details page, sorted, distinct and joined; EmailList is
// refilled with them.
QString emailsFromDetailsPage(QStringList &EmailList, QString page, const QString &delimiter);

// The whole reading of a place: the fields, then the details page and its e-mail addresses.
// A failed fetch of the details page leaves BEmail empty.
void ParseInitialProfile(
    PlaceSourceContext &session, const QString &SourceItem, PlaceRecord &place);
