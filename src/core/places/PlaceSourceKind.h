#pragma once

#include <QString>
#include <QtGlobal>

// The directories a search can run on; stored in the settings as "graph" / "openstreetmap" /
// "overture" / "open". A row keeps the one it came from in a byte.
// "open" is both open directories searched as one; its rows show both their attributions.
enum class PlaceSourceKind : quint8 { Graph, OpenStreetMap, Overture, Open };

// The licences of the open directories' data ask for their source to be named wherever rows of
// it are shown.
inline bool namesOpenStreetMap(PlaceSourceKind kind)
{
    return kind == PlaceSourceKind::OpenStreetMap || kind == PlaceSourceKind::Open;
}
inline bool namesOverture(PlaceSourceKind kind)
{
    return kind == PlaceSourceKind::Overture || kind == PlaceSourceKind::Open;
}
inline QString openStreetMapAttribution()
{
    return QStringLiteral("\u00A9 OpenStreetMap contributors");
}
