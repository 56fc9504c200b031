#pragma once

#include "places/PackedLead.h"

#include <QString>
#include <QStringView>

// What tells whether two directories' entries are one business.
struct PlaceFacts
{
    bool hasPosition = false;
    double latitude = 0;
    double longitude = 0;
    QString phone; // E.164 ("+493012345678"); empty when not known
    QString website;
    QString name;
};

// The facts of a listed row: its position, International Phone, Website and Business Name.
PlaceFacts placeFactsOf(const LeadRow &row);

// The distance between two points on the earth (a sphere of the mean radius), in metres.
double greatCircleMetres(double lat1, double lon1, double lat2, double lon2);

// Two places are one business when they lie within kSamePlaceMetres of each other and either
// have the same E.164 phone, or web sites on the same registrable domain (not a network's, such
// as facebook.com, which thousands of businesses share), or the same name once normalized.
constexpr double kSamePlaceMetres = 100;
bool isSamePlace(const PlaceFacts &a, const PlaceFacts &b);

// The facts as the rule compares them, worked out once for a place compared with many.
struct SamePlaceKey
{
    bool hasPosition = false;
    double latitude = 0;
    double longitude = 0;
    QString phone;
    QString domain; // siteDomain of the web site
    QString name; // normalizedPlaceName
};
SamePlaceKey samePlaceKey(const PlaceFacts &facts);
bool isSamePlace(const SamePlaceKey &a, const SamePlaceKey &b);

// A name as the rule compares it: letter case folded, accents taken off, "." and "'" dropped
// (so "S.A." is "sa", "Joe's" is "joes"), other punctuation a blank, then the words that only
// name a legal form ("GmbH", "Ltd", "Inc", "LLC", "S.A.", "B.V.", ...) and "the" left out, the
// other words joined by one blank. Empty when nothing else is left.
QString normalizedPlaceName(QStringView name);
