#pragma once

#include "places/PackedLead.h"

#include <QString>
#include <QStringList>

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
    virtual void runEnded(RunOutcome outcome) = 0;
    // Listed by a run before the current one (asked only when the run wanted known ids).
    virtual bool knownFromEarlierRun(const QString &placeId) const = 0;
    // The user deleted these rows: they are forgotten.
    virtual void rowsDeleted(const QStringList &placeIds) = 0;
};
