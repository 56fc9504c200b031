// Start and Stop of a search run, and the progress of the HTTP client.
#include "FMain.h"

#include "search/SearchSession.h"

void TfrmMain::btnStartClick() { }

void TfrmMain::btnStopClick()
{
    m_session->stop();
}
