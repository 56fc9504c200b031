#pragma once

#include <QList>
#include <QString>

class QIODevice;
class ResultModel;

// The delimited export: UTF-8 with a byte-order mark, CRLF after every line, every field in
// double quotes (a double quote inside a value doubled, nothing else escaped), the chosen columns
// (captions listed in exportFields, separated by ",", matched exactly) in column order, the given
// rows in the given order. With no column chosen, every column is written. An empty delimiter,
// or a double quote as delimiter, would run the fields together, so "," stands in for it.
bool writeRecords(QIODevice &out, const ResultModel &model, const QString &exportFields,
    const QString &delimiter, const QList<int> &rows);

// Every row of the list in its current order, as the rows to export.
QList<int> everyRow(const ResultModel &model);

// The columns that exportFields chooses, in column order; every column when it chooses none.
QList<int> chosenExportColumns(const QString &exportFields);

// Writes through a temporary file that replaces AFileName only when complete. False with an
// error text when nothing was written; an existing file then stays whole.
bool SaveRecords(const QString &AFileName, const ResultModel &model, const QString &exportFields,
    const QString &delimiter, const QList<int> &rows, QString *error = nullptr);
