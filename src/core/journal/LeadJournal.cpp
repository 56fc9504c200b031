#include "LeadJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <algorithm>

namespace {

// SQLite's primary result codes that mean the file is not a database we can read.
const QString kNotADatabase = QStringLiteral("26");
const QString kCorrupt = QStringLiteral("11");

// The values of a row: the columns of the list, then the place id, in the table's column order.
QString leadColumnList()
{
    QString columns = QStringLiteral("place_id");
    for (const QString &caption : resultColumnCaptions())
        columns += QStringLiteral(", \"") + caption + QLatin1Char('"');
    return columns;
}

QString schemaLeads()
{
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS leads(id INTEGER PRIMARY KEY, "
                                 "run_id INTEGER REFERENCES runs(id), found_at TEXT, "
                                 "place_id TEXT");
    for (const QString &caption : resultColumnCaptions())
        sql += QStringLiteral(", \"") + caption + QStringLiteral("\" TEXT");
    return sql + QLatin1Char(')');
}

// Empty values are stored as empty texts, never as NULL: the values exactly as listed.
const QString &stored(const QString &value)
{
    static const QString empty = QStringLiteral("");
    return value.isNull() ? empty : value;
}

QString programName(LeadJournal::Program program)
{
    return program == LeadJournal::Program::Desktop ? QStringLiteral("desktop")
                                                    : QStringLiteral("cli");
}

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

size_t idHash(QStringView id)
{
    return qHash(id, size_t(0));
}

int connectionCounter = 0;

} // namespace

LeadJournal::LeadJournal(const QString &fileName, Program program, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_program(program)
    , m_connection(QStringLiteral("quorvex-journal-%1").arg(++connectionCounter))
{
    m_commitTimer.setSingleShot(true);
    m_commitTimer.setInterval(kLatencyMs);
    connect(&m_commitTimer, &QTimer::timeout, this, &LeadJournal::commitPending);
}

LeadJournal::~LeadJournal()
{
    if (m_open) {
        // Closing the program during a run stops it.
        if (m_runId != 0)
            runEnded(RunOutcome::Stopped);
        commitPending();
    }
    disconnectFile();
}

QString LeadJournal::defaultFileName()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Velmora/Quorvex/leads.sqlite");
}

bool LeadJournal::open()
{
    if (m_open)
        return true;
    if (m_failed)
        return false;
    const QFileInfo info(m_fileName);
    if (!QDir().mkpath(info.absolutePath())) {
        fail(QStringLiteral("cannot make the folder %1").arg(info.absolutePath()));
        return false;
    }
    QString reason;
    bool broken = false;
    if (!connectFile(&reason, &broken)) {
        if (!broken || !setAside(&reason) || !connectFile(&reason, &broken)) {
            fail(reason);
            return false;
        }
    }
    if (!prepareSchema(&reason) || !takeSession(&reason)) {
        fail(reason);
        return false;
    }
    m_insertLead = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    QString placeholders;
    for (int i = 0; i < RowValueCount + 2; ++i)
        placeholders += i ? QStringLiteral(", ?") : QStringLiteral("?");
    if (!m_insertLead->prepare(QStringLiteral("INSERT INTO leads(run_id, found_at, ")
            + leadColumnList() + QStringLiteral(") VALUES(") + placeholders + QLatin1Char(')'))) {
        failWith(m_insertLead->lastError());
        return false;
    }
    m_open = true;
    return true;
}

bool LeadJournal::connectFile(QString *reason, bool *broken)
{
    *broken = false;
    if (!QFile::exists(m_fileName)) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *reason = QStringLiteral("cannot create %1: %2").arg(m_fileName, file.errorString());
            return false;
        }
    }
    // Leads are the user's business alone; SQLite gives its side files the same mode.
    QFile::setPermissions(m_fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (!db.isValid()) {
        *reason = QStringLiteral("the SQLite driver of Qt is not installed");
        return false;
    }
    db.setDatabaseName(m_fileName);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *reason = db.lastError().databaseText();
        return false;
    }
    QSqlQuery check(db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
        const QString code = check.lastError().nativeErrorCode();
        *broken = code == kNotADatabase || code == kCorrupt;
        *reason = check.lastError().databaseText();
        return false;
    }
    if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
        *broken = true;
        *reason = QStringLiteral("the file failed its integrity check");
        return false;
    }
    return true;
}

void LeadJournal::disconnectFile()
{
    m_insertLead.reset();
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool LeadJournal::setAside(QString *reason)
{
    disconnectFile();
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString brokenName = m_fileName + QStringLiteral(".broken-") + stamp;
    if (!QFile::rename(m_fileName, brokenName)) {
        *reason = QStringLiteral("cannot rename %1 to %2").arg(m_fileName, brokenName);
        return false;
    }
    // A write-ahead log beside a damaged file belongs to it, never to the new one.
    for (const QString &side : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFile::exists(m_fileName + side)) {
            QFile::rename(m_fileName + side, brokenName + side);
            QFile::remove(m_fileName + side);
        }
    }
    emit notice(QStringLiteral("The lead journal %1 could not be read: it was renamed to %2 and "
                               "a new journal was made.")
                    .arg(QFileInfo(m_fileName).fileName(), QFileInfo(brokenName).fileName()));
    return true;
}

bool LeadJournal::prepareSchema(QString *reason)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    const auto failed = [&q, reason] {
        *reason = q.lastError().databaseText();
        return false;
    };
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return failed();
    if (!q.next() || q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive)) {
        *reason = QStringLiteral("the file cannot be put in WAL mode");
        return false;
    }
    if (!q.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
        return failed();
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failed();
    if (q.value(0).toLongLong() >= kSchemaVersion)
        return true;
    const QStringList statements = {
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS runs(id INTEGER PRIMARY KEY, session INTEGER, "
                       "started_at TEXT, ended_at TEXT, source TEXT, category TEXT, "
                       "location TEXT, radius INTEGER, outcome TEXT)"),
        schemaLeads(),
        QStringLiteral("CREATE INDEX IF NOT EXISTS leads_place_id ON leads(place_id)"),
        // Every start of a program that keeps the journal, and whose rows it listed again.
        QStringLiteral("CREATE TABLE IF NOT EXISTS starts(session INTEGER PRIMARY KEY, "
                       "started_at TEXT, program TEXT, restored_from INTEGER)"),
        QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion),
        QStringLiteral("COMMIT"),
    };
    for (const QString &sql : statements) {
        if (!q.exec(sql)) {
            const bool result = failed();
            q.exec(QStringLiteral("ROLLBACK"));
            return result;
        }
    }
    return true;
}

bool LeadJournal::takeSession(QString *reason)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // Two programs may start at once: the number is taken and written in one write transaction.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *reason = q.lastError().databaseText();
        return false;
    }
    bool ok = q.exec(QStringLiteral("SELECT max(coalesce((SELECT max(session) FROM starts), 0), "
                                    "coalesce((SELECT max(session) FROM runs), 0))"))
        && q.next();
    if (ok) {
        m_session = q.value(0).toLongLong() + 1;
        ok = q.prepare(
            QStringLiteral("INSERT INTO starts(session, started_at, program) VALUES(?, ?, ?)"));
        q.addBindValue(m_session);
        q.addBindValue(nowText());
        q.addBindValue(programName(m_program));
        ok = ok && q.exec() && q.exec(QStringLiteral("COMMIT"));
    }
    if (!ok) {
        *reason = q.lastError().databaseText();
        q.exec(QStringLiteral("ROLLBACK"));
    }
    return ok;
}

void LeadJournal::fail(const QString &reason)
{
    const bool wasOpen = m_open;
    m_open = false;
    m_failed = true;
    m_runId = 0;
    m_pending.clear();
    m_commitTimer.stop();
    if (wasOpen || QSqlDatabase::contains(m_connection)) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            if (db.isOpen())
                db.rollback();
        }
        disconnectFile();
    }
    emit notice(QStringLiteral("Journal not written: ") + reason);
}

void LeadJournal::failWith(const QSqlError &error)
{
    fail(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QString LeadJournal::timeText(qint64 secondsSinceEpoch)
{
    if (secondsSinceEpoch != m_timeSecond) {
        m_timeSecond = secondsSinceEpoch;
        m_timeText
            = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC).toString(Qt::ISODate);
    }
    return m_timeText;
}

bool LeadJournal::runStarted(const RunDescription &run)
{
    if (!open())
        return false;
    commitPending();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT INTO runs(session, started_at, source, category, location, "
                             "radius) VALUES(?, ?, ?, ?, ?, ?)"));
    q.addBindValue(m_session);
    q.addBindValue(nowText());
    q.addBindValue(stored(run.source));
    q.addBindValue(stored(run.category));
    q.addBindValue(stored(run.location));
    q.addBindValue(run.radius);
    if (!q.exec()) {
        failWith(q.lastError());
        return false;
    }
    m_runId = q.lastInsertId().toLongLong();
    if (run.skipKnown)
        loadKnownIds();
    else
        m_known = {};
    return m_open;
}

void LeadJournal::rowListed(const LeadRow &row)
{
    if (!m_open || m_runId == 0)
        return;
    if (m_pending.empty()) {
        // A batch of a busy run holds thousands of rows; growing to that anew costs more than
        // keeping the room.
        m_pending.reserve(4096);
        m_sincePending.start();
        m_commitTimer.start();
    }
    m_pending.push_back({ row, m_runId, QDateTime::currentSecsSinceEpoch() });
    m_listedHere.push_back(idHash(row[PlaceIdValue]));
    // The timer needs the event loop; a run that keeps it busy must not hold rows back longer.
    if (m_sincePending.elapsed() >= kLatencyMs)
        commitPending();
}

void LeadJournal::commitPending()
{
    m_commitTimer.stop();
    if (m_pending.empty() || !m_open)
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        failWith(db.lastError());
        return;
    }
    QSqlQuery &insert = *m_insertLead;
    for (const Pending &pending : m_pending) {
        insert.bindValue(0, pending.runId);
        insert.bindValue(1, timeText(pending.foundAt));
        insert.bindValue(2, stored(pending.row[PlaceIdValue]));
        for (int c = 0; c < ColumnCount; ++c)
            insert.bindValue(3 + c, stored(pending.row[size_t(c)]));
        if (!insert.exec()) {
            failWith(insert.lastError());
            return;
        }
    }
    if (!db.commit()) {
        failWith(db.lastError());
        return;
    }
    m_pending.clear();
}

void LeadJournal::flush()
{
    commitPending();
}

void LeadJournal::runEnded(RunOutcome outcome)
{
    commitPending();
    if (!m_open || m_runId == 0)
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE runs SET ended_at = ?, outcome = ? WHERE id = ?"));
    q.addBindValue(nowText());
    q.addBindValue(outcome == RunOutcome::Stopped ? QStringLiteral("stopped")
            : outcome == RunOutcome::Failed        ? QStringLiteral("failed")
                                                   : QStringLiteral("completed"));
    q.addBindValue(m_runId);
    m_runId = 0;
    if (!q.exec())
        failWith(q.lastError());
}

qsizetype LeadJournal::loadKnownIds()
{
    m_known.clear();
    if (!m_open && !open())
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // All ids in one text: a row each through the driver costs several times the reading.
    if (!q.exec(QStringLiteral("SELECT group_concat(place_id, char(31)) FROM leads"))
        || !q.next()) {
        failWith(q.lastError());
        return 0;
    }
    const QString ids = q.value(0).toString();
    q.finish();
    if (!ids.isNull()) {
        m_known.reserve(size_t(ids.size() / 8));
        const QStringView all(ids);
        qsizetype start = 0;
        for (qsizetype end; (end = all.indexOf(QChar(31), start)) >= 0; start = end + 1)
            m_known.push_back(idHash(all.sliced(start, end - start)));
        m_known.push_back(idHash(all.sliced(start)));
    }
    std::sort(m_known.begin(), m_known.end());
    m_known.erase(std::unique(m_known.begin(), m_known.end()), m_known.end());
    return qsizetype(m_known.size());
}

bool LeadJournal::knownFromEarlierRun(const QString &placeId) const
{
    return std::binary_search(m_known.begin(), m_known.end(), idHash(placeId));
}

void LeadJournal::noteRelisted(const std::vector<LeadRow> &rows)
{
    for (const LeadRow &row : rows)
        m_listedHere.push_back(idHash(row[PlaceIdValue]));
}

void LeadJournal::rowsDeleted(const QStringList &placeIds)
{
    // Rows that never came from the journal need no work here.
    if (m_known.empty() && m_listedHere.empty())
        return;
    std::vector<size_t> forgotten;
    QStringList inFile;
    forgotten.reserve(size_t(placeIds.size()));
    std::sort(m_listedHere.begin(), m_listedHere.end());
    for (const QString &id : placeIds) {
        const size_t hash = idHash(id);
        forgotten.push_back(hash);
        if (std::binary_search(m_listedHere.begin(), m_listedHere.end(), hash))
            inFile.append(id);
    }
    std::sort(forgotten.begin(), forgotten.end());
    m_known.erase(std::remove_if(m_known.begin(), m_known.end(),
                      [&forgotten](size_t hash) {
                          return std::binary_search(forgotten.begin(), forgotten.end(), hash);
                      }),
        m_known.end());

    commitPending();
    if (!m_open || inFile.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        failWith(db.lastError());
        return;
    }
    // Every row of the place goes, earlier starts' rows too: a deleted lead is forgotten.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM leads WHERE place_id = ?"));
    for (const QString &id : inFile) {
        q.bindValue(0, stored(id));
        if (!q.exec()) {
            failWith(q.lastError());
            return;
        }
    }
    if (!db.commit())
        failWith(db.lastError());
}

std::vector<qint64> LeadJournal::previousSessions()
{
    std::vector<qint64> sessions;
    if (!m_open)
        return sessions;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT max(session) FROM starts WHERE program = ? AND session < ?"));
    q.addBindValue(programName(m_program));
    q.addBindValue(m_session);
    if (!q.exec() || !q.next() || q.value(0).isNull())
        return sessions;
    qint64 session = q.value(0).toLongLong();
    // A start that listed its previous start's rows again hands them on.
    while (session > 0) {
        sessions.push_back(session);
        q.prepare(QStringLiteral("SELECT restored_from FROM starts WHERE session = ?"));
        q.addBindValue(session);
        if (!q.exec() || !q.next() || q.value(0).isNull())
            break;
        const qint64 from = q.value(0).toLongLong();
        if (from >= session)
            break;
        session = from;
    }
    return sessions;
}

QString LeadJournal::sessionFilter()
{
    QStringList numbers;
    for (qint64 session : previousSessions())
        numbers.append(QString::number(session));
    if (numbers.isEmpty())
        return {};
    return QStringLiteral(" WHERE run_id IN (SELECT id FROM runs WHERE session IN (")
        + numbers.join(QLatin1Char(',')) + QStringLiteral("))");
}

qint64 LeadJournal::previousSessionRowCount()
{
    commitPending();
    const QString filter = sessionFilter();
    if (filter.isEmpty())
        return 0;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    if (!q.exec(QStringLiteral("SELECT count(*) FROM leads") + filter) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

std::vector<LeadRow> LeadJournal::previousSessionRows()
{
    std::vector<LeadRow> rows;
    commitPending();
    const QString filter = sessionFilter();
    if (filter.isEmpty())
        return rows;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ") + leadColumnList() + QStringLiteral(" FROM leads")
            + filter + QStringLiteral(" ORDER BY id")))
        return rows;
    while (q.next()) {
        LeadRow row;
        row[PlaceIdValue] = q.value(0).toString();
        for (int c = 0; c < ColumnCount; ++c)
            row[size_t(c)] = q.value(1 + c).toString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void LeadJournal::recordRestore()
{
    const std::vector<qint64> sessions = previousSessions();
    if (sessions.empty())
        return;
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("UPDATE starts SET restored_from = ? WHERE session = ?"));
    q.addBindValue(sessions.front());
    q.addBindValue(m_session);
    if (!q.exec())
        failWith(q.lastError());
}
