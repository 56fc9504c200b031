/*
 * Both export functions answer false without writing anything, whatever model, columns or rows
 * they are given.
 */
#include "ExportWriter.h"

bool writeRecords(QIODevice &, const ResultModel &, const QString &, const QString &,
                  const QList<int> &)
{
    return false;
}

bool SaveRecords(const QString &, const ResultModel &, const QString &, const QString &,
                 const QList<int> &, QString *)
{
    return false;
}
