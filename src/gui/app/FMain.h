#pragma once

#include "MessageBoxPrompter.h"
#include "net/BrowserIntegration.h"
#include "places/ExportFormat.h"
#include "search/SearchList.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"

#include <QMainWindow>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QProgressBar;
class QTableView;
class QTimer;
class ExportJob;
class LeadJournal;
class PasswordProtector;
class QuorvexCore;
class ResultFilterModel;
class ResultModel;
class ScriptRenderer;
class SearchSession;
class StatusPanelBar;
class TfrmSearchList;

// The main window: owns the search inputs, the result list, the status bar and the core that
// holds everything a run needs for the whole life of the program (settings, services, result
// model, search session, journal).
class TfrmMain final : public QMainWindow
{
    Q_OBJECT

    // First of all: the members below are bound to what the core assembled.
    MessageBoxPrompter m_prompter;
    QuorvexCore *m_core;
    ScriptRenderer *m_renderer = nullptr;

public:
    explicit TfrmMain(QWidget *parent = nullptr); // FormCreate
    ~TfrmMain() override; // FormDestroy

    static const QString AppName;
    static const QString AppVersion;

    // Start-up steps that run after the window is shown, replaceable by tests. The update check
    // may close the window; signIn returns false when the user cancelled.
    std::function<void()> silentUpdateCheck;
    std::function<bool()> signIn;
    // After the sign-in: the offer to list the last session's rows again.
    std::function<void()> restoreSession;
    // Opens an address in the web browser; tests replace it to see the address instead.
    std::function<bool(const QString &)> openURL = OpenURLInDefaultBrowser;
    // Shows the search-list dialog modally and returns its result; tests replace it to fill and
    // answer the dialog.
    std::function<int(TfrmSearchList &)> execSearchList;
    // Asks where to export; empty when the user cancelled. Tests replace the save dialog.
    std::function<QString()> askExportFileName;

    // State of the window (names as the rest of the program knows them). The folder, the
    // settings and the services are the core's.
    QString &AppDataFolder;
    QString UpdateFolderURL;
    QString TutorialURL;
    QString AffiliatesURL;
    QString ProtectIPURL;
    // The folder that holds the outside updater; empty means the executable's own folder.
    QString UpdaterFolder;
    int SortedColumn1 = 0;
    bool Descending1 = false;

    Settings &settings;
    ServicesConfig &services;
    ResultModel *results() const { return m_results; }
    // The rows the filter bar lets through: the model of lvwResults.
    ResultFilterModel *shownResults() const { return m_filter; }
    SearchSession *session() const { return m_session; }
    LeadJournal *journal() const { return m_journal; }
    MessageBoxPrompter &prompter() { return m_prompter; }
    QString settingsFileName() const;
    PasswordProtector &passwordProtector() { return *m_protector; }

    // Controls.
    QLineEdit *edtCategory = nullptr;
    QLineEdit *edtLocation = nullptr;
    QLineEdit *edtRadius = nullptr;
    QPushButton *btnStart = nullptr;
    QPushButton *btnSearchList = nullptr; // "Search List...": many searches in one run
    QPushButton *btnStop = nullptr;
    QPushButton *btnExportAll = nullptr;
    QPushButton *btnSettings = nullptr;
    QPushButton *btnUpdates = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btnMakeMoney = nullptr;
    QTableView *lvwResults = nullptr;
    QPushButton *btnRSelectAll = nullptr;
    QPushButton *btnRClearSelection = nullptr;
    QPushButton *btnRDelete = nullptr;
    QPushButton *btnRClearList = nullptr; // "Clear List": every row off the list, kept in the journal
    QPushButton *btnOpenWebsite = nullptr;
    QPushButton *btnOpenMaps = nullptr;
    QPushButton *btnOpenDetails = nullptr;
    StatusPanelBar *StatusBar1 = nullptr;
    QProgressBar *MainGauge = nullptr;
    QTimer *tmrStartup = nullptr;
    // "© OpenStreetMap contributors", shown while rows of that directory are listed.
    QLabel *lblAttribution = nullptr;
    // Overture Maps' attribution and the licences of its data, shown while its rows are listed.
    QLabel *lblOvertureAttribution = nullptr;
    // "Directory: …" beside Start: the place directory the next search uses.
    QLabel *lblDirectory = nullptr;
    // The filter bar above the list.
    QLineEdit *edtFilter = nullptr;
    QCheckBox *chkWithEmail = nullptr;
    QCheckBox *chkWithPhone = nullptr;
    QCheckBox *chkWithWebsite = nullptr;
    QCheckBox *chkWithoutWebsite = nullptr;

    // Handlers.
    void btnStartClick();
    void btnSearchListClick();
    void btnStopClick();
    void btnExportAllClick();
    void btnSettingsClick();
    void btnUpdatesClick();
    void btnHelpClick();
    void btnMakeMoneyClick();
    void lvwResultsColumnClick(int column);
    void btnRSelectAllClick();
    void btnRClearSelectionClick();
    void btnRDeleteClick();
    void btnRClearListClick();
    // The selected rows' shown columns, captions first, as tab-separated text and as a table.
    void copySelectedRows();
    // The Best Email, else the first address, of each selected row, one a line.
    void copySelectedEmails();
    void btnOpenWebsiteClick();
    void btnOpenMapsClick();
    void btnOpenDetailsClick();
    void tmrStartupTimer();
    void edtFilterChange();
    void chkFilterClick();

    // An export is being written (Export Data answers again once it ended).
    bool isExporting() const { return m_export != nullptr; }

    // Writes every row (All) or the selected ones, in the list's order, to AFileName.
    bool SaveRecords(const QString &AFileName, bool All, QString *error = nullptr);
    // The selected rows of the list (rows of the result model), in list order.
    std::vector<int> selectedResultRows() const;
    // The menus of the rows and of the column header, made afresh for each opening.
    QMenu *makeRowMenu();
    QMenu *makeHeaderMenu();
    // Every column shown, in its first order and width.
    void resetColumns();
    // The update check; may close the window to hand over to the updater. Always false.
    bool DownloadApplicationUpdates(bool Silent);
    // Asks whether to list again the rows that the previous start listed, if there are any.
    void restoreLastSession();

protected:
    void showEvent(QShowEvent *event) override; // FormShow
    void closeEvent(QCloseEvent *event) override;

private:
    void buildWindow();
    void connectHandlers();
    void FormShow();
    void openSelectedValue(int column);
    // Opens an address; when no browser takes it, shows it with a way to copy it.
    void openAddress(const QString &address);
    void showUnopenedAddress(const QString &address);
    void updateDirectoryLabel();
    void updateRunButtons();
    // The inputs of the last search started, kept for the next start of the program.
    void rememberInputs();
    // Applies change to the settings and to the settings file, leaving the file's other values.
    void keepInSettingsFile(const std::function<void(Settings &)> &change);
    // The window's own list of searches: each search's place in it, and what it said.
    void listSearchBegins(int index, int count, const QString &category, const QString &location);
    void listSearchNote(const QString &note);
    bool clientTaken() const;
    // Start's way into a run, for the inputs (no list) or a list of searches.
    void startSearches(std::optional<QList<SearchRequest>> list);
    void startDeferredRun();
    // After the first close: closes the window once nothing is left to wait for.
    void closeWhenWritten();
    ExportTarget exportFileDialog();
    // The folder the export dialog opens in: the last one used if it is still there, else the
    // documents folder, else the home folder.
    QString exportFolder() const;
    // The next export starts in the folder of this one.
    void rememberExportFolder(const QString &fileName) const;
    QList<int> exportedRows(bool All);
    // The sign-in that start-up left out for another directory, before a Start on the Graph
    // directory without a token; false when the user closed it (the Start is then cancelled).
    bool signInBeforeStart();
    void updateAttribution();
    QWidget *buildFilterBar(QWidget *parent);
    void connectFilterBar();
    void addShortcuts();
    void showCount();
    // The run's progress in the gauge and the window title.
    void runBegins();
    void runProgressed(int done, int total);
    void runEnds(bool completed);
    void showTitleCount();
    void exportFinished();
    // Size, position and the columns shown, their order and widths, kept between starts.
    void restorePlacement();
    void savePlacement() const;
    // A column's first width: the usual one, or more where its caption needs it.
    int firstColumnWidth(int column) const;

    // The core's, named as the window's handlers know them.
    PasswordProtector *m_protector;
    ResultModel *m_results;
    ResultFilterModel *m_filter = nullptr;
    ExportJob *m_export = nullptr;
    QTimer *m_titleTimer = nullptr;
    int m_runDone = 0;
    int m_runTotal = -1;
    // The list of searches being run: the one under way (from 0) and how many; count 0 when
    // the run is a single search.
    int m_listIndex = 0;
    int m_listCount = 0;
    QString m_listText; // "Search N of M: CATEGORY in LOCATION"
    QStringList m_listNotes;
    bool m_noteShown = false; // panel 0 shows a search's note that the next search keeps
    bool m_runGoing = false;
    SearchSession *m_session;
    LeadJournal *m_journal;
    bool m_shown = false;
    // Start was pressed while the client carried the update check; it runs when that is over.
    bool m_startDeferred = false;
    std::optional<QList<SearchRequest>> m_deferredList; // what a deferred Start runs, if a list
    bool m_startupRunning = false;
    int m_updateChecks = 0;
    bool m_attributionCheckQueued = false;
    bool m_signedIn = false; // the sign-in window was shown and not cancelled
    // The window was closed once: it goes when the run has wound down and the journal has
    // written what it listed; a second close goes at once.
    bool m_closeRequested = false;
    bool m_closeAccepted = false;
};
