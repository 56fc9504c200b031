// The update check on request and at start-up.
#include "FMain.h"

#include "search/SearchSession.h"
#include "update/UpdateCheck.h"

bool TfrmMain::DownloadApplicationUpdates(bool Silent)
{
    UpdateCheck check(
        UpdateCheck::directFetch(session()->IdHTTP1()), prompter(), UpdateFolderURL, AppVersion);
    if (!UpdaterFolder.isEmpty())
        check.setUpdaterFolder(UpdaterFolder);
    check.setCloseMainWindow([this] { close(); });
    return check.DownloadApplicationUpdates(Silent);
}

void TfrmMain::btnUpdatesClick()
{
    DownloadApplicationUpdates(false);
}
