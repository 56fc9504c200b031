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
    // Raised before the check starts waiting for its answer, so that clientTaken() holds back a
    // Start clicked meanwhile. It must drop again before startDeferredRun(), which returns at once
    // while the count is above zero.
    ++m_updateChecks;
    const bool result = check.DownloadApplicationUpdates(Silent);
    --m_updateChecks;
    startDeferredRun();
    return result;
}

void TfrmMain::btnUpdatesClick()
{
    DownloadApplicationUpdates(false);
}
