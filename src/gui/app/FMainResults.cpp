// What the user does with the result list: sorting, selecting, deleting, opening, exporting,
// and the settings dialog.
#include "FMain.h"

#include "StatusPanelBar.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "search/SearchSession.h"
#include "settings/FSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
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

QList<int> TfrmMain::exportedRows(bool All)
{
    if (All) {
        m_results->flush();
        return everyRow(*m_results);
    }
    QList<int> rows;
    for (int r : selectedResultRows())
        rows.append(r);
    return rows;
}

bool TfrmMain::SaveRecords(const QString &AFileName, bool All, QString *error)
{
    return ::SaveRecords(AFileName, *m_results, settings.eExportFields, settings.eDelimiter,
        exportedRows(All), error, settings.cGuardFormulas);
}

bool TfrmMain::SaveWorkbook(const QString &AFileName, bool All, QString *error)
{
    return ::SaveWorkbook(AFileName, *m_results, settings.eExportFields, exportedRows(All),
        edtCategory->text(), error);
}

namespace {
const QString kDelimitedFilter = QStringLiteral("Delimited text (*.csv *.txt)");
const QString kWorkbookFilter = QStringLiteral("Excel workbook (*.xlsx)");
} // namespace

QString TfrmMain::exportFileDialog()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({ kDelimitedFilter, kWorkbookFilter });
    dialog.selectNameFilter(kDelimitedFilter);
    dialog.selectFile(QDir(documents).filePath(QStringLiteral("leads.csv")));
    // The proposed name follows the chosen format, so that the name shown is the file written.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const QString name = dialog.selectedFiles().value(0);
        const QFileInfo info(name);
        const QString suffix = info.suffix().toLower();
        const bool workbook = filter == kWorkbookFilter;
        if ((workbook && (suffix == u"csv" || suffix == u"txt"))
            || (!workbook && suffix == u"xlsx"))
            dialog.selectFile(
                QDir(info.path())
                    .filePath(info.completeBaseName()
                        + (workbook ? QStringLiteral(".xlsx") : QStringLiteral(".csv"))));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return exportFileNameFor(
        dialog.selectedFiles().constFirst(), dialog.selectedNameFilter() == kWorkbookFilter);
}

void TfrmMain::btnExportAllClick()
{
    const QString fileName = askExportFileName ? askExportFileName() : exportFileDialog();
    if (fileName.isEmpty())
        return;
    const QString shownName = QDir::toNativeSeparators(fileName);
    QString error;
    const bool saved = isWorkbookFileName(fileName) ? SaveWorkbook(fileName, true, &error)
                                                    : SaveRecords(fileName, true, &error);
    if (saved) {
        const int count = m_results->rowCount();
        QString text
            = QStringLiteral("%1 %2 exported to %3")
                  .arg(count)
                  .arg(count == 1 ? QStringLiteral("row") : QStringLiteral("rows"), shownName);
        // More rows than a sheet holds go on further sheets, which the user would not look for.
        const int sheets = isWorkbookFileName(fileName) ? workbookSheetCount(count) : 1;
        if (sheets > 1)
            text += QStringLiteral(", on %1 sheets of up to %2 rows")
                        .arg(sheets)
                        .arg(workbookRowsPerSheet());
        StatusBar1->setPanelText(0, text);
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
    m_session->settingsEdited();
    QString error;
    if (!::SaveSettings(settings, settingsFileName(), *m_protector, &error)) {
        const QString fileName = QDir::toNativeSeparators(settingsFileName());
        QString text = error;
        if (!text.contains(fileName))
            text = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error).trimmed();
        m_prompter.message(Prompter::Icon::Error, text);
    }
}
