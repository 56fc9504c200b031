// What the user does with the result list: sorting, selecting, deleting, opening, exporting,
// and the settings dialog.
#include "FMain.h"

#include "StatusPanelBar.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/FSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTableView>
#include <algorithm>

void TfrmMain::lvwResultsColumnClick(int column)
{
    if (column == SortedColumn1) {
        Descending1 = !Descending1;
    } else {
        SortedColumn1 = column;
        Descending1 = false;
    }
    m_results->sort(SortedColumn1, Descending1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

std::vector<int> TfrmMain::selectedResultRows() const
{
    std::vector<int> rows;
    if (const QItemSelectionModel *selection = lvwResults->selectionModel()) {
        for (const QItemSelectionRange &range : selection->selection()) {
            for (int r = range.top(); r <= range.bottom(); ++r)
                rows.push_back(r);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TfrmMain::btnRSelectAllClick()
{
    // Every row, also those that came in since the list last caught up.
    m_results->flush();
    lvwResults->selectAll();
}

void TfrmMain::btnRClearSelectionClick()
{
    if (QItemSelectionModel *selection = lvwResults->selectionModel())
        selection->clearSelection();
}

void TfrmMain::btnRDeleteClick()
{
    if (!m_prompter.confirm(
            Prompter::Icon::Question, QStringLiteral("Are you sure to delete selected results?")))
        return;
    lvwResults->setUpdatesEnabled(false);
    const std::vector<int> rows = selectedResultRows();
    // A deleted place may be listed again by a later search.
    QStringList placeIds;
    placeIds.reserve(qsizetype(rows.size()));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        placeIds.append(m_results->value(*it, PlaceIdValue));
    m_results->removeRowSet(rows);
    m_session->rowsDeleted(placeIds);
    StatusBar1->setPanelText(2, m_results->countText());
    lvwResults->setUpdatesEnabled(true);
}

void TfrmMain::openSelectedValue(int column)
{
    const QItemSelectionModel *selection = lvwResults->selectionModel();
    int topmost = -1;
    if (selection) {
        for (const QItemSelectionRange &range : selection->selection()) {
            if (topmost < 0 || range.top() < topmost)
                topmost = range.top();
        }
    }
    if (topmost < 0) {
        m_prompter.message(Prompter::Icon::Information, QStringLiteral("Please select an item."));
        return;
    }
    // Opening is best effort: whatever goes wrong, the list stays as it is and nothing is said.
    try {
        if (openURL)
            openURL(m_results->value(topmost, column));
    } catch (...) { }
}

void TfrmMain::btnOpenWebsiteClick()
{
    openSelectedValue(ColWebsite);
}

void TfrmMain::btnOpenMapsClick()
{
    openSelectedValue(ColMapLink);
}

void TfrmMain::btnOpenDetailsClick()
{
    openSelectedValue(ColDetailsLink);
}

void TfrmMain::btnHelpClick()
{
    if (openURL)
        openURL(TutorialURL);
}

void TfrmMain::btnMakeMoneyClick()
{
    if (openURL)
        openURL(AffiliatesURL);
}

bool TfrmMain::SaveRecords(const QString &AFileName, bool All, QString *error)
{
    QList<int> rows;
    if (All) {
        m_results->flush();
        rows = everyRow(*m_results);
    } else {
        for (int r : selectedResultRows())
            rows.append(r);
    }
    return ::SaveRecords(AFileName, *m_results, settings.eExportFields, settings.eDelimiter, rows,
        error, settings.cGuardFormulas);
}

QString TfrmMain::exportFileDialog()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(
        this, QString(), QDir(documents).filePath(QStringLiteral("leads.csv")));
}

void TfrmMain::btnExportAllClick()
{
    const QString fileName = askExportFileName ? askExportFileName() : exportFileDialog();
    if (fileName.isEmpty())
        return;
    const QString shownName = QDir::toNativeSeparators(fileName);
    QString error;
    if (SaveRecords(fileName, true, &error)) {
        const int count = m_results->rowCount();
        StatusBar1->setPanelText(0,
            QStringLiteral("%1 %2 exported to %3")
                .arg(count)
                .arg(count == 1 ? QStringLiteral("row") : QStringLiteral("rows"), shownName));
    } else {
        StatusBar1->setPanelText(
            0, QStringLiteral("Export to %1 failed: %2").arg(shownName, error));
    }
}

void TfrmMain::btnSettingsClick()
{
    TfrmSettings dialog(settings, *m_results, this);
    dialog.ProtectIPURL = ProtectIPURL;
    dialog.openURL = openURL;
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString error;
    if (!::SaveSettings(settings, settingsFileName(), *m_protector, &error)) {
        const QString fileName = QDir::toNativeSeparators(settingsFileName());
        QString text = error;
        if (!text.contains(fileName))
            text = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error).trimmed();
        m_prompter.message(Prompter::Icon::Error, text);
    }
}
