// Start and Stop of a search run.
#include "FMain.h"

#include "FSearchList.h"
#include "StatusPanelBar.h"
#include "journal/LeadJournal.h"
#include "net/PageDownloader.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/PasswordProtector.h"
#include "settings/Settings.h"

#include <QCloseEvent>
#include <QLineEdit>

void TfrmMain::btnStartClick()
{
    startSearches(std::nullopt);
}

void TfrmMain::btnSearchListClick()
{
    TfrmSearchList dialog(m_prompter, this);
    dialog.loadFrom(settings);
    // A first list starts from the search last typed in the window.
    if (settings.memListCategories.isEmpty() && settings.memListLocations.isEmpty())
        dialog.startFrom(edtCategory->text(), edtLocation->text(), edtRadius->text());
    const int result = execSearchList ? execSearchList(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    // The lists are kept even when the run cannot start now.
    keepInSettingsFile([&dialog](Settings &kept) { dialog.saveTo(kept); });
    startSearches(crossSearches(dialog.categories(), dialog.locations(), dialog.radius()));
}

void TfrmMain::startSearches(std::optional<QList<SearchRequest>> list)
{
    const RunFlags &flags = m_session->flags;
    if (!flags.GettingData && !flags.RunInProgress && clientTaken()) {
        // This click may run nested inside the update check's wait for its answer; a run
        // started here would wait for the client inside that wait, which could then never end.
        // Start runs once the check is over instead.
        if (!m_startDeferred) {
            m_startDeferred = true;
            m_deferredList = std::move(list);
            StatusBar1->setPanelText(0, QStringLiteral("Waiting for the update check to end..."));
            updateRunButtons();
        }
        return;
    }
    m_startDeferred = false;
    m_deferredList.reset();
    updateRunButtons();
    // The inputs are read once; the run lives inside this handler and keeps the window
    // responsive through the downloader's local event loops.
    if (m_session->flags.GettingData || m_session->flags.RunInProgress)
        return;
    if (!signInBeforeStart())
        return;
    SearchRun run(*m_session);
    if (list) {
        run.setListObserver(
            [this](int index, int count, const SearchRequest &search) {
                listSearchBegins(index, count, search.category, search.location);
            },
            [this](const QString &note) { listSearchNote(note); });
        runBegins();
        const SearchRun::Outcome outcome = run.startList(*list);
        runEnds(outcome == SearchRun::Outcome::Ran && !m_session->flags.ShouldStop);
        if (m_closeRequested)
            closeWhenWritten();
        return;
    }
    run.setRadiusInputHandler([this](const QString &text) { edtRadius->setText(text); });
    // Kept before the run, so that a program that does not end well still has them.
    if (!edtCategory->text().isEmpty() && !edtLocation->text().isEmpty())
        rememberInputs();
    runBegins();
    const SearchRun::Outcome outcome
        = run.start(edtCategory->text(), edtLocation->text(), edtRadius->text());
    runEnds(outcome == SearchRun::Outcome::Ran && !m_session->flags.ShouldStop);
    // The warning was about a field: the user goes on there.
    if (outcome == SearchRun::Outcome::MissingCategory)
        edtCategory->setFocus(Qt::OtherFocusReason);
    else if (outcome == SearchRun::Outcome::MissingLocation)
        edtLocation->setFocus(Qt::OtherFocusReason);
    if (m_closeRequested)
        closeWhenWritten();
}

void TfrmMain::keepInSettingsFile(const std::function<void(Settings &)> &change)
{
    change(settings);
    // Only what change sets is written anew: the rest of the file stays as it was written,
    // whatever this run of the program changed in memory.
    Settings onDisk = settings;
    QString error;
    if (LoadSettings(onDisk, settingsFileName(), passwordProtector(), &error)) {
        change(onDisk);
        SaveSettings(onDisk, settingsFileName(), passwordProtector(), &error);
    }
}

void TfrmMain::rememberInputs()
{
    if (!settings.cRememberSearch)
        return;
    keepInSettingsFile([category = edtCategory->text(), location = edtLocation->text(),
                           radius = edtRadius->text()](Settings &kept) {
        kept.edtCategory = category;
        kept.edtLocation = location;
        kept.edtRadius = radius;
    });
}


void TfrmMain::btnStopClick()
{
    m_startDeferred = false;
    m_session->stop();
    updateRunButtons();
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
                startSearches(m_deferredList);
        },
        Qt::QueuedConnection);
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    m_startDeferred = false;
    RunFlags &flags = m_session->flags;
    if (m_closeAccepted) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Closed again: whatever still waits for the journal's file is given up.
    if (m_closeRequested) {
        if (flags.RunInProgress) {
            flags.ShouldStop = true;
            m_session->IdHTTP1().Disconnect();
        }
        m_journal->abandonUnwritten();
        QMainWindow::closeEvent(event);
        return;
    }
    // The close stops a run as Stop does: the rows of the sites read in full are listed, and
    // the run is kept as stopped. A check still waiting inside the window's handlers winds
    // down instead of asking for more pages while the program ends.
    if (flags.RunInProgress || flags.GettingData) {
        m_session->stop();
    } else if (m_session->IdHTTP1().isBusy()) {
        flags.ShouldStop = true;
        m_session->IdHTTP1().Disconnect();
    }
    if (!flags.RunInProgress && m_journal->allWritten()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window stays until the run has wound down and the journal has written its rows, which
    // a file that another program holds may delay; closing it again gives them up.
    m_closeRequested = true;
    event->ignore();
    const auto showWaiting = [this] {
        StatusBar1->setPanelText(
            0, QStringLiteral("Journal waiting: the file is in use by another program."));
    };
    connect(m_journal, &LeadJournal::waitingForFileChanged, this, [showWaiting](bool waiting) {
        if (waiting)
            showWaiting();
    });
    connect(m_journal, &LeadJournal::everythingWritten, this, &TfrmMain::closeWhenWritten);
    if (m_journal->isWaitingForFile())
        showWaiting();
    closeWhenWritten();
}

void TfrmMain::closeWhenWritten()
{
    if (!m_closeRequested || m_closeAccepted)
        return;
    // The run's handler calls again once it has returned.
    if (m_session->flags.RunInProgress)
        return;
    if (!m_journal->allWritten()) {
        m_journal->writeNow();
        return;
    }
    m_closeAccepted = true;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
