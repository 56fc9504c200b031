#pragma once

#include <QAnyStringView>
#include <QList>
#include <QString>
#include <functional>

class QIODevice;
class ResultModel;

// The delimited export: UTF-8 with a byte-order mark, CRLF after every line, every field in
// double quotes (a double quote inside a value doubled, nothing else escaped), the chosen columns
// (captions listed in exportFields, separated by ",", matched exactly) in column order, the given
// rows in the given order. With no column chosen, every column is written. An empty delimiter,
// or a double quote as delimiter, would run the fields together, so "," stands in for it.
// With guardFormulas, a value that a spreadsheet would run as a formula (it starts with "=", "+",
// "-", "@", a tab or a carriage return) gets a single quote in front, unless the whole value is
// a number or a phone number: digits, blanks and + - ( ) . / only, with at least one digit. The
// header line is never changed.
bool writeRecords(QIODevice &out, const ResultModel &model, const QString &exportFields,
    const QString &delimiter, const QList<int> &rows, bool guardFormulas = true);

// Appends value to line as writeRecords writes a field: in double quotes, a quote inside
// doubled, with the formula guard when asked.
void appendDelimitedField(QString &line, QAnyStringView value, bool guardFormulas);

// Text as UTF-8, all of it or false.
bool writeText(QIODevice &out, const QString &text);

// JSON Lines: one object per given row, one line each ("\n" after every line, UTF-8, no
// byte-order mark), its members the columns exportFields chooses (as writeRecords chooses them)
// in column order, each named by its caption, every value a string exactly as the list shows it.
bool writeJsonLines(
    QIODevice &out, const ResultModel &model, const QString &exportFields, const QList<int> &rows);

// Whether a spreadsheet would run value as a formula, by the rule of guardFormulas above.
bool runsAsFormula(QStringView value);

// Every row of the list in its current order, as the rows to export.
QList<int> everyRow(const ResultModel &model);

// The columns that exportFields chooses, in column order; every column when it chooses none.
QList<int> chosenExportColumns(const QString &exportFields);

// Writes AFileName as an ExportFile: a regular file is replaced only when complete, a device or
// FIFO is written straight into, anything else is refused. False with an error text when nothing
// was written; an existing file then stays whole.
bool SaveRecords(const QString &AFileName, const ResultModel &model, const QString &exportFields,
    const QString &delimiter, const QList<int> &rows, QString *error = nullptr,
    bool guardFormulas = true);

// The same for any writer of a whole file: write gets the file to write to.
bool SaveRecordsWith(
    const QString &AFileName, const std::function<bool(QIODevice &)> &write, QString *error);

// Whether SaveRecords could write AFileName now: its folder exists and takes a new file, and a
// file of that name may be replaced, or it is a device or FIFO that may be written. False with
// the reason when not. Leaves nothing behind.
bool canSaveRecords(const QString &AFileName, QString *error = nullptr);
