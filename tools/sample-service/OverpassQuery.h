#pragma once

#include <QString>

// What the sample service reads out of an Overpass QL query: the area and the category.
struct OverpassQuery
{
    bool around = false; // else a bounding box
    double radius = 0; // metres
    double lat = 0;
    double lon = 0;
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;
    QString areaText; // the area as written, for the seed of the answer
    QString category; // the first case-insensitive regular expression, read back as plain text
};

// False with an error in the query service's words for a query that does not start with
// [out:json], has no around:RADIUS,LAT,LON or (south,west,north,east), or no tag filter with a
// quoted case-insensitive regular expression (["key"~"value",i], [~"key"~"value",i]). Text inside
// quoted strings never counts as part of the query's structure.
bool readOverpassQuery(const QString &query, OverpassQuery &out, QString &error);
