// Start and Stop of a search run.
#include "FMain.h"

#include "search/SearchRun.h"
#include "search/SearchSession.h"

#include <QLineEdit>

void TfrmMain::btnStartClick()
{
    // The inputs are read once; the run lives inside this handler and keeps the window
    // responsive through the downloader's local event loops.
    if (m_session->flags.GettingData || m_session->flags.RunInProgress)
        return;
    if (!signInBeforeStart())
        return;
    SearchRun run(*m_session);
    run.setRadiusInputHandler([this](const QString &text) { edtRadius->setText(text); });
    run.start(edtCategory->text(), edtLocation->text(), edtRadius->text());
}

void TfrmMain::btnStopClick()
{
    m_session->stop();
}
