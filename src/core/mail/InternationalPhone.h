#pragma once

#include <QString>

// The ISO 3166 code (upper case) of a country written as a code ("de", "DE") or as its English
// name ("Germany", "United States"); empty when it names none.
QString countryRegionCode(const QString &country);

// A phone as the place wrote it ("030 1234567", "tel:+49%2030%201234567") in E.164
// ("+493012345678") when it is a valid number for region (an ISO code; empty: only a number
// written with its country code can be read); empty otherwise.
QString internationalPhone(const QString &phone, const QString &region);
