#pragma once

// The run flags of a search: plain fields, read and written on the one GUI thread.
struct RunFlags
{
    bool GettingData = false; // a search run is in progress
    bool ShouldStop = false;  // the run has been asked to stop
};
