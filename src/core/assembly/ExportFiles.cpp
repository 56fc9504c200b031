#include "ExportFiles.h"

#include "mail/ContactCards.h"
#include "places/ExportWriter.h"
#include "places/XlsxExport.h"

RowsWriter exportRowsWriter(ExportFormat format, const QString &exportFields,
    const QString &delimiter, bool guardFormulas)
{
    switch (format) {
    case ExportFormat::Workbook:
        return {};
    case ExportFormat::Delimited:
        return [=](QIODevice &out, const ResultModel &model, const QList<int> &rows) {
            return writeRecords(out, model, exportFields, delimiter, rows, guardFormulas);
        };
    case ExportFormat::HubSpot:
        return [=](QIODevice &out, const ResultModel &model, const QList<int> &rows) {
            return writeHubSpotCompanies(out, model, rows, delimiter, guardFormulas);
        };
    case ExportFormat::VCard:
        return [=](QIODevice &out, const ResultModel &model, const QList<int> &rows) {
            return writeVCards(out, model, rows, delimiter);
        };
    case ExportFormat::JsonLines:
        return [=](QIODevice &out, const ResultModel &model, const QList<int> &rows) {
            return writeJsonLines(out, model, exportFields, rows);
        };
    }
    return {};
}

bool SaveExport(const QString &AFileName, ExportFormat format, const ResultModel &model,
    const QString &exportFields, const QString &delimiter, const QList<int> &rows,
    bool guardFormulas, const QString &fallbackCategory, QString *error)
{
    if (format == ExportFormat::Workbook)
        return SaveWorkbook(AFileName, model, exportFields, rows, fallbackCategory, error);
    const RowsWriter write = exportRowsWriter(format, exportFields, delimiter, guardFormulas);
    return SaveRecordsWith(
        AFileName, [&](QIODevice &out) { return write(out, model, rows); }, error);
}
