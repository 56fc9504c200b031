#pragma once

#include <QString>
#include <QStringList>

// The row layout of a lead: column 0 is the category (the row caption), column k >= 1 shows
// value k; the place id is the last value and has no column.
enum ResultColumn : int {
    ColCategory = 0,
    ColLocation,
    ColBusinessName,
    ColReviews,
    ColCheckins,
    ColFullAddress,
    ColAddress,
    ColCity,
    ColState,
    ColZipCode,
    ColCountry,
    ColPhone,
    ColEmail,
    ColWebsite,
    ColLatitude,
    ColLongitude,
    ColMapLink,
    ColDetailsLink,
    ColumnCount,          // 18 shown columns
    PlaceIdValue = ColumnCount, // index of the hidden place id in a row's values
    RowValueCount         // 19 texts per row
};

constexpr int kColumnWidth = 100;

// The captions, which are also the export column identifiers; never changed at run time.
const QStringList &resultColumnCaptions();
