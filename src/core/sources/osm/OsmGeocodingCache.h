#pragma once

#include "sources/osm/OsmAnswers.h"

#include <QString>

// What the public geocoder asks of every program that uses it, kept for every Quorvex on the
// machine at once: the time of the last request, so that at most one goes out a second, and the
// answers by location text for 7 days. They live in a small SQLite file in the user's cache
// folder; a file that cannot be used is set aside or done without, which costs only time (the
// rule then holds inside this program alone).
//
// No call waits for the file: when another program holds it, the call does what this program's
// own memory allows and busy() tells the caller, who decides how long to keep asking.
class OsmGeocodingCache final
{
public:
    // path: the cache file; empty for $XDG_CACHE_HOME/Velmora/Quorvex/osm-geocoding.sqlite.
    explicit OsmGeocodingCache(const QString &path = QString());

    // The last call found the file held by another program and did without it.
    bool busy() const { return m_busy; }
    // From now on the file is left alone: answers and pace are this program's own.
    void setAlone() { m_alone = true; }

    enum class Kept { None, Found, NotFound };
    Kept lookup(const QString &location, NominatimPlace &place);
    // place null: the geocoder found nothing for the location.
    void keep(const QString &location, const NominatimPlace *place);

    // Takes the turn for a request when intervalMs have passed since the last one any program
    // took; otherwise false, and waitMs is how long to wait before asking again (nothing to go
    // by when busy).
    bool claimTurn(qint64 intervalMs, qint64 &waitMs);
    // A request has just ended: the interval counts from now.
    void requestEnded();

    static constexpr qint64 kKeptForMs = qint64(7) * 24 * 3600 * 1000;

    // Forgets everything: the file and this program's own memory. For tests.
    static void clear(const QString &path = QString());

private:
    QString m_path;
    bool m_alone = false;
    bool m_busy = false;
};
