#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Answers of the geocoding service for one address and key. The address decides the answer:
//   a text holding "nowhere"  -> ZERO_RESULTS
//   a text holding "nobounds" -> two results, the first without bounds (only a viewport)
//   anything else             -> one result with bounds, placed by the address (New York is the
//                                city's published figures)
// and the key can refuse it: an empty key or "denied" -> REQUEST_DENIED, a key in the refused
// list -> OVER_QUERY_LIMIT.
struct GeocodingRules
{
    quint64 seed = 1;
    QStringList refusedKeys;
};

QByteArray geocodingAnswer(const QString &address, const QString &key, const GeocodingRules &rules);
