#pragma once

#include <QtGlobal>

// The directories a search can run on; stored in the settings as "graph" / "openstreetmap" /
// "overture" / "open". A row keeps the one it came from in a byte.
// "open" is both open directories searched as one; its rows show both their attributions.
enum class PlaceSourceKind : quint8 { Graph, OpenStreetMap, Overture, Open };
