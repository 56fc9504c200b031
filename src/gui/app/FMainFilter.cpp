// The filter bar over the result list, the row count it changes, and the window's keys.
#include "FMain.h"

#include "StatusPanelBar.h"
#include "places/ResultFilterModel.h"
#include "search/SearchSession.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>

// Turns what the user types and ticks above the list into conditions on m_filter, and keeps the
// count in the status bar in step with what passes. buildFilterBar only creates the controls;
// connectFilterBar and addShortcuts attach behaviour, so the bar, m_filter and lvwResults must
// exist before they run. Text goes through edtFilterChange and the boxes through chkFilterClick,
// and both end in showCount. Changes to the list itself reach showCount through the signals of
// m_filter.
QWidget *TfrmMain::buildFilterBar(QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pnlFilter"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    edtFilter = new QLineEdit(bar);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral("Filter\u2026"));
    edtFilter->setClearButtonEnabled(true);
    edtFilter->setToolTip(QStringLiteral("Shows the rows that contain this text in any column (Ctrl+F)"));
    const auto toggle = [bar](const QString &name, const QString &caption) {
        auto *box = new QCheckBox(caption, bar);
        box->setObjectName(name);
        return box;
    };
    chkWithEmail = toggle(QStringLiteral("chkWithEmail"), QStringLiteral("With e-mail"));
    chkWithPhone = toggle(QStringLiteral("chkWithPhone"), QStringLiteral("With phone"));
    chkWithWebsite = toggle(QStringLiteral("chkWithWebsite"), QStringLiteral("With web site"));
    chkWithoutWebsite
        = toggle(QStringLiteral("chkWithoutWebsite"), QStringLiteral("Without web site"));
    // The stretch of 1 gives the text field the spare width; the boxes keep their natural size.
    row->addWidget(edtFilter, 1);
    for (QCheckBox *box : { chkWithEmail, chkWithPhone, chkWithWebsite, chkWithoutWebsite })
        row->addWidget(box);
    return bar;
}

void TfrmMain::connectFilterBar()
{
    connect(edtFilter, &QLineEdit::textChanged, this, &TfrmMain::edtFilterChange);
    for (QCheckBox *box : { chkWithEmail, chkWithPhone, chkWithWebsite, chkWithoutWebsite }) {
        // Unticking the other box emits toggled again, so this lambda runs nested with on false
        // and applies the filter itself. Going from With to Without thus applies it twice, but
        // both boxes are already in their final state the first time, so the filter never passes
        // through Any.
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            // A web site and none cannot both be asked for: the newer wish wins.
            if (on && box == chkWithWebsite)
                chkWithoutWebsite->setChecked(false);
            else if (on && box == chkWithoutWebsite)
                chkWithWebsite->setChecked(false);
            chkFilterClick();
        });
    }
    // While a filter is set, every change of the list may change what it shows.
    const auto recount = [this] {
        if (m_filter->isFiltering())
            showCount();
    };
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, recount);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(m_filter, &QAbstractItemModel::modelReset, this, recount);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, recount);
}

void TfrmMain::edtFilterChange()
{
    m_filter->setText(edtFilter->text());
    showCount();
}

void TfrmMain::chkFilterClick()
{
    m_filter->setWithEmail(chkWithEmail->isChecked());
    m_filter->setWithPhone(chkWithPhone->isChecked());
    // Two boxes make one three-way value: neither ticked gives Any.
    m_filter->setWebsite(chkWithWebsite->isChecked() ? ResultFilterModel::Website::With
            : chkWithoutWebsite->isChecked()         ? ResultFilterModel::Website::Without
                                                     : ResultFilterModel::Website::Any);
    showCount();
}

void TfrmMain::showCount()
{
    StatusBar1->setPanelText(2, m_filter->countText());
}

void TfrmMain::addShortcuts()
{
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        edtFilter->setFocus(Qt::ShortcutFocusReason);
        edtFilter->selectAll();
    });
    // In a text field Ctrl+A and Delete keep their meaning there: the field takes them first.
    auto *selectAll = new QShortcut(QKeySequence::SelectAll, this);
    connect(selectAll, &QShortcut::activated, this, &TfrmMain::btnRSelectAllClick);
    auto *deleteRows = new QShortcut(QKeySequence::Delete, lvwResults);
    deleteRows->setContext(Qt::WidgetShortcut);
    connect(deleteRows, &QShortcut::activated, this, &TfrmMain::btnRDeleteClick);
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this, [this] {
        if (m_session->flags.GettingData)
            btnStopClick();
    });
    for (QLineEdit *input : { edtCategory, edtLocation, edtRadius })
        connect(input, &QLineEdit::returnPressed, this, &TfrmMain::btnStartClick);
    // The list's own Ctrl+C would copy one cell: the rows go as a spreadsheet takes them.
    auto *copy = new QShortcut(QKeySequence::Copy, lvwResults);
    copy->setContext(Qt::WidgetShortcut);
    connect(copy, &QShortcut::activated, this, &TfrmMain::copySelectedRows);
}
