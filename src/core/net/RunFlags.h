#pragma once

// The run flags of a search: plain fields, read and written on the one GUI thread.
struct RunFlags
{
    bool GettingData = false; // a search run is in progress
    bool ShouldStop = false;  // the run has been asked to stop
    // The run's handler has not returned yet. Stop clears GettingData at once, while a stopped
    // run may still be returning from a download; a new run waits until this is cleared.
    bool RunInProgress = false;
};
