#pragma once

#include <QList>
#include <QString>

class QIODevice;
class ResultModel;

// The delimited export: UTF-8 with a byte-order mark, CRLF after every line, every field in
// double quotes, the chosen columns (captions listed in exportFields, separated by ",") in column
// order, the given rows in the given order.
bool writeRecords(QIODevice &out, const ResultModel &model, const QString &exportFields,
                  const QString &delimiter, const QList<int> &rows);

// Writes through a temporary file that replaces AFileName only when complete. False with an
// error text when nothing was written; an existing file then stays whole.
bool SaveRecords(const QString &AFileName, const ResultModel &model, const QString &exportFields,
                 const QString &delimiter, const QList<int> &rows, QString *error = nullptr);
