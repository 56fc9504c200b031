#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One search of a list: category, location and radius as typed (the radius is read as Start
// reads its input).
struct SearchRequest
{
    QString category;
    QString location;
    QString radius;

    bool operator==(const SearchRequest &) const = default;
};

// A radius in meters as a script or a list file means it: digits only, no sign, unit, separator
// or exponent, small enough for the search to take. The window's Radius input keeps its own
// lenient rule.
bool isPlainRadius(const QString &value);

// The lines of a multi-line box: blanks around each value and blank lines dropped.
QStringList listLines(const QString &text);

// Every category for the first location, then every category for the next one, and so on. An
// empty list counts as one empty value.
QList<SearchRequest> crossSearches(
    const QStringList &categories, const QStringList &locations, const QString &radius);

// A list file: one search a line, CATEGORY<TAB>LOCATION<TAB>RADIUS (the radius may be left out,
// then defaultRadius holds; given, it follows isPlainRadius); blanks around each value are dropped,
// lines that are blank or whose first character other than a blank is "#" are passed over. Read
// whole: false with an error naming the first bad line, and then no search at all.
bool readSearchList(const QString &text, const QString &defaultRadius,
    QList<SearchRequest> &searches, QString &error);
