#pragma once

#include "HttpMessage.h"

// The place search of the OpenStreetMap geocoder in its published jsonv2 layout: a compact JSON
// array of results whose lat, lon and boundingbox ([south, north, west, east]) are strings, the
// members in the order the geocoder writes them. The text in q decides the answer:
//   a text holding "nowhere" -> [] (nothing found)
//   an empty text            -> 400 with the geocoder's error object
//   anything else            -> one result, placed by the text and the seed (New York is the
//                               city's published figures)
// format=json names the category member "class", as that older layout does.
HttpResponse nominatimAnswer(const HttpRequest &request, quint64 seed);
