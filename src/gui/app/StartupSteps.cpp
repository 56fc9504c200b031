#include "StartupSteps.h"

#include "FMain.h"
#include "signin/FLogin.h"

void installStartupSteps(TfrmMain &window, TfrmLogin &login)
{
    window.silentUpdateCheck = [&window] { window.DownloadApplicationUpdates(true); };
    window.signIn = [&window, &login] {
        // The update check closed the window to hand over to the updater: no sign-in then.
        if (!window.isVisible())
            return false;
        return login.exec() != TfrmLogin::mrCancel;
    };
    window.restoreSession = [&window] { window.restoreLastSession(); };
}
