#pragma once

#include "places/PackedLead.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>

// The first result of a Nominatim search (jsonv2): its centre and bounding box, as the texts the
// service wrote.
struct NominatimPlace
{
    QString lat;
    QString lon;
    // boundingbox is [south, north, west, east]
    QString south;
    QString north;
    QString west;
    QString east;
    // address.country_code (lower case as the service writes it); empty when it gave none.
    QString countryCode {};
};

enum class NominatimOutcome {
    Found,
    NotFound, // an empty array
    Unreadable, // not the published layout, or coordinates that are not numbers
};

NominatimOutcome parseNominatimAnswer(const QByteArray &answer, NominatimPlace &place);

// The search address for a location text (percent-encoded UTF-8).
QString nominatimRequestUrl(const QString &endpoint, const QString &Location);

// The [timeout:] of every query, in seconds; a request waits this long and a margin more.
constexpr int kOverpassQueryTimeoutSeconds = 60;

// A part of a search's area, in degrees.
struct OsmTile
{
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    bool operator==(const OsmTile &) const = default;
};

// The whole area of a search as a tile: the bounding box, or for a radius search the box around
// the circle (every longitude when the circle holds a pole). Longitudes run on past 180 where the
// area crosses the antimeridian, so that a tile and its quadrants stay one piece; latitudes stay
// within ±90.
OsmTile osmSearchTile(const NominatimPlace &area, int Radius);
// A tile as boxes a query service takes (longitudes within ±180): one, or two where the tile
// crosses the antimeridian.
QList<OsmTile> osmQueryBoxes(const OsmTile &tile);
// The four quadrants of a tile: north-west, north-east, south-west, south-east.
std::array<OsmTile, 4> osmQuadrants(const OsmTile &tile);
// The longer side of a tile in metres.
double osmTileSpanMetres(const OsmTile &tile);

// The Overpass QL query for the category around the centre (radius > 0) or inside the bounding
// box (radius 0 or less): the named elements of the area are selected once, then that set is
// filtered by the category's pattern on the name and the kinds of shop and office. No typed text
// can change the query. With a tile, only the part of the area inside it is searched (a radius
// search keeps its circle); a tile or an area across the antimeridian is searched as the union
// of its boxes.
QString overpassQuery(
    const QString &Category, const NominatimPlace &area, int Radius, const OsmTile *tile = nullptr);

// Whether a remark says that the server cut the query short (its time or its memory ran out), so
// that the elements of the answer are only some of those asked for.
bool isCutOverpassRemark(const QString &remark);

// The category as a POSIX extended regular expression, for a case-insensitive match that folds
// ASCII letters only: every character it types means itself, except that a run of blanks matches
// a blank or an underscore, an English plural last word also matches its singular, and a letter
// outside ASCII matches both its cases. Line breaks and other control characters count as blanks;
// blanks around the words are left out.
QString overpassCategoryPattern(const QString &Category);

// A text as a quoted QL string: its quote and backslash escaped.
QString overpassQuotedString(const QString &text);

struct OsmElement
{
    QString type; // node, way or relation
    qint64 id = 0;
    bool hasPosition = false;
    double lat = 0;
    double lon = 0;
    QJsonObject tags;
};

struct OverpassAnswer
{
    QList<OsmElement> elements;
    QString remark;
};

// False when the answer is not an Overpass JSON answer.
bool parseOverpassAnswer(const QByteArray &answer, OverpassAnswer &result);

// The shortest decimal text that reads back to the same number (151 for 151.0, no exponent).
QString coordinateText(double value);

// The Full Address of a row from its Address, City, State, Zip Code and Country: those given,
// State and Zip Code as one part, joined by ", ".
QString joinedFullAddress(const LeadRow &row);

// Latitude, Longitude and the Map link (a map of OpenStreetMap at the point) of a row.
void setPosition(LeadRow &row, double latitude, double longitude);

// The row of a named element (the e-mail and profile columns as the tags give them); the place id
// is "TYPE/ID". An element without a name gives false.
bool osmRow(
    const QString &Category, const QString &Location, const OsmElement &element, LeadRow &row);
