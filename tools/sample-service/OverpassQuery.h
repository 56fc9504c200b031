#pragma once

#include <QList>
#include <QMap>
#include <QString>

// The part of Overpass QL the sample service reads: [out:json] and its settings; statements
// "nwr", "node", "way" or "relation", each with an input set (".name"), tag filters (["key"],
// ["key"="value"], ["key"!="value"], ["key"~"regex"], ["key"!~"regex"], [~"key"~"regex"], each
// regex with an optional ",i") and an area ((around:RADIUS,LAT,LON) or (south,west,north,east)),
// and an output set ("->.name"); unions of such statements in parentheses; and "out".
struct OverpassArea
{
    bool around = false; // else a bounding box
    double radius = 0; // metres
    double lat = 0;
    double lon = 0;
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    bool contains(double lat, double lon) const;
};

struct OverpassFilter
{
    enum class Kind { HasKey, Equals, NotEquals, Matches, NotMatches };
    Kind kind = Kind::HasKey;
    QString key; // a regular expression when keyIsRegex
    bool keyIsRegex = false;
    QString value; // a regular expression for Matches and NotMatches
    bool caseInsensitive = false;
};

struct OverpassStatement
{
    QString type; // nwr, node, way or relation
    QString inputSet; // empty: the whole database, narrowed by the area
    bool hasArea = false;
    OverpassArea area;
    QString areaText; // as written: "around:R,LAT,LON" or "bbox:S,W,N,E"
    // Further areas of the same statement: the server intersects them with the first.
    QList<OverpassArea> moreAreas;
    QList<OverpassFilter> filters;
};

// A statement or a union of statements, writing its result into a set.
struct OverpassStep
{
    QList<OverpassStatement> statements; // one, or the members of a union
    QString outputSet = QStringLiteral("_");
    bool out = false; // an "out" statement: prints the default set
};

struct OverpassQuery
{
    QList<OverpassStep> steps;
    OverpassArea area; // the first area named: where the service's places stand
    QString areaText; // that area as written, for the seed of the answer
    // What the query looks for, as plain text: the first regular expression's (or compared
    // value's) text with its first alternatives, optional parts and one character of each class.
    QString category;
    QString categoryPattern; // that regular expression itself (empty for a compared value)
    bool categoryCaseInsensitive = false;
};

// False with an error in the query service's words for a query it cannot read or run.
bool readOverpassQuery(const QString &query, OverpassQuery &out, QString &error);

// True when a POSIX extended regular expression (case folded when asked) matches somewhere in
// the text; false with valid false when it cannot be compiled.
bool posixSearch(
    const QString &regex, bool caseInsensitive, const QString &text, bool *valid = nullptr);

// The elements of a query's result: those of the given candidates (their type and tags, in order)
// that the query's last "out" prints. Indices into candidates.
struct OverpassCandidate
{
    QString type;
    double lat = 0;
    double lon = 0;
    QMap<QString, QString> tags;
};
QList<int> runOverpassQuery(const OverpassQuery &query, const QList<OverpassCandidate> &candidates);
