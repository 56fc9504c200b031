#pragma once

#include <QtGlobal>

// The directories a search can run on; stored in the settings as "graph" / "openstreetmap" /
// "overture". A row keeps the one it came from in a byte.
enum class PlaceSourceKind : quint8 { Graph, OpenStreetMap, Overture };
