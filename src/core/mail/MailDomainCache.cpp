/*
 * Stores mail-domain verdicts in an SQLite table, each with the time it was written. Both load and
 * keep pass their SQL as a function to withDatabase, which opens a connection, makes sure the
 * table exists, runs the function and closes again. Neither looks at its result, so an unusable
 * file gives load an empty hash and makes keep store nothing.
 */
#include "MailDomainCache.h"

#include "settings/AppFolder.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace {

QString defaultPath()
{
    return cacheFolder() + QStringLiteral("/osm-geocoding.sqlite");
}

// Opens the file for one piece of work and closes it again, so that no lock is held between
// runs; false when the file cannot be used now.
bool withDatabase(const QString &path, const std::function<bool(QSqlDatabase &)> &work)
{
    static QAtomicInt serial;
    // Qt keeps connections by name for the whole process, so a serial number keeps calls in
    // different threads from replacing each other's connection.
    const QString name = QStringLiteral("quorvex-mail-cache-%1").arg(serial.fetchAndAddRelaxed(1));
    bool done = false;
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Another connection may hold the lock; SQLite then waits up to two seconds before it
        // reports a failure.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery schema(db);
            done = schema.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_domains ("
                                              "domain TEXT PRIMARY KEY, verdict INTEGER NOT NULL, "
                                              "kept_ms INTEGER NOT NULL)"))
                && work(db);
        }
        db.close();
    }
    // Must come after the block above: the database handle and its queries have to be gone before
    // Qt removes the connection.
    QSqlDatabase::removeDatabase(name);
    return done;
}

} // namespace

MailDomainCache::MailDomainCache(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
{ }

QHash<QString, MailVerdict> MailDomainCache::load() const
{
    QHash<QString, MailVerdict> verdicts;
    withDatabase(m_path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(
            QStringLiteral("SELECT domain, verdict FROM mail_domains WHERE kept_ms >= ?"));
        query.addBindValue(QDateTime::currentMSecsSinceEpoch() - kKeptForMs);
        if (!query.exec())
            return false;
        while (query.next()) {
            const int verdict = query.value(1).toInt();
            // Any other number in the table is passed over, so the cast below only yields these
            // two verdicts.
            if (verdict == int(MailVerdict::Accepts) || verdict == int(MailVerdict::NoMail))
                verdicts.insert(query.value(0).toString(), MailVerdict(verdict));
        }
        return true;
    });
    return verdicts;
}

void MailDomainCache::keep(const QHash<QString, MailVerdict> &verdicts) const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    withDatabase(m_path, [&](QSqlDatabase &db) {
        if (!db.transaction())
            return false;
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM mail_domains WHERE kept_ms < ?"));
        query.addBindValue(now - kKeptForMs);
        // Clearing expired rows is only housekeeping, so its failure does not stop the new
        // verdicts from being written.
        query.exec();
        query.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO mail_domains (domain, verdict, kept_ms) VALUES (?, ?, ?)"));
        for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it) {
            if (it.value() == MailVerdict::Unknown)
                continue;
            query.addBindValue(it.key());
            query.addBindValue(int(it.value()));
            query.addBindValue(now);
            // One failed insert undoes the whole batch, the clearing included.
            if (!query.exec()) {
                db.rollback();
                return false;
            }
        }
        return db.commit();
    });
}
