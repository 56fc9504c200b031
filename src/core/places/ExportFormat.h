#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringView>
#include <functional>

class ResultModel;

// The kinds of file an export writes.
enum class ExportFormat {
    Delimited, // the chosen columns as delimited text (.csv, .txt)
    Workbook, // the chosen columns in an Excel workbook (.xlsx)
    HubSpot, // HubSpot's companies import, a fixed layout (.hubspot.csv, or chosen outright)
    VCard, // one vCard 4.0 per row, a fixed layout (.vcf)
    JsonLines, // one JSON object per row, keyed by the chosen columns' captions (.jsonl)
};

// The names --format takes: csv, xlsx, hubspot, vcard, jsonl. False for any other.
bool exportFormatFromName(QStringView name, ExportFormat &format);

// The format a file name asks for by its ending (letter case aside): .xlsx, .vcf, .jsonl, and
// .hubspot.csv; any other name is delimited text.
ExportFormat exportFormatOfFileName(const QString &fileName);

// The ending a file of this format is given when the name the user typed has none that it
// takes: ".csv" (also for HubSpot's file), ".xlsx", ".vcf", ".jsonl".
QString exportFormatSuffix(ExportFormat format);

// Where an export goes and in which format, when the user typed fileName with the format
// chosen in the file dialog. A name that ends in one format's ending keeps it and the name
// decides (.xlsx, .vcf, .jsonl; .txt and .csv are delimited text, except that .csv stays
// HubSpot's file when that is chosen, and .hubspot.csv is always HubSpot's); any other name is
// the chosen format's, with its ending added (delimited text takes any name as it is).
struct ExportTarget
{
    QString fileName;
    ExportFormat format = ExportFormat::Delimited;
};
ExportTarget exportTargetFor(const QString &fileName, ExportFormat chosen);

// Writes the given rows of the model (byte-order mark, header and rows, or just the rows where
// the format has neither) to out. False when out refused the bytes.
using RowsWriter
    = std::function<bool(QIODevice &out, const ResultModel &model, const QList<int> &rows)>;
