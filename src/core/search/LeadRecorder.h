#pragma once

#include "places/PackedLead.h"

#include <QString>
#include <QStringList>
#include <functional>

// What a run is, as a recorder of runs keeps it.
struct RunDescription
{
    QString source; // the place directory searched
    QString category;
    QString location;
    int radius = 0;
    // The ids of places found in earlier runs are wanted during this run.
    bool skipKnown = false;
};

// How a run ended, as the journal keeps it: "completed", "stopped", "failed" (the place
// directory failed and the run could not finish).
enum class RunOutcome { Completed, Stopped, Failed };

// Keeps the runs and the rows they list beyond the life of the program. The session tells it
// what happens; it never stops or fails a run.
class LeadRecorder
{
public:
    virtual ~LeadRecorder();

    // False when nothing of this run can be kept.
    virtual bool runStarted(const RunDescription &run) = 0;
    virtual void rowListed(const LeadRow &row) = 0;
    // A row read in full that waits behind a slower place to be listed: kept at once, so that a
    // crash meanwhile does not lose it (it is then kept as if listed). heldRowListed() follows
    // when its turn comes; the row is kept once all the same.
    virtual void rowHeldBack(const LeadRow &) { }
    virtual void heldRowListed(const LeadRow &row) { rowListed(row); }
    virtual void runEnded(RunOutcome outcome) = 0;
    // The ids of places listed by earlier runs load while the run starts. Ready: they are in; the wait lets events through and ends early
    // when stopped() says so.
    virtual bool knownIdsReady() const = 0;
    virtual void waitForKnownIds(const std::function<bool()> &stopped) = 0;
    // Listed by a run before the current one (false while the ids are not in).
    virtual bool knownFromEarlierRun(const QString &placeId) const = 0;
    // The local date (YYYY-MM-DD) on which a run before the current one first listed the
    // place; empty when none did (or while the ids are not in).
    virtual QString firstFound(const QString &) const { return {}; }
    // The user deleted these rows: they are forgotten (also when no run is being recorded).
    virtual void rowsDeleted(const QStringList &placeIds) = 0;
};
