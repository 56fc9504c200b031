#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// The journal's file read as the user would, on a connection of its own: every row of the
// answer as texts, NULL as "NULL"; a failure as one row saying what failed.
inline QList<QStringList> queryJournal(const QString &fileName, const QString &sql)
{
    const QString connection = QStringLiteral("reader");
    QList<QStringList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        if (!db.open())
            return { { QStringLiteral("cannot open") } };
        QSqlQuery q(db);
        if (!q.exec(sql))
            return { { QStringLiteral("error"), q.lastError().text() } };
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row.append(q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            rows.append(row);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}
