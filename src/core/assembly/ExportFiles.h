#pragma once

#include "places/ExportFormat.h"

#include <QList>
#include <QString>

class ResultModel;

// How the rows of a streamed format are written under the settings of an export: the chosen
// columns (delimited text, JSON Lines), the delimiter (delimited text, and the joins of Email
// that the fixed layouts read), the formula guard (delimited text, HubSpot's file). None for a
// workbook, which is written in one piece (SaveWorkbook).
RowsWriter exportRowsWriter(ExportFormat format, const QString &exportFields,
    const QString &delimiter, bool guardFormulas);

// Writes the rows to AFileName in format, whole or not at all (as SaveRecords and SaveWorkbook
// do). False with an error text when nothing was written.
bool SaveExport(const QString &AFileName, ExportFormat format, const ResultModel &model,
    const QString &exportFields, const QString &delimiter, const QList<int> &rows,
    bool guardFormulas, const QString &fallbackCategory, QString *error = nullptr);
