#pragma once

#include <QString>
#include <QStringList>

// The row layout of a lead: column 0 is the category (the row caption), column k >= 1 shows
// value k; the place id is the last value and has no column.
// The columns after "Details Link" were added after the first eighteen, so that exports and
// settings that name columns by caption keep their meaning.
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
    // The place's profiles on social networks, in the order of SocialNetwork.
    ColFacebook,
    ColInstagram,
    ColLinkedIn,
    ColX,
    ColYouTube,
    ColTikTok,
    // What the contacts give on a closer look: the address to write to first, the addresses
    // whose domains take no mail, the phone in E.164.
    ColBestEmail,
    ColUndeliverable,
    ColInternationalPhone,
    // What a sales tool and the law ask for: the directory's opening hours as written, the page
    // each listed address was found on (in the order and with the delimiter of Email), and the
    // local date (YYYY-MM-DD) any run first listed the place.
    ColOpeningHours,
    ColEmailSource,
    ColFirstFound,
    ColumnCount, // 30 shown columns
    PlaceIdValue = ColumnCount, // index of the hidden place id in a row's values
    RowValueCount // 31 texts per row
};

constexpr int kColumnWidth = 100;

// The captions, which are also the export column identifiers; never changed at run time.
const QStringList &resultColumnCaptions();
