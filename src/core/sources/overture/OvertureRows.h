#pragma once

#include "places/PackedLead.h"
#include "sources/osm/OsmAnswers.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// What a listed row takes from one record of Overture Maps' place files.
struct OverturePlace
{
    QString id;
    QString name; // names.primary
    QString categoryPrimary;
    QStringList categoryAlternate;
    // addresses[0]
    QString freeform;
    QString locality;
    QString region;
    QString postcode;
    QString country;
    QStringList phones;
    QStringList emails;
    QStringList websites;
    QStringList socials;
    QString operatingStatus;
    // sources: each entry's dataset and record_id
    QList<std::pair<QString, QString>> sources;
    QByteArray geometry; // WKB
    bool hasBbox = false;
    double xmin = 0;
    double xmax = 0;
    double ymin = 0;
    double ymax = 0;
};

// Where a search looks: the circle of the radius around the geocoded centre, or (radius 0) the
// geocoded area's bounding box. box bounds either, for a first look at files and row groups.
struct OvertureArea
{
    OsmTile box;
    bool circle = false;
    double lat = 0;
    double lon = 0;
    double radiusMetres = 0;

    // Whether a point lies in the area: within the circle by great-circle distance, else in the
    // box (edges included).
    bool contains(double latitude, double longitude) const;
    // Whether a box (in degrees) may hold a point of the area.
    bool meets(double xmin, double xmax, double ymin, double ymax) const;
};

OvertureArea overtureArea(const NominatimPlace &area, int Radius);

// The point of a WKB geometry (ISO or extended WKB, either byte order); false for anything but
// a point with finite coordinates.
bool wkbPoint(const QByteArray &wkb, double &lon, double &lat);

// Where a place is: the point of its geometry, else the middle of its bbox; false when neither.
bool overturePosition(const OverturePlace &place, double &lat, double &lon);

// The category as the OpenStreetMap directory matches it (letter case, blank or underscore, a
// last word's plural), as a pattern to search a text with.
QRegularExpression overtureCategoryPattern(const QString &Category);

// Whether a place is listed for a search: named, not closed for good, in the area, and of the
// category by its name, its primary category or one of its alternate ones.
bool overturePlaceWanted(
    const OverturePlace &place, const QRegularExpression &category, const OvertureArea &area);

// The row of a place; delimiter is the settings' field delimiter, which decides how several
// e-mail addresses are joined. False for a place without a name.
bool overtureRow(const QString &Category, const QString &Location, const OverturePlace &place,
    const QString &delimiter, LeadRow &row);

// The attribution the data's licences ask for wherever its rows are shown.
QString overtureAttribution();
