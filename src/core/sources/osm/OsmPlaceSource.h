#pragma once

#include "sources/PlaceSource.h"

#include <QByteArray>

// The OpenStreetMap directory: Nominatim turns the location into a centre and a bounding box,
// one Overpass query finds the named places of the category there.
//
// The public servers ask for at most one geocoding request a second and for answers to be kept:
// both hold for the whole program, whichever run or session asks.
class OsmPlaceSource final : public PlaceSource
{
public:
    QString search(PlaceSourceContext &context, const QString &Category, const QString &Location,
        int Radius) override;

    // The length of a second in the pauses of this directory (the busy waits and the geocoding
    // interval), in ms; 0 restores 1000. For tests.
    void setSecondOverride(int ms) { m_secondMs = ms > 0 ? ms : 1000; }

    // The waits before the retries of a busy service, in seconds, when it names none.
    static constexpr int kBusyWaits[] = { 10, 30, 60 };

private:
    // A download that waits and retries while the service answers 429 or 504.
    bool fetch(PlaceSourceContext &context, const QString &url, const QByteArray *formData,
        QString &answer);
    // Waits seconds (scaled), ending at once on Stop; false when stopped.
    bool wait(PlaceSourceContext &context, qint64 ms);

    int m_secondMs = 1000;
};

// The User-Agent sent to the OpenStreetMap services.
QByteArray osmUserAgent(const QString &contact);

// Forgets the kept geocoding answers and the time of the last geocoding request. For tests.
void clearOsmGeocodingMemory();
