#pragma once

#include <QString>
#include <QStringList>

// A row that two directories both list keeps both their place ids in its one id, joined by "|"
// (no directory's ids hold one): "node/123|08f2a...". The register, Skip known and the journal
// know the place by either.
constexpr char16_t kPlaceIdJoiner = u'|';
QString joinPlaceIds(const QString &first, const QString &second);

// The ids a row's id stands for: its parts when joined, else the id itself.
QStringList placeIdParts(const QString &id);
