// Start and Stop of a search run.
#include "FMain.h"

#include "StatusPanelBar.h"
#include "journal/LeadJournal.h"
#include "net/PageDownloader.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"

#include <QCloseEvent>
#include <QLineEdit>

void TfrmMain::btnStartClick()
{
    const RunFlags &flags = m_session->flags;
    if (!flags.GettingData && !flags.RunInProgress && clientTaken()) {
        // This click may run nested inside the update check's wait for its answer; a run
        // started here would wait for the client inside that wait, which could then never end.
        // Start runs once the check is over instead.
        if (!m_startDeferred) {
            m_startDeferred = true;
            StatusBar1->setPanelText(0, QStringLiteral("Waiting for the update check to end..."));
        }
        return;
    }
    m_startDeferred = false;
    // The inputs are read once; the run lives inside this handler and keeps the window
    // responsive through the downloader's local event loops.
    if (m_session->flags.GettingData || m_session->flags.RunInProgress)
        return;
    if (!signInBeforeStart())
        return;
    SearchRun run(*m_session);
    run.setRadiusInputHandler([this](const QString &text) { edtRadius->setText(text); });
    runBegins();
    const SearchRun::Outcome outcome
        = run.start(edtCategory->text(), edtLocation->text(), edtRadius->text());
    runEnds(outcome == SearchRun::Outcome::Ran && !m_session->flags.ShouldStop);
}

void TfrmMain::btnStopClick()
{
    m_startDeferred = false;
    m_session->stop();
}

bool TfrmMain::clientTaken() const
{
    return m_session->IdHTTP1().isBusy() || m_updateChecks > 0 || m_startupRunning;
}

void TfrmMain::startDeferredRun()
{
    if (!m_startDeferred || clientTaken())
        return;
    // Queued, so that the run starts from the event loop and not inside whatever just ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_startDeferred && !clientTaken())
                btnStartClick();
        },
        Qt::QueuedConnection);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    m_startDeferred = false;
    // A run or check still waiting inside the window's handlers winds down instead of asking
    // for more pages while the program ends.
    RunFlags &flags = m_session->flags;
    if (flags.RunInProgress || m_session->IdHTTP1().isBusy()) {
        flags.ShouldStop = true;
        m_session->IdHTTP1().Disconnect();
    }
    // Rows that wait for a journal file held by another program are written before the window
    // goes; closing it again gives them up.
    if (m_journalWaitAtClose) {
        m_journal->abandonUnwritten();
    } else if (m_journal->isWaitingForFile()) {
        m_journalWaitAtClose = true;
        event->ignore();
        StatusBar1->setPanelText(
            0, QStringLiteral("Journal waiting: the file is in use by another program."));
        connect(m_journal, &LeadJournal::everythingWritten, this, &QWidget::close,
            Qt::SingleShotConnection);
        m_journal->writeNow();
        return;
    }
    QMainWindow::closeEvent(event);
}
