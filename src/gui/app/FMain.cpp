#include "FMain.h"

#include "ScriptRenderer.h"
#include "StatusPanelBar.h"
#include "VisualStyle.h"
#include "assembly/QuorvexCore.h"
#include "journal/LeadJournal.h"
#include "journal/SessionRestore.h"
#include "net/BrowserEmulation.h"
#include "net/PageDownloader.h"
#include "net/Registry.h"
#include "places/ResultColumns.h"
#include "places/ResultFilterModel.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "sources/PlaceSource.h"
#include "sources/overture/OvertureRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

const QString TfrmMain::AppName = QStringLiteral("Quorvex");
const QString TfrmMain::AppVersion = QStringLiteral("2.22");

TfrmMain::TfrmMain(QWidget *parent)
    : QMainWindow(parent)
    , m_prompter(this)
    , m_core(new QuorvexCore(LeadJournal::Program::Desktop, m_prompter, std::nullopt, this))
    , AppDataFolder(m_core->AppDataFolder)
    , settings(m_core->settings)
    , services(m_core->services)
    , m_protector(&m_core->passwordProtector())
    , m_results(&m_core->results())
    , m_session(&m_core->session())
    , m_journal(&m_core->journal())
{
    // The embedded browser reads its emulation mode when it is created, so it is written first.
    Registry registry(Registry::fileIn(AppDataFolder));
    writeBrowserEmulation(registry);

    UpdateFolderURL = services.updateFolder;
    TutorialURL = services.tutorial;
    AffiliatesURL = services.affiliates;
    ProtectIPURL = services.protectIp;

    setWindowTitle(AppName + QLatin1Char(' ') + AppVersion);

    // The sealed page for pages' scripts; its engine starts with the first page that needs it.
    m_renderer = new ScriptRenderer(this);
    m_session->setScriptRunner(m_renderer);
    connect(m_renderer, &ScriptRenderer::notice, this,
        [this](const QString &text) { m_session->setStatusText(0, text); });

    buildWindow();
    if (settings.cRememberSearch) {
        edtCategory->setText(settings.edtCategory);
        edtLocation->setText(settings.edtLocation);
        edtRadius->setText(settings.edtRadius);
    }
    restorePlacement();
    connectHandlers();
    // Opened on the journal's own thread while the window starts. With the journal off no file
    // is made; turned on later, it opens at the next Start.
    if (settings.cKeepJournal)
        m_journal->open();
}

TfrmMain::~TfrmMain()
{
    // A window never shown has no size of the user's to keep.
    if (m_shown)
        savePlacement();
}

QString TfrmMain::settingsFileName() const
{
    return m_core->settingsFileName();
}

void TfrmMain::buildWindow()
{
    useFormFont(*this);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Input strip.
    auto *strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("pnlInputs"));
    strip->setFixedHeight(104);
    auto *grid = new QGridLayout(strip);
    grid->setContentsMargins(8, 8, 8, 8);
    edtCategory = new QLineEdit(strip);
    edtCategory->setObjectName(QStringLiteral("edtCategory"));
    edtLocation = new QLineEdit(strip);
    edtLocation->setObjectName(QStringLiteral("edtLocation"));
    edtRadius = new QLineEdit(QStringLiteral("0"), strip);
    edtRadius->setObjectName(QStringLiteral("edtRadius"));
    auto *labelCategory = new QLabel(QStringLiteral("Category:"), strip);
    auto *labelLocation = new QLabel(QStringLiteral("Location:"), strip);
    auto *labelRadius = new QLabel(QStringLiteral("Radius (0 unlimited):"), strip);
    auto *labelMeters = new QLabel(QStringLiteral("meters"), strip);
    labelCategory->setObjectName(QStringLiteral("lblCategory"));
    labelLocation->setObjectName(QStringLiteral("lblLocation"));
    labelRadius->setObjectName(QStringLiteral("lblRadius"));
    labelMeters->setObjectName(QStringLiteral("lblMeters"));
    labelCategory->setBuddy(edtCategory);
    labelLocation->setBuddy(edtLocation);
    labelRadius->setBuddy(edtRadius);
    // Aligned cells let the three rows share the strip's height evenly.
    grid->addWidget(labelCategory, 0, 0, Qt::AlignVCenter);
    grid->addWidget(edtCategory, 0, 1, Qt::AlignVCenter);
    grid->addWidget(labelLocation, 1, 0, Qt::AlignVCenter);
    grid->addWidget(edtLocation, 1, 1, Qt::AlignVCenter);
    grid->addWidget(labelRadius, 2, 0, Qt::AlignVCenter);
    auto *radiusBox = new QWidget(strip);
    auto *radiusRow = new QHBoxLayout(radiusBox);
    radiusRow->setContentsMargins(0, 0, 0, 0);
    edtRadius->setParent(radiusBox);
    labelMeters->setParent(radiusBox);
    edtRadius->setMaximumWidth(120);
    radiusRow->addWidget(edtRadius);
    radiusRow->addWidget(labelMeters);
    radiusRow->addStretch(1);
    grid->addWidget(radiusBox, 2, 1, Qt::AlignVCenter);

    const auto button = [](const QString &name, const QString &caption, QWidget *owner) {
        auto *b = new QPushButton(caption, owner);
        b->setObjectName(name);
        return b;
    };
    btnStart = button(QStringLiteral("btnStart"), QStringLiteral("Start"), strip);
    btnSearchList
        = button(QStringLiteral("btnSearchList"), QStringLiteral("Search List..."), strip);
    btnStop = button(QStringLiteral("btnStop"), QStringLiteral("Stop"), strip);
    btnExportAll = button(QStringLiteral("btnExportAll"), QStringLiteral("Export Data"), strip);
    btnSettings = button(QStringLiteral("btnSettings"), QStringLiteral("Settings"), strip);
    btnUpdates = button(QStringLiteral("btnUpdates"), QStringLiteral("Get Updates"), strip);
    btnHelp = button(QStringLiteral("btnHelp"), QStringLiteral("Help"), strip);
    btnMakeMoney = button(QStringLiteral("btnMakeMoney"), QStringLiteral("Make Money"), strip);
    // The commands in two rows, the run's own buttons first, in their tab order.
    auto *buttons = new QGridLayout;
    buttons->setHorizontalSpacing(6);
    const QList<QPushButton *> commands = { btnStart, btnSearchList, btnStop, btnExportAll,
        btnSettings, btnUpdates, btnHelp, btnMakeMoney };
    for (int i = 0; i < commands.size(); ++i) {
        commands.at(i)->setMinimumWidth(96);
        buttons->addWidget(commands.at(i), i / 4, i % 4);
    }
    grid->addLayout(buttons, 0, 2, 2, 1, Qt::AlignVCenter);
    // Which directory the next search asks, under the commands that start it.
    lblDirectory = new QLabel(strip);
    lblDirectory->setObjectName(QStringLiteral("lblDirectory"));
    lblDirectory->setToolTip(QStringLiteral(
        "The place directory that Start and Search List ask. Change it in Settings, on the Data "
        "page, under \"Place directory\"."));
    grid->addWidget(lblDirectory, 2, 2, Qt::AlignLeft | Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(2, 0);
    for (int row = 0; row < 3; ++row)
        grid->setRowStretch(row, 1);
    column->addWidget(strip);

    // Results area.
    auto *header = new QLabel(QStringLiteral("Results"), central);
    header->setObjectName(QStringLiteral("pnlResultsHeader"));
    // The licence of OpenStreetMap data asks for its source to be named while it is shown.
    lblAttribution = new QLabel(openStreetMapAttribution(), header);
    lblAttribution->setObjectName(QStringLiteral("lblAttribution"));
    lblAttribution->hide();
    // So do the licences of Overture Maps' data.
    lblOvertureAttribution = new QLabel(overtureAttribution(), header);
    lblOvertureAttribution->setObjectName(QStringLiteral("lblOvertureAttribution"));
    lblOvertureAttribution->hide();
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 6, 0);
    headerRow->addStretch(1);
    headerRow->addWidget(lblOvertureAttribution);
    headerRow->addWidget(lblAttribution);
    column->addWidget(header);
    column->addWidget(buildFilterBar(central));

    m_filter = new ResultFilterModel(*m_results, this);
    lvwResults = new QTableView(central);
    lvwResults->setObjectName(QStringLiteral("lvwResults"));
    lvwResults->setModel(m_filter);
    lvwResults->setShowGrid(true);
    lvwResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwResults->setWordWrap(false);
    lvwResults->verticalHeader()->hide();
    // Uniform row heights keep a list of 100k rows cheap to scroll.
    lvwResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvwResults->verticalHeader()->setDefaultSectionSize(lvwResults->fontMetrics().height() + 4);
    lvwResults->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    lvwResults->horizontalHeader()->setSectionsClickable(true);
    lvwResults->horizontalHeader()->setHighlightSections(false);
    // The list starts unsorted: the indicator shows once a header is clicked.
    lvwResults->horizontalHeader()->setSortIndicatorShown(false);
    lvwResults->horizontalHeader()->setSectionsMovable(true);
    lvwResults->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    lvwResults->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int c = 0; c < ColumnCount; ++c)
        lvwResults->setColumnWidth(c, firstColumnWidth(c));
    column->addWidget(lvwResults, 1);

    auto *rowButtons = new QHBoxLayout;
    rowButtons->setContentsMargins(4, 4, 4, 4);
    btnRSelectAll = button(QStringLiteral("btnRSelectAll"), QStringLiteral("Select All"), central);
    btnRClearSelection
        = button(QStringLiteral("btnRClearSelection"), QStringLiteral("Clear Selection"), central);
    btnRDelete = button(QStringLiteral("btnRDelete"), QStringLiteral("Delete Selected"), central);
    btnRClearList = button(QStringLiteral("btnRClearList"), QStringLiteral("Clear List"), central);
    btnOpenWebsite
        = button(QStringLiteral("btnOpenWebsite"), QStringLiteral("Open Website"), central);
    btnOpenMaps = button(QStringLiteral("btnOpenMaps"), QStringLiteral("Open Maps URL"), central);
    btnOpenDetails
        = button(QStringLiteral("btnOpenDetails"), QStringLiteral("Open Details URL"), central);
    for (QPushButton *b : { btnRSelectAll, btnRClearSelection, btnRDelete, btnRClearList,
             btnOpenWebsite, btnOpenMaps, btnOpenDetails })
        rowButtons->addWidget(b);
    rowButtons->addStretch(1);
    column->addLayout(rowButtons);

    // Status bar.
    // The messages take the room the counts leave; the gauge keeps its width; the last panel
    // shows where a list of searches is.
    StatusBar1 = new StatusPanelBar({ StatusPanelBar::TakesTheRest, StatusPanelBar::FitsText,
                                        StatusPanelBar::FitsText, StatusPanelBar::FitsText, 150,
                                        StatusPanelBar::FitsText },
        central);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setPanelText(1, QStringLiteral("Page:"));
    StatusBar1->setPanelText(2, QStringLiteral("0 items listed"));
    StatusBar1->setPanelText(3, QStringLiteral("Progress:"));
    column->addWidget(StatusBar1);

    MainGauge = new QProgressBar(this);
    MainGauge->setObjectName(QStringLiteral("MainGauge"));
    MainGauge->setRange(0, 100);
    MainGauge->setValue(0);
    MainGauge->setTextVisible(false);

    setCentralWidget(central);

    setTabOrder(edtCategory, edtLocation);
    setTabOrder(edtLocation, edtRadius);
    setTabOrder(edtRadius, btnStart);
    setTabOrder(btnStart, btnSearchList);
    setTabOrder(btnSearchList, btnStop);
    setTabOrder(btnStop, btnExportAll);
    setTabOrder(btnExportAll, btnSettings);
    setTabOrder(btnSettings, btnUpdates);
    setTabOrder(btnUpdates, btnHelp);
    setTabOrder(btnHelp, btnMakeMoney);
    setTabOrder(btnMakeMoney, edtFilter);
    setTabOrder(edtFilter, chkWithEmail);
    setTabOrder(chkWithEmail, chkWithPhone);
    setTabOrder(chkWithPhone, chkWithWebsite);
    setTabOrder(chkWithWebsite, chkWithoutWebsite);
    setTabOrder(chkWithoutWebsite, lvwResults);

    tmrStartup = new QTimer(this);
    tmrStartup->setObjectName(QStringLiteral("tmrStartup"));
    tmrStartup->setInterval(100);
    tmrStartup->setSingleShot(true);

    updateDirectoryLabel();
    updateRunButtons();

    resize(1004, 536);
    centreOnScreen(*this);
}

int TfrmMain::firstColumnWidth(int column) const
{
    const QHeaderView *header = lvwResults->horizontalHeader();
    // The caption's own size, with room for the sort indicator that a click shows beside it.
    const int caption = header->fontMetrics().horizontalAdvance(
                            resultColumnCaptions().at(column))
        + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header)
        + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 16;
    return qMax(kColumnWidth, caption);
}

void TfrmMain::updateDirectoryLabel()
{
    lblDirectory->setText(QStringLiteral("Directory: ")
        + placeSourceDisplayName(placeSourceKind(settings.cmbPlaceSource)));
}

void TfrmMain::connectHandlers()
{
    connect(m_results, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row) {
                const PlaceSourceKind source = m_results->source(row);
                if (namesOpenStreetMap(source))
                    lblAttribution->show();
                if (namesOverture(source))
                    lblOvertureAttribution->show();
                if (!lblAttribution->isHidden() && !lblOvertureAttribution->isHidden())
                    break;
            }
        });
    // A removal of scattered rows comes as many signals: one look at the list after them.
    const auto rowsWentAway = [this] {
        const bool anyShown = !lblAttribution->isHidden() || !lblOvertureAttribution->isHidden();
        if (anyShown && !m_attributionCheckQueued) {
            m_attributionCheckQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_attributionCheckQueued = false;
                updateAttribution();
            });
        }
    };
    connect(m_results, &QAbstractItemModel::rowsRemoved, this, rowsWentAway);
    connect(m_results, &QAbstractItemModel::modelReset, this, rowsWentAway);

    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);
    connect(btnSearchList, &QPushButton::clicked, this, &TfrmMain::btnSearchListClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmMain::btnStopClick);
    connect(btnExportAll, &QPushButton::clicked, this, &TfrmMain::btnExportAllClick);
    connect(btnSettings, &QPushButton::clicked, this, &TfrmMain::btnSettingsClick);
    connect(btnUpdates, &QPushButton::clicked, this, &TfrmMain::btnUpdatesClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmMain::btnHelpClick);
    connect(btnMakeMoney, &QPushButton::clicked, this, &TfrmMain::btnMakeMoneyClick);
    connect(btnRSelectAll, &QPushButton::clicked, this, &TfrmMain::btnRSelectAllClick);
    connect(btnRClearSelection, &QPushButton::clicked, this, &TfrmMain::btnRClearSelectionClick);
    connect(btnRDelete, &QPushButton::clicked, this, &TfrmMain::btnRDeleteClick);
    connect(btnRClearList, &QPushButton::clicked, this, &TfrmMain::btnRClearListClick);
    connect(lvwResults, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        makeRowMenu()->popup(lvwResults->viewport()->mapToGlobal(at));
    });
    connect(lvwResults->horizontalHeader(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) {
            makeHeaderMenu()->popup(lvwResults->horizontalHeader()->mapToGlobal(at));
        });
    connect(btnOpenWebsite, &QPushButton::clicked, this, &TfrmMain::btnOpenWebsiteClick);
    connect(btnOpenMaps, &QPushButton::clicked, this, &TfrmMain::btnOpenMapsClick);
    connect(btnOpenDetails, &QPushButton::clicked, this, &TfrmMain::btnOpenDetailsClick);
    connect(lvwResults->horizontalHeader(), &QHeaderView::sectionClicked, this,
        &TfrmMain::lvwResultsColumnClick);
    // The header turns its indicator round on a click by itself, after the click was handled:
    // the indicator keeps showing the list's own order.
    connect(lvwResults->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this](int section, Qt::SortOrder order) {
            const Qt::SortOrder own = Descending1 ? Qt::DescendingOrder : Qt::AscendingOrder;
            if (m_results->isSortedMode() && (section != SortedColumn1 || order != own))
                lvwResults->horizontalHeader()->setSortIndicator(SortedColumn1, own);
        });
    connect(tmrStartup, &QTimer::timeout, this, &TfrmMain::tmrStartupTimer);

    connect(&m_session->IdHTTP1(), &PageDownloader::becameFree, this, &TfrmMain::startDeferredRun);
    connect(m_session, &SearchSession::statusTextChanged, this,
        [this](int panel, const QString &text) {
            // The count says how many of the rows the filter shows.
            if (panel == 2) {
                showCount();
                return;
            }
            // A search's note stays until the next search has something of its own to say.
            if (panel == 0 && m_noteShown && text == m_listText)
                return;
            if (panel == 0)
                m_noteShown = false;
            StatusBar1->setPanelText(panel, text);
        });
    connect(m_journal, &LeadJournal::notice, this,
        [this](const QString &text) { StatusBar1->setPanelText(0, text); });
    // The gauge shows the run's progress, not the bytes of one download.
    connect(m_session, &SearchSession::runProgress, this, &TfrmMain::runProgressed);
    connectFilterBar();
    addShortcuts();
}

// Qt sends a show event each time the window is shown again, so m_shown limits FormShow to the
// first one. The destructor reads the same flag to decide whether to save the placement.
void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// The gauge is laid over its panel here and not in buildWindow, because the status bar has no
// final geometry until the window is being shown.
void TfrmMain::FormShow()
{
    StatusBar1->placeOverPanel(4, MainGauge);
    MainGauge->show();
    MainGauge->setValue(0);
    tmrStartup->start();
}

// The steps that may ask the user something or use the network run here, one after another, with
// the window already up. A failed sign-in closes the window and skips both the restore offer and
// the deferred Start.
void TfrmMain::tmrStartupTimer()
{
    tmrStartup->stop();
    // A Start pressed meanwhile waits for the sign-in: the search needs its token.
    m_startupRunning = true;
    // Handles pending events such as painting. The flag is set before this call because a click on
    // Start may be delivered during it.
    QCoreApplication::processEvents();
    if (silentUpdateCheck)
        silentUpdateCheck();
    // Only the Graph directory needs the token; with another one the sign-in waits for a Start
    // on the Graph directory.
    bool signedIn = true;
    if (placeSourceKind(settings.cmbPlaceSource) == PlaceSourceKind::Graph) {
        // With no sign-in handler set, this counts as signed in. The result is kept in m_signedIn,
        // so signInBeforeStart does not ask a second time after a success.
        signedIn = !signIn || signIn();
        m_signedIn = signedIn;
    }
    if (!signedIn) {
        m_startupRunning = false;
        close();
        return;
    }
    // The offer may wait for the journal's answer; a Start pressed meanwhile runs after it.
    if (restoreSession)
        restoreSession();
    // Cleared before the deferred run, which would otherwise begin with the startup still marked
    // as running.
    m_startupRunning = false;
    startDeferredRun();
}

// Returns true when a run may go on: another directory is chosen, the sign-in is already done, the
// session holds a token, or no handler is set. Otherwise it asks now. A refusal leaves m_signedIn
// false, so the next Start asks again.
bool TfrmMain::signInBeforeStart()
{
    if (placeSourceKind(settings.cmbPlaceSource) != PlaceSourceKind::Graph || m_signedIn
        || !m_session->FBToken.isEmpty() || !signIn)
        return true;
    if (!signIn())
        return false;
    m_signedIn = true;
    return true;
}

void TfrmMain::updateAttribution()
{
    // Deleting rows may take a directory's last row away; listing may bring the first.
    bool osm = false;
    bool overture = false;
    for (int row = 0, rows = m_results->rowCount(); row < rows && !(osm && overture); ++row) {
        const PlaceSourceKind source = m_results->source(row);
        osm = osm || namesOpenStreetMap(source);
        overture = overture || namesOverture(source);
    }
    lblAttribution->setVisible(osm);
    lblOvertureAttribution->setVisible(overture);
}

void TfrmMain::restoreLastSession()
{
    offerRestore(*m_journal, *m_session, m_prompter);
}
