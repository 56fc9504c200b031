#pragma once

#include "mail/EmailHarvester.h"
#include "places/PackedLead.h"
#include "net/StopFlag.h"

#include <QString>
#include <QStringList>
#include <functional>

struct Settings;
struct ServicesConfig;
class PageDownloader;

// What a place directory needs of the search that runs it: the run's state, the one HTTP client,
// the configuration, and the search's own steps for every place found (claiming its id, listing
// its row, harvesting its website). The search session provides it; the directories never see
// the session itself.
class PlaceSourceContext
{
public:
    // Whether the run has been asked to stop; every step reads it before and after it waits.
    virtual const StopFlag &shouldStop() const = 0;
    // The geocoding keys still usable in this run of the program.
    QStringList GeoCodeList;
    QString FBToken;

    virtual PageDownloader &IdHTTP1() = 0;
    virtual Settings &settings() = 0;
    virtual const ServicesConfig &services() const = 0;

    // Status bar panel texts: 0 messages, 1 page, 2 count.
    virtual void setStatusText(int panel, const QString &text) = 0;
    // Takes in a place id found by a directory: false when the place is to be passed over
    // (already taken in since the program started, or on its way to the list), else true. The id
    // is registered once the place's row is listed; a place the run drops unlisted is let go.
    virtual bool claimPlace(const QString &id) = 0;
    // Lists a found place as a new row and shows the new count.
    virtual void listRow(const LeadRow &row) = 0;
    // Fills a claimed place's row from what its web site gave; false when the place is not to
    // be listed after all.
    using PlaceFinish = std::function<bool(LeadRow &row, const SiteHarvest &harvest)>;
    // A claimed place on its way to the list: its web site (empty: nothing to read) is read,
    // finish fills the row, and the row is listed unless the run was stopped meanwhile. With one
    // site at a time all of it happens inside the call; with several, later, but always in the
    // order the places were handed over.
    virtual void harvestThenList(LeadRow row, const QString &website, PlaceFinish finish) = 0;
    // How many places the directory's answer holds, once it knows (the run's progress is told
    // against it); a directory that pages through an answer of unknown length never says.
    virtual void placesExpected(int count) { Q_UNUSED(count) }
    // A place of the answer that the directory passed over before claiming it (no usable row).
    virtual void placePassedOver() { }
    // The country the directory geocoded the searched location in (an ISO 3166 code, any case;
    // empty: none known), told before the first place of the search. A place whose own country
    // is missing or unreadable has its phone read as a number of that country.
    virtual void setRunRegion(const QString &isoCode) { Q_UNUSED(isoCode) }

protected:
    PlaceSourceContext() = default;
    ~PlaceSourceContext() = default;
    PlaceSourceContext(const PlaceSourceContext &) = delete;
    PlaceSourceContext &operator=(const PlaceSourceContext &) = delete;
};

// Waits ms with events flowing, ending at once on Stop; false when stopped. The directories
// wait so before asking a busy service again.
bool waitUnlessStopped(PlaceSourceContext &context, qint64 ms);

// The waits before the retries of a busy service, in seconds, when it names none.
inline constexpr int kBusyWaits[] = { 10, 30, 60 };
enum class BusyWait { Waited, TriesUsedUp, Stopped };
// After a busy answer to try retry (from 0): waits as the answer's Retry-After says, else the
// next of kBusyWaits (secondMs to a second), and shows the wait in the first panel. TriesUsedUp,
// with cause set, when no wait is left.
BusyWait waitForBusyService(PlaceSourceContext &context, int retry, const QByteArray &retryAfter,
    qint64 secondMs, QString &cause);
