// What the user does with the result list: sorting, selecting, deleting, opening, exporting,
// and the settings dialog.
#include "FMain.h"

#include "StatusPanelBar.h"
#include "assembly/ExportFiles.h"
#include "places/ExportJob.h"
#include "places/ExportWriter.h"
#include "places/ResultFilterModel.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "search/SearchSession.h"
#include "settings/FSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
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
    const Qt::SortOrder order = Descending1 ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_results->sort(SortedColumn1, order);
    QHeaderView *header = lvwResults->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(SortedColumn1, order);
}

std::vector<int> TfrmMain::selectedResultRows() const
{
    std::vector<int> rows;
    if (const QItemSelectionModel *selection = lvwResults->selectionModel()) {
        for (const QItemSelectionRange &range : selection->selection()) {
            for (int r = range.top(); r <= range.bottom(); ++r)
                rows.push_back(m_filter->sourceRow(r));
        }
    }
    // Ranges come in no promised order and may share rows. With no filter set, ranges 5-6, 2-2 and
    // 5-5 give 5, 6, 2, 5 and end as 2, 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TfrmMain::btnRSelectAllClick()
{
    // Every row, also those that came in since the list last caught up.
    m_results->flush();
    // The view knows only the filtered rows, so hidden ones stay unselected and a following delete
    // spares them.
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
    // Read after the question is answered, so the numbers fit the list as it is now, even if it
    // changed while the prompt was open.
    const std::vector<int> rows = selectedResultRows();
    // A deleted place may be listed again by a later search.
    QStringList placeIds;
    // The ids must be collected before the removal; afterwards the same numbers would point at
    // other rows.
    placeIds.reserve(qsizetype(rows.size()));
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        placeIds.append(m_results->value(*it, PlaceIdValue));
    m_results->removeRowSet(rows);
    m_session->rowsDeleted(placeIds);
    // Needed here because the model signals update the count only while a filter is set.
    showCount();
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
    openAddress(m_results->value(m_filter->sourceRow(topmost), column));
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
    openAddress(TutorialURL);
}

void TfrmMain::btnMakeMoneyClick()
{
    openAddress(AffiliatesURL);
}

QList<int> TfrmMain::exportedRows(bool All)
{
    if (All) {
        // Every row the filter shows, in the list's order.
        m_results->flush();
        QList<int> rows;
        rows.reserve(m_filter->rowCount());
        for (int r = 0, shown = m_filter->rowCount(); r < shown; ++r)
            rows.append(m_filter->sourceRow(r));
        return rows;
    }
    // No flush is needed here: a row the list has not caught up with cannot be selected yet.
    QList<int> rows;
    for (int r : selectedResultRows())
        rows.append(r);
    return rows;
}

bool TfrmMain::SaveRecords(const QString &AFileName, bool All, QString *error)
{
    // The leading :: picks the free function; without it the name would mean this member.
    return ::SaveRecords(AFileName, *m_results, settings.eExportFields, settings.eDelimiter,
        exportedRows(All), error, settings.cGuardFormulas);
}

namespace {
// The file types of the export dialog, each with the format it writes.
struct ExportFilter
{
    QString filter;
    ExportFormat format;
};
const QList<ExportFilter> &exportFilters()
{
    static const QList<ExportFilter> filters = {
        { QStringLiteral("Delimited text (*.csv *.txt)"), ExportFormat::Delimited },
        { QStringLiteral("Excel workbook (*.xlsx)"), ExportFormat::Workbook },
        { QStringLiteral("HubSpot companies import (*.csv)"), ExportFormat::HubSpot },
        { QStringLiteral("vCard address book (*.vcf)"), ExportFormat::VCard },
        { QStringLiteral("JSON Lines (*.jsonl)"), ExportFormat::JsonLines },
    };
    return filters;
}
ExportFormat formatOfFilter(const QString &filter)
{
    for (const ExportFilter &entry : exportFilters()) {
        if (entry.filter == filter)
            return entry.format;
    }
    return ExportFormat::Delimited;
}
} // namespace

ExportTarget TfrmMain::exportFileDialog()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList filters;
    for (const ExportFilter &entry : exportFilters())
        filters.append(entry.filter);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.constFirst());
    const QString folder = exportFolder();
    dialog.setDirectory(folder);
    dialog.selectFile(QDir(folder).filePath(QStringLiteral("leads.csv")));
    // The proposed name follows the chosen format, so that the name shown is the file written.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const QString name = dialog.selectedFiles().value(0);
        const QFileInfo info(name);
        const ExportFormat chosen = formatOfFilter(filter);
        if (exportTargetFor(name, chosen).format != chosen)
            dialog.selectFile(QDir(info.path()).filePath(
                info.completeBaseName() + exportFormatSuffix(chosen)));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return exportTargetFor(
        dialog.selectedFiles().constFirst(), formatOfFilter(dialog.selectedNameFilter()));
}

void TfrmMain::btnExportAllClick()
{
    if (m_export)
        return;
    ExportTarget target;
    if (askExportFileName) {
        target.fileName = askExportFileName();
        target.format = exportFormatOfFileName(target.fileName);
    } else {
        target = exportFileDialog();
    }
    const QString fileName = target.fileName;
    if (fileName.isEmpty())
        return;
    rememberExportFolder(fileName);
    // The selected rows when there are any, else every row shown.
    const QList<int> rows = exportedRows(selectedResultRows().empty());
    ExportJob::Options options;
    options.fileName = fileName;
    options.workbook = target.format == ExportFormat::Workbook;
    options.writer = exportRowsWriter(target.format, settings.eExportFields, settings.eDelimiter,
        settings.cGuardFormulas);
    options.exportFields = settings.eExportFields;
    options.delimiter = settings.eDelimiter;
    options.guardFormulas = settings.cGuardFormulas;
    options.fallbackCategory = edtCategory->text();
    m_export = new ExportJob(*m_results, rows, options, this);
    btnExportAll->setEnabled(false);

    QPointer<QProgressDialog> progress = new QProgressDialog(this);
    progress->setObjectName(QStringLiteral("dlgExportProgress"));
    progress->setWindowTitle(QStringLiteral("Export Data"));
    progress->setLabelText(QStringLiteral("Writing %1 %2 to %3...")
            .arg(m_export->total())
            .arg(m_export->total() == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                QDir::toNativeSeparators(fileName)));
    // The list stays in use meanwhile: the export writes a copy of its rows.
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // A workbook is made in one piece: it can only say that it is under way.
    progress->setRange(0, options.workbook ? 0 : qMax(1, m_export->total()));
    // Shown once the export takes a noticeable time; small lists are written before that.
    progress->setMinimumDuration(400);
    progress->setValue(0);
    ExportJob *job = m_export;
    connect(progress.data(), &QProgressDialog::canceled, job, &ExportJob::cancel);
    connect(job, &ExportJob::progress, progress.data(),
        [progress, workbook = options.workbook](int written) {
            if (progress && !workbook)
                progress->setValue(written);
        });
    connect(job, &ExportJob::finished, this,
        [this, job, progress, shownName = QDir::toNativeSeparators(fileName)](
            ExportJob::Outcome outcome, const QString &error) {
            if (progress)
                progress->close();
            const int count = job->total();
            switch (outcome) {
            case ExportJob::Outcome::Written: {
                QString text
                    = QStringLiteral("%1 %2 exported to %3")
                          .arg(count)
                          .arg(count == 1 ? QStringLiteral("row") : QStringLiteral("rows"),
                              shownName);
                // More rows than a sheet holds go on further sheets, which the user would not
                // look for.
                const int sheets = job->options().workbook ? workbookSheetCount(count) : 1;
                if (sheets > 1)
                    text += QStringLiteral(", on %1 sheets of up to %2 rows")
                                .arg(sheets)
                                .arg(workbookRowsPerSheet());
                StatusBar1->setPanelText(0, text);
                break;
            }
            case ExportJob::Outcome::Cancelled:
                StatusBar1->setPanelText(
                    0, QStringLiteral("Export to %1 cancelled.").arg(shownName));
                break;
            case ExportJob::Outcome::Failed: {
                const QString text = QStringLiteral("Export to %1 failed: %2").arg(shownName, error);
                StatusBar1->setPanelText(0, text);
                // Once the button answers again, so that the box cannot hold the export up.
                exportFinished();
                m_prompter.message(Prompter::Icon::Error, text);
                return;
            }
            }
            exportFinished();
        });
    job->start();
}

void TfrmMain::exportFinished()
{
    // This runs inside the job's own finished signal, so the job may be deleted only once control
    // is back in the event loop.
    if (m_export)
        m_export->deleteLater();
    m_export = nullptr;
    btnExportAll->setEnabled(true);
}

void TfrmMain::btnSettingsClick()
{
    TfrmSettings dialog(settings, *m_results, this);
    dialog.ProtectIPURL = ProtectIPURL;
    dialog.openURL = [this](const QString &address) {
        openAddress(address);
        return true;
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_session->settingsEdited();
    updateDirectoryLabel();
    QString error;
    if (!::SaveSettings(settings, settingsFileName(), *m_protector, &error)) {
        const QString fileName = QDir::toNativeSeparators(settingsFileName());
        QString text = error;
        if (!text.contains(fileName))
            text = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, error).trimmed();
        m_prompter.message(Prompter::Icon::Error, text);
    }
}
