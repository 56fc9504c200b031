#pragma once

#include <QList>
#include <QString>
#include <atomic>

class ResultModel;

// The workbook export: the same columns (chosen by exportFields as the delimited export chooses
// them) and the same rows in the same order as the delimited export, on one sheet, or on as many
// as the rows need (workbookSheetCount), each with the header. The header row is bold and stays
// in view; every value is a text cell, so nothing in it ever runs as a formula, except Reviews,
// Checkins, Latitude and Longitude, which are number cells when the whole value is a number.
// The sheet is named after the rows' category when they share one, else after fallbackCategory
// (an empty list), or "Leads" (several categories); further sheets add their number to that
// name. Characters that XML 1.0 forbids are left out of values and sheet names, and a value is
// cut to what a cell holds.
//
// Written completely to a temporary file beside AFileName first (its scratch files too), then
// moved into place; a device or FIFO gets the finished workbook written into it (ExportFile's
// rule): false with an error text when nothing was written, and an existing file of that name
// then stays whole. cancelled, when given and set by the time the workbook is complete,
// keeps it from replacing the file (false, no error text).
bool SaveWorkbook(const QString &AFileName, const ResultModel &model, const QString &exportFields,
    const QList<int> &rows, const QString &fallbackCategory, QString *error = nullptr,
    const std::atomic<bool> *cancelled = nullptr);

// The rows of data a sheet holds: Excel's 1,048,576 rows less the header.
constexpr int kWorkbookRowsPerSheet = 1048575;

// The rows of data a sheet holds in this process: kWorkbookRowsPerSheet unless a test set fewer.
int workbookRowsPerSheet();
// Lets a test see sheets fill up without writing a million rows; 0 restores the real limit.
void setWorkbookRowsPerSheetForTesting(int rows);

// How many sheets a workbook of this many rows has (one at least).
int workbookSheetCount(qsizetype rows);

// A category made a valid sheet name: at most 31 characters, none of []:*?/\ or control
// characters or others that XML forbids, no apostrophe at either end, not Excel's reserved
// "History", never empty.
QString workbookSheetName(const QString &category);
