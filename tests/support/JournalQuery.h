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
        if (!db.open()) {
            rows = { { QStringLiteral("cannot open") } };
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                rows = { { QStringLiteral("error"), q.lastError().text() } };
            while (q.isActive() && q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row.append(
                        q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
                rows.append(row);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

// Runs statements on the file, as a user's own SQLite tool would; false when one fails.
inline bool execJournal(const QString &fileName, const QStringList &statements)
{
    const QString connection = QStringLiteral("writer");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &sql : statements) {
            if (ok && !q.exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
                ok = false;
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Another program writing to the journal: holds its write lock from construction until
// release(), as a sqlite3 shell inside BEGIN EXCLUSIVE does.
class JournalHolder
{
public:
    explicit JournalHolder(const QString &fileName)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(fileName);
        m_holding = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~JournalHolder() { release(); }
    JournalHolder(const JournalHolder &) = delete;
    JournalHolder &operator=(const JournalHolder &) = delete;

    bool isHolding() const { return m_holding; }
    void release()
    {
        if (!QSqlDatabase::contains(m_connection))
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
        m_holding = false;
    }

private:
    QString m_connection = QStringLiteral("holder");
    bool m_holding = false;
};
