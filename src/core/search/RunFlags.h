#pragma once

#include "net/StopFlag.h"

// The run flags of a search. GettingData and RunInProgress belong to the GUI thread; ShouldStop
// is the one flag a downloader shares.
struct RunFlags
{
    bool GettingData = false; // a search run is in progress
    StopFlag ShouldStop; // the run has been asked to stop
    // The run's handler has not returned yet. Stop clears GettingData at once, while a stopped
    // run may still be returning from a download; a new run waits until this is cleared.
    bool RunInProgress = false;
};
