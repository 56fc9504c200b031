#include "OsmGeocodingCache.h"

#include "settings/AppFolder.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <functional>

namespace {

// This program's own memory, for when the file cannot be used.
struct Memory
{
    struct Answer
    {
        bool found = false;
        NominatimPlace place;
        qint64 keptMs = 0;
    };
    QHash<QString, Answer> answers;
    qint64 lastRequestMs = 0; // 0: none yet
};

Memory &memory()
{
    static Memory kept;
    return kept;
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString defaultPath()
{
    return cacheFolder() + QStringLiteral("/osm-geocoding.sqlite");
}

bool isBusy(const QSqlError &error)
{
    // SQLITE_BUSY and SQLITE_LOCKED: another program holds the file for a moment.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

enum class Use { Done, Busy, Unusable };

// A file written before the answers kept their country gains the column; its answers have none
// there (NULL), which tells them from an answer that named no country ('').
bool addCountryColumn(QSqlDatabase &db, QSqlQuery &schema)
{
    QSqlQuery columns(db);
    if (!columns.exec(QStringLiteral("PRAGMA table_info(answers)")))
        return false;
    while (columns.next()) {
        if (columns.value(1).toString() == QLatin1String("country_code"))
            return true;
    }
    return schema.exec(QStringLiteral("ALTER TABLE answers ADD COLUMN country_code TEXT"));
}

// Opens the file for one piece of work and closes it again: the file is touched a few times a
// search, and an open connection would only hold a lock between them.
Use withDatabase(const QString &path, const std::function<Use(QSqlDatabase &)> &work)
{
    static QAtomicInt serial;
    const QString name = QStringLiteral("quorvex-osm-cache-%1").arg(serial.fetchAndAddRelaxed(1));
    Use use = Use::Unusable;
    for (int attempt = 0; attempt < 2 && use == Use::Unusable; ++attempt) {
        {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            // Never a wait inside SQLite: this runs on the window's thread, and the file may
            // be held for as long as another program likes.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            bool ready = db.open();
            QSqlQuery schema(db);
            ready = ready
                && schema.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pace ("
                                              "id INTEGER PRIMARY KEY CHECK (id = 1), "
                                              "last_ms INTEGER NOT NULL)"))
                && schema.exec(QStringLiteral(
                    "CREATE TABLE IF NOT EXISTS answers (location TEXT PRIMARY KEY, "
                    "found INTEGER NOT NULL, lat TEXT, lon TEXT, south TEXT, north TEXT, "
                    "west TEXT, east TEXT, kept_ms INTEGER NOT NULL, country_code TEXT)"))
                && addCountryColumn(db, schema);
            if (ready) {
                use = work(db);
            } else if (isBusy(schema.lastError()) || isBusy(db.lastError())) {
                use = Use::Busy;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        // A damaged file holds nothing worth more than the time it saves: it is started anew.
        if (use == Use::Unusable && attempt == 0 && QFileInfo::exists(path)) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        } else if (use == Use::Unusable) {
            break;
        }
    }
    return use;
}

} // namespace

OsmGeocodingCache::OsmGeocodingCache(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
{ }

OsmGeocodingCache::Kept OsmGeocodingCache::lookup(const QString &location, NominatimPlace &place)
{
    const qint64 oldest = nowMs() - kKeptForMs;
    Kept kept = Kept::None;
    m_busy = false;
    const Use use = m_alone ? Use::Unusable : withDatabase(m_path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT found, lat, lon, south, north, west, east, "
                                     "country_code FROM answers WHERE location = ? AND "
                                     "kept_ms >= ?"));
        query.addBindValue(location);
        query.addBindValue(oldest);
        if (!query.exec())
            return isBusy(query.lastError()) ? Use::Busy : Use::Unusable;
        if (query.next()) {
            // An answer kept without its country is asked for again: phones are read in it.
            if (query.value(0).toInt() != 0 && !query.isNull(7)) {
                place = NominatimPlace { query.value(1).toString(), query.value(2).toString(),
                    query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                    query.value(6).toString(), query.value(7).toString() };
                kept = Kept::Found;
            } else if (query.value(0).toInt() == 0) {
                kept = Kept::NotFound;
            }
        }
        return Use::Done;
    });
    if (use == Use::Done)
        return kept;
    m_busy = use == Use::Busy;
    // Busy or unusable: what this program learnt itself still holds.
    const auto it = memory().answers.constFind(location);
    if (it == memory().answers.constEnd() || it->keptMs < oldest)
        return Kept::None;
    if (!it->found)
        return Kept::NotFound;
    place = it->place;
    return Kept::Found;
}

void OsmGeocodingCache::keep(const QString &location, const NominatimPlace *place)
{
    const qint64 now = nowMs();
    Memory::Answer answer;
    answer.found = place != nullptr;
    if (place)
        answer.place = *place;
    answer.keptMs = now;
    memory().answers.insert(location, answer);
    m_busy = false;
    if (m_alone)
        return;
    const Use use = withDatabase(m_path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("DELETE FROM answers WHERE kept_ms < ?"));
        query.addBindValue(now - kKeptForMs);
        query.exec();
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO answers (location, found, lat, lon, "
                                     "south, north, west, east, kept_ms, country_code) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const NominatimPlace &p = answer.place;
        // Never NULL: that marks an answer kept without its country.
        const QString country = p.countryCode.isNull() ? QStringLiteral("") : p.countryCode;
        for (const QVariant &value : { QVariant(location), QVariant(answer.found ? 1 : 0),
                 QVariant(p.lat), QVariant(p.lon), QVariant(p.south), QVariant(p.north),
                 QVariant(p.west), QVariant(p.east), QVariant(now), QVariant(country) })
            query.addBindValue(value);
        if (!query.exec())
            return isBusy(query.lastError()) ? Use::Busy : Use::Unusable;
        return Use::Done;
    });
    m_busy = use == Use::Busy;
}

bool OsmGeocodingCache::claimTurn(qint64 intervalMs, qint64 &waitMs)
{
    // The turn is read and taken in one write transaction: of two programs asking at once, the
    // second sees the turn the first took.
    bool claimed = false;
    const auto decide = [&](qint64 last, qint64 now) {
        // A last request "in the future" is a clock that was set back; it is not waited for.
        if (last > 0 && last <= now + intervalMs && now < last + intervalMs) {
            waitMs = last + intervalMs - now;
            return false;
        }
        return true;
    };
    m_busy = false;
    const Use use = m_alone ? Use::Unusable : withDatabase(m_path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return isBusy(query.lastError()) ? Use::Busy : Use::Unusable;
        qint64 last = 0;
        if (query.exec(QStringLiteral("SELECT last_ms FROM pace WHERE id = 1")) && query.next())
            last = query.value(0).toLongLong();
        const qint64 now = nowMs();
        claimed = decide(last, now);
        bool written = true;
        if (claimed) {
            query.prepare(
                QStringLiteral("INSERT OR REPLACE INTO pace (id, last_ms) VALUES (1, ?)"));
            query.addBindValue(now);
            written = query.exec();
        }
        if (!written || !query.exec(QStringLiteral("COMMIT"))) {
            const bool busy = isBusy(query.lastError());
            query.exec(QStringLiteral("ROLLBACK"));
            claimed = false;
            return busy ? Use::Busy : Use::Unusable;
        }
        memory().lastRequestMs = std::max(memory().lastRequestMs, claimed ? now : last);
        return Use::Done;
    });
    if (use == Use::Done)
        return claimed;
    if (use == Use::Busy) {
        // Another program is taking its turn this very moment, or holds the file.
        m_busy = true;
        waitMs = 0;
        return false;
    }
    const qint64 now = nowMs();
    if (!decide(memory().lastRequestMs, now))
        return false;
    memory().lastRequestMs = now;
    return true;
}

void OsmGeocodingCache::requestEnded()
{
    const qint64 now = nowMs();
    memory().lastRequestMs = now;
    m_busy = false;
    if (m_alone)
        return;
    const Use use = withDatabase(m_path, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        query.prepare(QStringLiteral("UPDATE pace SET last_ms = max(last_ms, ?) WHERE id = 1"));
        query.addBindValue(now);
        if (!query.exec())
            return isBusy(query.lastError()) ? Use::Busy : Use::Unusable;
        return Use::Done;
    });
    m_busy = use == Use::Busy;
}

void OsmGeocodingCache::clear(const QString &path)
{
    const QString file = path.isEmpty() ? defaultPath() : path;
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    memory() = Memory();
}
