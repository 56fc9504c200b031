#pragma once

#include "HttpMessage.h"

class PlaceCatalog;

// One page of the place search, in the Graph API's compact JSON with its escapes ("\/" in
// addresses, "\u00e9" for every letter beyond ASCII), rating_count last in every place object.
// The last page has no "after" cursor and no "next" address. A missing or wrong token, a bad
// centre or cursor, or a repeated "after" is an error object with status 400, as the API answers.
HttpResponse graphAnswer(
    const HttpRequest &request, const PlaceCatalog &catalog, const QString &token);

// A text as the Graph API writes a JSON string, quotes included.
QByteArray graphString(const QString &text);
