// The menus of the result list and what they do beyond the buttons: copying rows and
// addresses, clearing the list, choosing the columns, and addresses no browser took.
#include "FMain.h"

#include "places/ExportWriter.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <numeric>

namespace {

// A value as one cell of tab-separated text: a tab or a line break inside it would start
// another cell or row, so each becomes a blank.
QString tsvCell(QString value)
{
    for (QChar &c : value) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    }
    return value;
}

} // namespace

QMenu *TfrmMain::makeRowMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuRows"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool selected = !selectedResultRows().empty();
    const auto add = [this, menu, selected](const QString &caption, void (TfrmMain::*handler)(),
                         bool needsSelection = true) {
        QAction *action = menu->addAction(caption, this, handler);
        action->setEnabled(selected || !needsSelection);
        return action;
    };
    add(QStringLiteral("Open Website"), &TfrmMain::btnOpenWebsiteClick);
    add(QStringLiteral("Open Maps URL"), &TfrmMain::btnOpenMapsClick);
    add(QStringLiteral("Open Details URL"), &TfrmMain::btnOpenDetailsClick);
    menu->addSeparator();
    add(QStringLiteral("Copy"), &TfrmMain::copySelectedRows)->setShortcut(QKeySequence::Copy);
    add(QStringLiteral("Copy E-mail"), &TfrmMain::copySelectedEmails);
    menu->addSeparator();
    // Asks as the button does, also with nothing selected.
    add(QStringLiteral("Delete Selected"), &TfrmMain::btnRDeleteClick, false)
        ->setShortcut(QKeySequence::Delete);
    return menu;
}

QMenu *TfrmMain::makeHeaderMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuColumns"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QHeaderView *header = lvwResults->horizontalHeader();
    const int shown = header->count() - header->hiddenSectionCount();
    // In the order the columns stand in.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        QAction *action = menu->addAction(resultColumnCaptions().at(column));
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        // The last column shown stays: a list without columns could not be given them back.
        action->setEnabled(header->isSectionHidden(column) || shown > 1);
        connect(action, &QAction::toggled, this, [this, column](bool on) {
            lvwResults->setColumnHidden(column, !on);
            if (on && lvwResults->columnWidth(column) <= 0)
                lvwResults->setColumnWidth(column, firstColumnWidth(column));
        });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Reset Columns"), this, &TfrmMain::resetColumns);
    return menu;
}

void TfrmMain::resetColumns()
{
    QHeaderView *header = lvwResults->horizontalHeader();
    for (int column = 0; column < ColumnCount; ++column) {
        header->moveSection(header->visualIndex(column), column);
        lvwResults->setColumnHidden(column, false);
        lvwResults->setColumnWidth(column, firstColumnWidth(column));
    }
}

void TfrmMain::copySelectedRows()
{
    const std::vector<int> rows = selectedResultRows();
    if (rows.empty())
        return;
    const QHeaderView *header = lvwResults->horizontalHeader();
    QList<int> columns;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column))
            columns.append(column);
    }
    // A spreadsheet runs a pasted value as it would run an exported one.
    const bool guard = settings.cGuardFormulas;
    const auto cell = [guard](const QString &value) {
        return guard && runsAsFormula(value) ? u'\'' + value : value;
    };
    QStringList captions;
    QString html = QStringLiteral("<table><tr>");
    for (int column : columns) {
        captions.append(resultColumnCaptions().at(column));
        html += QStringLiteral("<th>") + resultColumnCaptions().at(column).toHtmlEscaped()
            + QStringLiteral("</th>");
    }
    html += QStringLiteral("</tr>");
    QString text = captions.join(u'\t') + u'\n';
    for (int row : rows) {
        QStringList cells;
        html += QStringLiteral("<tr>");
        for (int column : columns) {
            const QString value = cell(m_results->value(row, column));
            cells.append(tsvCell(value));
            html += QStringLiteral("<td>") + value.toHtmlEscaped() + QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>");
        text += cells.join(u'\t') + u'\n';
    }
    html += QStringLiteral("</table>");
    auto *data = new QMimeData;
    data->setText(text);
    data->setHtml(html);
    QApplication::clipboard()->setMimeData(data);
}

void TfrmMain::copySelectedEmails()
{
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    QStringList addresses;
    for (int row : selectedResultRows()) {
        QString address = m_results->value(row, ColBestEmail).trimmed();
        if (address.isEmpty())
            address = m_results->value(row, ColEmail)
                          .split(separators, Qt::SkipEmptyParts)
                          .value(0);
        if (!address.isEmpty())
            addresses.append(address);
    }
    if (addresses.isEmpty())
        return;
    QApplication::clipboard()->setText(addresses.join(u'\n') + u'\n');
}

void TfrmMain::btnRClearListClick()
{
    m_results->flush();
    if (m_results->rowCount() == 0)
        return;
    if (!m_prompter.confirm(Prompter::Icon::Question,
            QStringLiteral("Remove all %1 rows from the list? They stay in the journal.")
                .arg(m_results->rowCount())))
        return;
    // Rows a running search listed while the question was open go too.
    m_results->flush();
    lvwResults->setUpdatesEnabled(false);
    std::vector<int> rows(size_t(m_results->rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    QStringList placeIds;
    placeIds.reserve(qsizetype(rows.size()));
    for (int row : rows)
        placeIds.append(m_results->value(row, PlaceIdValue));
    m_results->removeRowSet(std::move(rows));
    m_session->rowsCleared(placeIds);
    showCount();
    lvwResults->setUpdatesEnabled(true);
}

void TfrmMain::openAddress(const QString &address)
{
    bool opened = false;
    // Whatever goes wrong, the list stays as it is.
    try {
        opened = openURL && openURL(address);
    } catch (...) {
        opened = false;
    }
    // An empty value has no address to show.
    if (!opened && !address.trimmed().isEmpty())
        showUnopenedAddress(address);
}

void TfrmMain::showUnopenedAddress(const QString &address)
{
    QWidget *owner = QApplication::activeModalWidget();
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
        QStringLiteral("No web browser opened this address:\n\n%1").arg(address),
        QMessageBox::Close, owner ? owner : this);
    box.setObjectName(QStringLiteral("dlgUnopenedAddress"));
    // The address came from the web: shown as it is, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton *copy = box.addButton(QStringLiteral("Copy"), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("btnCopyAddress"));
    box.setDefaultButton(copy);
    box.exec();
    if (box.clickedButton() == copy)
        QApplication::clipboard()->setText(address);
}
