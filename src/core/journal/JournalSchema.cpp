#include "JournalSchema.h"

#include "places/ResultColumns.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <vector>

namespace JournalSchema {

namespace {

// The result columns as the first version made them. Later columns come by ALTER TABLE in the
// step of their version, so this list never changes.
QString leadsVersion1()
{
    static const char *const captions[] = { "Category", "Location", "Business Name", "Reviews",
        "Checkins", "Full Address", "Address", "City", "State", "Zip Code", "Country", "Phone",
        "Email", "Website", "Latitude", "Longitude", "Map Link", "Details Link" };
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS leads(id INTEGER PRIMARY KEY, "
                                 "run_id INTEGER REFERENCES runs(id), found_at TEXT, "
                                 "place_id TEXT");
    for (const char *caption : captions)
        sql += QStringLiteral(", \"") + QLatin1String(caption) + QStringLiteral("\" TEXT");
    return sql + QLatin1Char(')');
}

struct Step
{
    int version;
    QStringList statements;
};

// Each step takes a file of the version before it to its own version.
const std::vector<Step> &steps()
{
    static const std::vector<Step> list = {
        { 1,
            {
                QStringLiteral("CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, "
                               "session INTEGER, started_at TEXT, ended_at TEXT, source TEXT, "
                               "category TEXT, location TEXT, radius INTEGER, outcome TEXT)"),
                leadsVersion1(),
                QStringLiteral("CREATE INDEX IF NOT EXISTS leads_place_id ON leads(place_id)"),
                QStringLiteral("CREATE TABLE IF NOT EXISTS starts(session INTEGER PRIMARY KEY, "
                               "started_at TEXT, program TEXT, restored_from INTEGER)"),
            } },
        { 2,
            {
                // The rows of a session are found without reading the whole table.
                QStringLiteral("CREATE INDEX IF NOT EXISTS leads_run_id ON leads(run_id)"),
                // A start is a session only once it answered the offer to restore or listed a
                // row; the starts before this version counted from the beginning.
                QStringLiteral("ALTER TABLE starts ADD COLUMN counted INTEGER NOT NULL DEFAULT 0"),
                QStringLiteral("UPDATE starts SET counted = 1"),
            } },
        { 3,
            {
                // The place's profiles on social networks; rows kept before stay empty there.
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"Facebook\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"Instagram\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"LinkedIn\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"X\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"YouTube\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"TikTok\" TEXT"),
            } },
        { 4,
            {
                // What the mail-domain check and the phone parser make of the contacts.
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"Best Email\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"Undeliverable\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"International Phone\" TEXT"),
            } },
        { 5,
            {
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"Opening Hours\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"Email Source\" TEXT"),
                QStringLiteral("ALTER TABLE leads ADD COLUMN \"First Found\" TEXT"),
                // The rows kept before know when they were found: each place's first row, on
                // the user's local calendar, as the program writes it from now on.
                QStringLiteral("UPDATE leads SET \"First Found\" = (SELECT "
                               "date(min(f.found_at), 'localtime') FROM leads f "
                               "WHERE f.place_id IS leads.place_id)"),
            } },
    };
    return list;
}

// The columns that the program reads and writes, table by table.
std::vector<std::pair<QString, QStringList>> fixedColumns()
{
    QStringList leads = { QStringLiteral("id"), QStringLiteral("run_id"),
        QStringLiteral("found_at"), QStringLiteral("place_id") };
    leads += resultColumnCaptions();
    return {
        { QStringLiteral("runs"),
            { QStringLiteral("id"), QStringLiteral("session"), QStringLiteral("started_at"),
                QStringLiteral("ended_at"), QStringLiteral("source"), QStringLiteral("category"),
                QStringLiteral("location"), QStringLiteral("radius"), QStringLiteral("outcome") } },
        { QStringLiteral("leads"), leads },
        { QStringLiteral("starts"),
            { QStringLiteral("session"), QStringLiteral("started_at"), QStringLiteral("program"),
                QStringLiteral("restored_from"), QStringLiteral("counted") } },
    };
}

Result failedWith(const QSqlError &error, QString *reason)
{
    *reason = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return classify(error);
}

Result checkColumns(QSqlDatabase &db, QString *reason)
{
    QSqlQuery q(db);
    for (const auto &[table, columns] : fixedColumns()) {
        if (!q.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
            return failedWith(q.lastError(), reason);
        QSet<QString> present;
        while (q.next())
            present.insert(q.value(1).toString());
        for (const QString &column : columns) {
            if (!present.contains(column)) {
                *reason = QStringLiteral("the table %1 has no column %2").arg(table, column);
                return Result::Broken;
            }
        }
    }
    return Result::Ready;
}

int userVersion(QSqlQuery &q, bool *ok)
{
    *ok = q.exec(QStringLiteral("PRAGMA user_version")) && q.next();
    const int version = *ok ? q.value(0).toInt() : 0;
    q.finish();
    return version;
}

Result writeAheadLog(QSqlQuery &q, QString *reason)
{
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return failedWith(q.lastError(), reason);
    if (!q.next() || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive)) {
        *reason = QStringLiteral("the file cannot be put in WAL mode");
        return Result::Failed;
    }
    q.finish();
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return failedWith(q.lastError(), reason);
    return Result::Ready;
}

} // namespace

Result classify(const QSqlError &error)
{
    switch (error.nativeErrorCode().toInt() & 0xff) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return Result::Busy;
    case 1: // SQLITE_ERROR: the tables are not the ones this program made
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return Result::Broken;
    default:
        return Result::Failed;
    }
}

Result prepare(QSqlDatabase &db, QString *reason)
{
    QSqlQuery q(db);
    bool ok = false;
    // The version is read before anything is written: a later version's file stays as it is.
    int version = userVersion(q, &ok);
    if (!ok)
        return failedWith(q.lastError(), reason);
    if (version > kVersion) {
        *reason = QStringLiteral("made by a newer version of Quorvex.");
        return Result::Newer;
    }
    if (version == kVersion) {
        const Result columns = checkColumns(db, reason);
        return columns == Result::Ready ? writeAheadLog(q, reason) : columns;
    }

    // Upgraded before the file goes into WAL mode: a file found broken on the way is left
    // exactly as it was.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return failedWith(q.lastError(), reason);
    const auto rollBack = [&q](Result result) {
        q.exec(QStringLiteral("ROLLBACK"));
        return result;
    };
    // Another program may have upgraded the file while this one waited for it.
    version = userVersion(q, &ok);
    if (!ok)
        return rollBack(failedWith(q.lastError(), reason));
    if (version > kVersion) {
        *reason = QStringLiteral("made by a newer version of Quorvex.");
        return rollBack(Result::Newer);
    }
    for (const Step &step : steps()) {
        if (step.version <= version)
            continue;
        for (const QString &sql : step.statements) {
            if (!q.exec(sql))
                return rollBack(failedWith(q.lastError(), reason));
        }
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kVersion)))
        return rollBack(failedWith(q.lastError(), reason));
    const Result columns = checkColumns(db, reason);
    if (columns != Result::Ready)
        return rollBack(columns);
    if (!q.exec(QStringLiteral("COMMIT")))
        return rollBack(failedWith(q.lastError(), reason));
    return writeAheadLog(q, reason);
}

} // namespace JournalSchema
