#include "FSearchList.h"

#include "VisualStyle.h"
#include "search/Prompter.h"
#include "search/SearchList.h"
#include "settings/Settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmSearchList::TfrmSearchList(Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_prompter(prompter)
{
    useFormFont(*this);
    setObjectName(QStringLiteral("frmSearchList"));
    setWindowTitle(QStringLiteral("Search List"));

    auto *grid = new QGridLayout(this);
    memCategories = new QPlainTextEdit(this);
    memCategories->setObjectName(QStringLiteral("memCategories"));
    memLocations = new QPlainTextEdit(this);
    memLocations->setObjectName(QStringLiteral("memLocations"));
    for (QPlainTextEdit *box : { memCategories, memLocations }) {
        // One value a line: a long location must stay on its own line to be read as one.
        box->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Tab leaves the box for the next control instead of typing a tab character into a value.
        box->setTabChangesFocus(true);
        box->setMinimumSize(220, 200);
    }
    auto *lblCategories = new QLabel(QStringLiteral("Categories (one per line)"), this);
    lblCategories->setObjectName(QStringLiteral("lblCategories"));
    lblCategories->setBuddy(memCategories);
    auto *lblLocations = new QLabel(QStringLiteral("Locations (one per line)"), this);
    lblLocations->setObjectName(QStringLiteral("lblLocations"));
    lblLocations->setBuddy(memLocations);
    grid->addWidget(lblCategories, 0, 0);
    grid->addWidget(lblLocations, 0, 1);
    grid->addWidget(memCategories, 1, 0);
    grid->addWidget(memLocations, 1, 1);
    grid->setRowStretch(1, 1);

    auto *radiusRow = new QHBoxLayout;
    auto *lblRadius = new QLabel(QStringLiteral("Radius (0 unlimited):"), this);
    lblRadius->setObjectName(QStringLiteral("lblRadius"));
    edtRadius = new QLineEdit(QStringLiteral("0"), this);
    edtRadius->setObjectName(QStringLiteral("edtRadius"));
    edtRadius->setMaximumWidth(120);
    lblRadius->setBuddy(edtRadius);
    radiusRow->addWidget(lblRadius);
    radiusRow->addWidget(edtRadius);
    radiusRow->addWidget(new QLabel(QStringLiteral("meters"), this));
    radiusRow->addStretch(1);
    grid->addLayout(radiusRow, 2, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    btnStart = new QPushButton(QStringLiteral("Start"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    // Enter in the radius field presses Start; inside the two list boxes it still begins a new
    // line.
    btnStart->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(btnStart, &QPushButton::clicked, this, &TfrmSearchList::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 380);
}

void TfrmSearchList::loadFrom(const Settings &settings)
{
    memCategories->setPlainText(settings.memListCategories);
    memLocations->setPlainText(settings.memListLocations);
    edtRadius->setText(settings.eListRadius);
}

void TfrmSearchList::startFrom(
    const QString &category, const QString &location, const QString &radius)
{
    memCategories->setPlainText(category);
    memLocations->setPlainText(location);
    edtRadius->setText(radius.isEmpty() ? QStringLiteral("0") : radius);
}

// Stores the cleaned lists, not the raw text, so blank lines do not come back at the next
// loadFrom(): the lines "a", "" and " b " are kept as "a" and "b". The radius is stored just as
// typed.
void TfrmSearchList::saveTo(Settings &settings) const
{
    settings.memListCategories = categories().join(QLatin1Char('\n'));
    settings.memListLocations = locations().join(QLatin1Char('\n'));
    settings.eListRadius = edtRadius->text();
}

QStringList TfrmSearchList::categories() const
{
    return listLines(memCategories->toPlainText());
}

QStringList TfrmSearchList::locations() const
{
    return listLines(memLocations->toPlainText());
}

QString TfrmSearchList::radius() const
{
    return edtRadius->text();
}

// The cleaned lists are tested, so a box holding nothing but blanks counts as empty. The first
// missing list is reported and gets the focus; with both empty only the category message appears.
void TfrmSearchList::btnStartClick()
{
    // The same words as Start's, and the dialog stays open to fill in what is missing.
    if (categories().isEmpty()) {
        m_prompter.message(
            Prompter::Icon::Warning, QStringLiteral("Please provide a category to search!"));
        memCategories->setFocus();
        return;
    }
    if (locations().isEmpty()) {
        m_prompter.message(
            Prompter::Icon::Warning, QStringLiteral("Please provide a location to search!"));
        memLocations->setFocus();
        return;
    }
    accept();
}
