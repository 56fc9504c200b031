#include "FSettings.h"

#include "app/VisualStyle.h"
#include "places/ExportWriter.h"
#include "places/ResultColumns.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Hands the widget back with its own type, so that creating, naming and storing it fit in one
// expression. The object name is what findChild() and style-sheet selectors go by.
template <typename T> T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The star also admits an empty text, so that a field can be cleared before a new number is typed.
// The parent owns the validator.
QValidator *digitsOnly(QObject *parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parent);
}

// The export chooser shows at least this many rows, scrolling for the others.
constexpr int kExportListMinimumRows = 4;
} // namespace

// Typing leaves at most one character. A longer text that the program set, a delimiter of
// several characters from the settings file, stays as it is until the user changes it, so that
// OK stores it unchanged (a maximum length would cut it).
class DelimiterTyping final : public QValidator
{
public:
    using QValidator::QValidator;
    // Call this before the text goes into the field, so that the field already finds it acceptable
    // when it is set.
    void allow(const QString &text) { m_allowed = text; }
    State validate(QString &input, int &) const override
    {
        // With "||" allowed, the user may delete one bar, as "|" is a single character, and may
        // type it again, as that restores the allowed text; "|;" is refused. Invalid, unlike
        // Intermediate, makes the line edit reject the keystroke at once.
        return input.size() <= 1 || input == m_allowed ? Acceptable : Invalid;
    }

private:
    QString m_allowed;
};

TfrmSettings::TfrmSettings(
    Settings &settings, const QAbstractItemModel &resultList, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);
    useFormFont(*this);

    pgcSettings = named(new QTabWidget(this), QStringLiteral("pgcSettings"));
    TabSheet1 = named(new QWidget, QStringLiteral("TabSheet1"));
    TabSheet2 = named(new QWidget, QStringLiteral("TabSheet2"));
    pgcSettings->addTab(TabSheet1, QStringLiteral("Connections"));
    pgcSettings->addTab(TabSheet2, QStringLiteral("Data"));
    buildConnectionsPage();
    buildDataPage();

    btnOk = named(new QPushButton(QStringLiteral("Ok"), this), QStringLiteral("btnOk"));
    btnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("btnCancel"));
    btnOk->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *column = new QVBoxLayout(this);
    column->addWidget(pgcSettings, 1);
    column->addLayout(buttons);

    connect(rbtNoProxy, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbtNoProxyClick();
    });
    connect(rbtProxy, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbtProxyClick();
    });
    connect(rbtRandom, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbtRandomClick();
    });
    connect(
        chkAuthentification, &QCheckBox::toggled, this, &TfrmSettings::chkAuthentificationClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSettings::btnOkClick);
    connect(edtHost, &QLineEdit::textChanged, this, &TfrmSettings::applyHostRule);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
    connect(btnFreeProxies, &QPushButton::clicked, this, &TfrmSettings::btnFreeProxiesClick);

    // The size the dialog always had when its contents fit in it; larger when its layout needs
    // more (a larger font, longer captions), never so small that a caption is cut.
    resize(QSize(583, 447).expandedTo(minimumSizeHint()));
    centreOnScreen(*this);

    FormCreate(resultList);
}

TfrmSettings::~TfrmSettings() = default;

void TfrmSettings::buildConnectionsPage()
{
    QWidget *page = TabSheet1;
    rbtNoProxy = named(
        new QRadioButton(QStringLiteral("Don't use proxy"), page), QStringLiteral("rbtNoProxy"));
    rbtProxy = named(
        new QRadioButton(QStringLiteral("Use this proxy"), page), QStringLiteral("rbtProxy"));
    rbtRandom = named(
        new QRadioButton(
            QStringLiteral("Use Random Proxy from the list. Enter a proxy per line."), page),
        QStringLiteral("rbtRandom"));
    // Radio buttons with a common parent exclude each other anyway; the explicit group is there so
    // that FormCreate() can suspend this while it loads the modes.
    m_modes = new QButtonGroup(this);
    m_modes->addButton(rbtNoProxy);
    m_modes->addButton(rbtProxy);
    m_modes->addButton(rbtRandom);
    rbtNoProxy->setChecked(true);

    Label1 = named(new QLabel(QStringLiteral("Host:"), page), QStringLiteral("Label1"));
    edtHost = named(new QLineEdit(page), QStringLiteral("edtHost"));
    lblPort = named(new QLabel(QStringLiteral("Port:"), page), QStringLiteral("lblPort"));
    edtPort = named(new QLineEdit(QStringLiteral("80"), page), QStringLiteral("edtPort"));
    edtPort->setValidator(digitsOnly(edtPort));
    chkAuthentification = named(new QCheckBox(QStringLiteral("Need Aunthentication"), page),
        QStringLiteral("chkAuthentification"));
    Label2 = named(new QLabel(QStringLiteral("Username:"), page), QStringLiteral("Label2"));
    edtUsername = named(new QLineEdit(page), QStringLiteral("edtUsername"));
    Label3 = named(new QLabel(QStringLiteral("Password:"), page), QStringLiteral("Label3"));
    edtPassword = named(new QLineEdit(page), QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    // Character 42 is the asterisk, shown here in place of the style's own password character.
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    memRandomProxies = named(new QPlainTextEdit(page), QStringLiteral("memRandomProxies"));
    memRandomProxies->setLineWrapMode(QPlainTextEdit::NoWrap);
    Label4 = named(new QLabel(QStringLiteral("Random delay between requests:"), page),
        QStringLiteral("Label4"));
    // A plain text field: the delay is a string in the settings and is copied both ways without
    // conversion.
    speRandom = named(new QLineEdit(QStringLiteral("3"), page), QStringLiteral("speRandom"));
    speRandom->setValidator(digitsOnly(speRandom));
    speRandom->setMaximumWidth(60);
    Label5 = named(new QLabel(QStringLiteral("seconds"), page), QStringLiteral("Label5"));
    btnFreeProxies = named(new QPushButton(QStringLiteral("How to protect your IP?"), page),
        QStringLiteral("btnFreeProxies"));
    // Matches rbtNoProxy, checked above: authentication belongs to the fixed proxy only.
    chkAuthentification->setEnabled(false);
    setCredentialsEnabled(false);

    Label1->setBuddy(edtHost);
    lblPort->setBuddy(edtPort);
    Label2->setBuddy(edtUsername);
    Label3->setBuddy(edtPassword);
    Label4->setBuddy(speRandom);

    auto *grid = new QGridLayout(page);
    // Column 0 stays empty beside the fields, which indents them by at least 16 pixels under their
    // radio buttons; the buttons themselves span all five columns.
    grid->setColumnMinimumWidth(0, 16);
    grid->addWidget(rbtNoProxy, 0, 0, 1, 5);
    grid->addWidget(rbtProxy, 1, 0, 1, 5);
    grid->addWidget(Label1, 2, 1);
    grid->addWidget(edtHost, 2, 2);
    grid->addWidget(lblPort, 2, 3);
    grid->addWidget(edtPort, 2, 4);
    grid->addWidget(chkAuthentification, 3, 1, 1, 4);
    grid->addWidget(Label2, 4, 1);
    grid->addWidget(edtUsername, 4, 2);
    grid->addWidget(Label3, 4, 3);
    grid->addWidget(edtPassword, 4, 4);
    grid->addWidget(rbtRandom, 5, 0, 1, 5);
    grid->addWidget(memRandomProxies, 6, 1, 1, 4);
    auto *delay = new QHBoxLayout;
    delay->addWidget(Label4);
    delay->addWidget(speRandom);
    delay->addWidget(Label5);
    delay->addStretch(1);
    delay->addWidget(btnFreeProxies);
    grid->addLayout(delay, 7, 0, 1, 5);
    // Of the spare width, host and user name get two parts and port and password one. Spare height
    // goes to the list of proxies.
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(6, 1);
}

void TfrmSettings::buildDataPage()
{
    QWidget *page = TabSheet2;
    Label6
        = named(new QLabel(QStringLiteral("Columns to Export:"), page), QStringLiteral("Label6"));
    chlColumns = named(new QListWidget(page), QStringLiteral("chlColumns"));
    // Items run along each row and wrap into as many columns as the list's width takes; what
    // does not fit below scrolls.
    chlColumns->setFlow(QListView::LeftToRight);
    chlColumns->setWrapping(true);
    chlColumns->setResizeMode(QListView::Adjust);
    chlColumns->setUniformItemSizes(true);
    chlColumns->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chlColumns->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chlColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    Label6->setBuddy(chlColumns);
    chkExtractEmails
        = named(new QCheckBox(QStringLiteral("Extract emails from websites (Slow process)"), page),
            QStringLiteral("chkExtractEmails"));
    chkThoroughSearch
        = named(new QCheckBox(QStringLiteral("Thorough contact search (hidden "
                                             "addresses, more pages, social profiles)"),
                    page),
            QStringLiteral("chkThoroughSearch"));
    chkCheckMail = named(new QCheckBox(QStringLiteral("Check mail domains"), page),
        QStringLiteral("chkCheckMail"));
    chkCheckMail->setToolTip(QStringLiteral(
        "Looks up the domain of every address in the DNS; addresses on domains that take no mail "
        "move to the column Undeliverable. In the proxy modes the lookups go through the proxy "
        "as DNS over HTTPS."));
    lblSitesAtOnce = named(new QLabel(QStringLiteral("Web sites read at once:"), page),
        QStringLiteral("lblSitesAtOnce"));
    speSitesAtOnce = named(new QSpinBox(page), QStringLiteral("speSitesAtOnce"));
    speSitesAtOnce->setRange(kMinSitesAtOnce, kMaxSitesAtOnce);
    speSitesAtOnce->setToolTip(QStringLiteral(
        "Each web site is still read one page at a time, and two places that share a web site "
        "are never read at once."));
    lblSitesAtOnce->setBuddy(speSitesAtOnce);
    chkRunScripts = named(
        new QCheckBox(QStringLiteral("Run page scripts to find hidden addresses"), page),
        QStringLiteral("chkRunScripts"));
    chkRunScripts->setToolTip(QStringLiteral(
        "Scripts run in a sealed page: nothing they ask for is fetched from anywhere."));
    // The thorough search, its page scripts and the sites read at once are all about reading
    // web sites: without the extraction they do nothing.
    connect(chkExtractEmails, &QCheckBox::toggled, this, &TfrmSettings::applyHarvestRules);
    connect(chkThoroughSearch, &QCheckBox::toggled, this, &TfrmSettings::applyHarvestRules);
    Bevel1 = named(new QFrame(page), QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    lblDelimiterHeader
        = named(new QLabel(QStringLiteral(
                               "Enter a delimiter char to separate columns when you export data. "
                               "Ex: for USA default char is comma (,) but in Italy is the "
                               "semicolon (;)"),
                    page),
            QStringLiteral("lblDelimiterHeader"));
    lblDelimiterHeader->setWordWrap(true);
    lblDelimiter = named(
        new QLabel(QStringLiteral("Delimiter Char:"), page), QStringLiteral("lblDelimiter"));
    edtDelimiter = named(new QLineEdit(QStringLiteral(","), page), QStringLiteral("edtDelimiter"));
    m_delimiterTyping = new DelimiterTyping(edtDelimiter);
    edtDelimiter->setValidator(m_delimiterTyping);
    edtDelimiter->setMaximumWidth(40);
    lblDelimiter->setBuddy(edtDelimiter);
    chkGuardFormulas
        = named(new QCheckBox(QStringLiteral("Guard against spreadsheet formulas"), page),
            QStringLiteral("chkGuardFormulas"));
    lblPlaceSource = named(
        new QLabel(QStringLiteral("Place directory:"), page), QStringLiteral("lblPlaceSource"));
    cmbPlaceSource = named(new QComboBox(page), QStringLiteral("cmbPlaceSource"));
    for (const PlaceSourceKind kind : { PlaceSourceKind::Graph, PlaceSourceKind::OpenStreetMap,
             PlaceSourceKind::Overture, PlaceSourceKind::Open })
        cmbPlaceSource->addItem(placeSourceDisplayName(kind), placeSourceSetting(kind));
    lblPlaceSource->setBuddy(cmbPlaceSource);

    chkRememberSearch = named(new QCheckBox(QStringLiteral("Remember the last search"), page),
        QStringLiteral("chkRememberSearch"));
    chkRememberSearch->setToolTip(QStringLiteral(
        "The category, location and radius of the last search come back at the next start."));

    auto *column = new QVBoxLayout(page);
    column->addWidget(Label6);
    column->addWidget(chlColumns, 1);
    column->addWidget(chkExtractEmails);
    auto *harvest = new QHBoxLayout;
    harvest->addWidget(chkThoroughSearch);
    harvest->addSpacing(24);
    harvest->addWidget(lblSitesAtOnce);
    harvest->addWidget(speSitesAtOnce);
    harvest->addStretch(1);
    column->addLayout(harvest);
    column->addWidget(chkRunScripts);
    // Short boxes share a line, so that the list of every export column keeps its height.
    auto *checks = new QHBoxLayout;
    checks->addWidget(chkCheckMail);
    checks->addSpacing(24);
    checks->addWidget(chkRememberSearch);
    checks->addStretch(1);
    column->addLayout(checks);
    column->addWidget(Bevel1);
    column->addWidget(lblDelimiterHeader);
    auto *delimiter = new QHBoxLayout;
    delimiter->addWidget(lblDelimiter);
    delimiter->addWidget(edtDelimiter);
    delimiter->addStretch(1);
    column->addLayout(delimiter);
    // Short controls share a line, so that the list of every export column keeps its height.
    auto *source = new QHBoxLayout;
    source->addWidget(chkGuardFormulas);
    source->addSpacing(24);
    source->addWidget(lblPlaceSource);
    source->addWidget(cmbPlaceSource);
    source->addStretch(1);
    column->addLayout(source);

    // The lead journal.
    chkKeepJournal = named(new QCheckBox(QStringLiteral("Keep a journal of found leads"), page),
        QStringLiteral("chkKeepJournal"));
    chkSkipKnown = named(new QCheckBox(QStringLiteral("Skip places found in earlier runs"), page),
        QStringLiteral("chkSkipKnown"));
    auto *journal = new QHBoxLayout;
    journal->addWidget(chkKeepJournal);
    journal->addSpacing(24);
    journal->addWidget(chkSkipKnown);
    journal->addStretch(1);
    column->addLayout(journal);
}

void TfrmSettings::FormCreate(const QAbstractItemModel &resultList)
{
    // The boxes show what an export writes: with no column chosen, that is every column.
    QStringList chosen;
    for (int column : chosenExportColumns(m_settings.eExportFields))
        chosen.append(resultColumnCaptions().at(column));
    for (int c = 0; c < resultList.columnCount(); ++c) {
        const QString caption = resultList.headerData(c, Qt::Horizontal).toString();
        auto *item = new QListWidgetItem(caption, chlColumns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(
            chosen.contains(caption, Qt::CaseSensitive) ? Qt::Checked : Qt::Unchecked);
    }
    // Every cell as wide as the longest caption with its check box, so that no caption is cut.
    const QFontMetrics metrics = chlColumns->fontMetrics();
    int captionWidth = 0;
    for (int i = 0; i < chlColumns->count(); ++i)
        captionWidth = qMax(captionWidth, metrics.horizontalAdvance(chlColumns->item(i)->text()));
    const int indicator = chlColumns->style()->pixelMetric(QStyle::PM_IndicatorWidth)
        + 2 * chlColumns->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 12;
    const QSize cell(captionWidth + indicator, metrics.height() + 6);
    chlColumns->setGridSize(cell);
    // Each item fills its cell: the list would otherwise give every item the first one's size.
    for (int i = 0; i < chlColumns->count(); ++i)
        chlColumns->item(i)->setSizeHint(cell);
    const int frame = 2 * chlColumns->frameWidth() + 4;
    const int scrollBar = chlColumns->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    chlColumns->setMinimumSize(cell.width() + frame + scrollBar,
        kExportListMinimumRows * cell.height() + frame);


    // Set one after the other as the settings hold them, so that all three may end up cleared
    // (a file with every mode off) and, of several set, the last one wins.
    m_modes->setExclusive(false);
    for (const auto &[button, on] : { std::pair { rbtNoProxy, m_settings.rNoProxy },
             std::pair { rbtProxy, m_settings.rUseProxy },
             std::pair { rbtRandom, m_settings.rRandomProxy } }) {
        if (on) {
            for (QAbstractButton *other : m_modes->buttons())
                other->setChecked(other == button);
        } else {
            button->setChecked(false);
        }
    }
    m_modes->setExclusive(true);

    memRandomProxies->setPlainText(m_settings.eRandomProxies.join(u'\n'));
    chkAuthentification->setChecked(m_settings.rAuthentification);
    edtHost->setText(m_settings.eHost);
    edtPort->setText(m_settings.ePort);
    edtUsername->setText(m_settings.eUserName);
    edtPassword->setText(m_settings.ePassword);
    speRandom->setText(m_settings.eRandom);
    chkExtractEmails->setChecked(m_settings.cExtractEmails);
    chkThoroughSearch->setChecked(m_settings.cThoroughSearch);
    chkCheckMail->setChecked(m_settings.cCheckMail);
    speSitesAtOnce->setValue(m_settings.eSitesAtOnce);
    chkRunScripts->setChecked(m_settings.cRunScripts);
    applyHarvestRules();
    m_delimiterTyping->allow(m_settings.eDelimiter);
    edtDelimiter->setText(m_settings.eDelimiter);
    chkGuardFormulas->setChecked(m_settings.cGuardFormulas);
    cmbPlaceSource->setCurrentIndex(qMax(0, cmbPlaceSource->findData(m_settings.cmbPlaceSource)));
    chkKeepJournal->setChecked(m_settings.cKeepJournal);
    chkSkipKnown->setChecked(m_settings.cSkipKnown);
    chkRememberSearch->setChecked(m_settings.cRememberSearch);
    applyEnableRules();
}

// The labels are greyed with their fields. The casts give the braced list a single element type,
// without which the loop would not compile.
void TfrmSettings::setCredentialsEnabled(bool enabled)
{
    for (QWidget *w : { static_cast<QWidget *>(Label2), static_cast<QWidget *>(edtUsername),
             static_cast<QWidget *>(Label3), static_cast<QWidget *>(edtPassword) })
        w->setEnabled(enabled);
}

void TfrmSettings::applyEnableRules()
{
    const bool fixedProxy = rbtProxy->isChecked();
    for (QWidget *w : { static_cast<QWidget *>(Label1), static_cast<QWidget *>(edtHost),
             static_cast<QWidget *>(lblPort), static_cast<QWidget *>(edtPort),
             static_cast<QWidget *>(chkAuthentification) })
        w->setEnabled(fixedProxy);
    setCredentialsEnabled(fixedProxy && chkAuthentification->isChecked());
    memRandomProxies->setEnabled(rbtRandom->isChecked());
    applyHostRule();
}

void TfrmSettings::applyHarvestRules()
{
    const bool harvest = chkExtractEmails->isChecked();
    for (QWidget *w : { static_cast<QWidget *>(chkThoroughSearch),
             static_cast<QWidget *>(lblSitesAtOnce), static_cast<QWidget *>(speSitesAtOnce) })
        w->setEnabled(harvest);
    // Page scripts are part of the thorough search.
    chkRunScripts->setEnabled(harvest && chkThoroughSearch->isChecked());
}

bool TfrmSettings::hostMissing() const
{
    return rbtProxy->isChecked() && edtHost->text().trimmed().isEmpty();
}

void TfrmSettings::applyHostRule()
{
    const bool missing = hostMissing();
    btnOk->setEnabled(!missing);
    const QString why = missing ? QStringLiteral("A proxy host is needed to use this proxy.")
                                : QString();
    edtHost->setPlaceholderText(why);
    edtHost->setToolTip(why);
    btnOk->setToolTip(why);
    // Read by the style sheet, which marks the field.
    if (edtHost->property("missing").toBool() != missing) {
        edtHost->setProperty("missing", missing);
        edtHost->style()->unpolish(edtHost);
        edtHost->style()->polish(edtHost);
    }
}

// The three mode handlers are alike because the rules read the buttons themselves and need not be
// told which one changed.
void TfrmSettings::rbtNoProxyClick()
{
    applyEnableRules();
}

void TfrmSettings::rbtProxyClick()
{
    applyEnableRules();
}

void TfrmSettings::rbtRandomClick()
{
    applyEnableRules();
}

void TfrmSettings::chkAuthentificationClick()
{
    // The mode is tested too, because FormCreate() may tick the box while another mode is chosen;
    // the credentials must stay greyed then.
    setCredentialsEnabled(rbtProxy->isChecked() && chkAuthentification->isChecked());
}

// Gives the ticked captions joined by commas, in the form FormCreate() splits again. They come in
// the order of the list, whatever order they were ticked in: with "Name" and "Phone" ticked the
// result is "Name,Phone". With nothing ticked it is empty.
QString TfrmSettings::CountExportFields() const
{
    QStringList checked;
    for (int i = 0; i < chlColumns->count(); ++i) {
        const QListWidgetItem *item = chlColumns->item(i);
        if (item->checkState() == Qt::Checked)
            checked.append(item->text());
    }
    return checked.join(u',');
}

void TfrmSettings::btnOkClick()
{
    // A fixed proxy without a host would fail every request of the next run.
    if (hostMissing()) {
        edtHost->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_settings.rNoProxy = rbtNoProxy->isChecked();
    m_settings.rUseProxy = rbtProxy->isChecked();
    m_settings.rRandomProxy = rbtRandom->isChecked();
    m_settings.rAuthentification = chkAuthentification->isChecked();
    m_settings.eHost = edtHost->text();
    m_settings.ePort = edtPort->text();
    m_settings.eUserName = edtUsername->text();
    m_settings.ePassword = edtPassword->text();
    // Every box checked is every column, also those a later version adds.
    bool everyColumn = true;
    for (int i = 0; i < chlColumns->count() && everyColumn; ++i)
        everyColumn = chlColumns->item(i)->checkState() == Qt::Checked;
    m_settings.eExportFields = everyColumn ? QString() : CountExportFields();
    m_settings.eRandom = speRandom->text();
    setRandomProxiesFromText(m_settings, memRandomProxies->toPlainText());
    m_settings.cExtractEmails = chkExtractEmails->isChecked();
    m_settings.cThoroughSearch = chkThoroughSearch->isChecked();
    m_settings.cCheckMail = chkCheckMail->isChecked();
    m_settings.eSitesAtOnce = speSitesAtOnce->value();
    m_settings.cRunScripts = chkRunScripts->isChecked();
    m_settings.eDelimiter = edtDelimiter->text();
    m_settings.cGuardFormulas = chkGuardFormulas->isChecked();
    m_settings.cmbPlaceSource = cmbPlaceSource->currentData().toString();
    m_settings.cKeepJournal = chkKeepJournal->isChecked();
    m_settings.cSkipKnown = chkSkipKnown->isChecked();
    m_settings.cRememberSearch = chkRememberSearch->isChecked();
    accept();
}

void TfrmSettings::btnCancelClick()
{
    reject();
}

void TfrmSettings::btnFreeProxiesClick()
{
    // With no opener set, the click does nothing.
    if (openURL)
        openURL(ProtectIPURL);
}
