/*
 * Keeps a journal of found leads in a SQLite file: changes are queued as they arrive and written
 * together, all of them or none, in one transaction. Control meets in writeQueued, which connects
 * if needed, runs the reads that waited for the connection, takes a session number if one is due,
 * and applies the queue in order. A busy file leaves the queue as it is and starts a retry timer,
 * while any other error ends the journal for good through fail. A run's start has to be queued
 * before its rows and its end, because they look up the row id that it stores.
 */
#include "JournalWorker.h"

#include "sources/PlaceSource.h"

#include "JournalFileLock.h"
#include "JournalSchema.h"
#include "places/PlaceIds.h"
#include "places/ResultColumns.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// Pause before another attempt on a busy file, used for queued writes as well as for the repeated
// read in loadKnownIds.
constexpr int kRetryMs = 250;
// Short, so that the thread stays free to answer while another program holds the file; the
// changes wait in the queue, not in SQLite.
constexpr int kBusyTimeoutMs = 200;

// Qt finds connections by name across the whole process, so each worker takes a number of its own.
// The counter is atomic because workers may be made on different threads.
std::atomic<int> connectionCounter { 0 };

// The values of a row: the place id, then the columns of the list, in the table's names.
QString leadColumnList()
{
    // The captions serve as column names and are quoted because they can hold spaces, giving for
    // instance place_id, "First Found". Nothing is escaped here, so a caption must not contain a
    // double quote.
    QString columns = QStringLiteral("place_id");
    for (const QString &caption : resultColumnCaptions())
        columns += QStringLiteral(", \"") + caption + QLatin1Char('"');
    return columns;
}

// Empty values are stored as empty texts, never as NULL: the values exactly as listed.
const QString &stored(const QString &value)
{
    // Static, because a reference to it is returned. In the other case the result refers to the
    // argument and lives no longer than that does.
    static const QString empty = QStringLiteral("");
    return value.isNull() ? empty : value;
}

QString outcomeText(RunOutcome outcome)
{
    // These texts go into the outcome column of runs, where users can query them, so changing one
    // splits old rows from new ones.
    switch (outcome) {
    case RunOutcome::Stopped:
        return QStringLiteral("stopped");
    case RunOutcome::Failed:
        return QStringLiteral("failed");
    case RunOutcome::Completed:
        break;
    }
    return QStringLiteral("completed");
}

QString errorText(const QSqlError &error)
{
    // Prefers SQLite's own message and falls back to Qt's combined text when the driver gave none.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

} // namespace

size_t journalIdHash(QStringView id)
{
    // The seed is fixed at zero so that hashes made in different places can be compared. The list
    // of known places holds these hashes and not the ids, so whoever looks an id up there has to
    // hash it with this function.
    return qHash(id, size_t(0));
}

JournalWorker::JournalWorker(const QString &fileName, bool desktop, int latencyMs)
    : m_fileName(fileName)
    , m_desktop(desktop)
    , m_connection(QStringLiteral("quorvex-journal-%1").arg(++connectionCounter))
    , m_busyTimeoutMs(kBusyTimeoutMs)
{
    // Children, so that they move to the journal's thread with the worker.
    for (QTimer *timer : { &m_batch, &m_retry, &m_waitNotice }) {
        timer->setParent(this);
        timer->setSingleShot(true);
    }
    m_batch.setInterval(latencyMs);
    m_retry.setInterval(kRetryMs);
    m_waitNotice.setInterval(30000);
    connect(&m_batch, &QTimer::timeout, this, &JournalWorker::writeQueued);
    connect(&m_retry, &QTimer::timeout, this, &JournalWorker::writeQueued);
    connect(&m_waitNotice, &QTimer::timeout, this, [this] {
        emit notice(QStringLiteral("Journal waiting: the file is in use by another program."));
    });
}

JournalWorker::~JournalWorker()
{
    // Harmless after finish: closeConnection checks what is still there before it lets go of it.
    closeConnection();
}

// The first call connects and writes what is queued. A later call has an effect only when it is
// the first to ask for a session, so a file opened just for a delete can still get its session
// afterwards.
void JournalWorker::open(bool takeSession)
{
    if (m_failed)
        return;
    const bool first = !m_opening;
    m_opening = true;
    if (takeSession && !m_wantSession) {
        m_wantSession = true;
        // Asked before the session is taken: the read runs at once or as soon as the file is
        // connected, and in both cases ahead of takeSession. The count therefore concerns earlier
        // starts.
        if (m_desktop)
            countPrevious();
    }
    if (first || takeSession)
        writeQueued();
}

void JournalWorker::add(JournalChange change)
{
    ++m_received;
    // With the journal off, a delete still reaches a file that exists; no file is made for it.
    if (!m_failed && !m_opening && change.kind == JournalChange::Kind::Forget
        && QFileInfo::exists(m_fileName)) {
        // Queued before open is called, because open ends in writeQueued and that call is the one
        // that carries out the delete. No session is asked for, so none is recorded for it.
        m_queue.push_back(std::move(change));
        open(false);
        return;
    }
    if (m_failed || !m_opening) {
        // A dropped change is still answered with the running count, so a sender that compares it
        // with what it sent does not wait for a write that will not come.
        emit written(m_received);
        return;
    }
    const bool rows = change.kind == JournalChange::Kind::Rows;
    m_queue.push_back(std::move(change));
    // Rows wait for the batch timer, which later rows do not restart, so the delay counts from the
    // first waiting row. Other kinds are written at once and take the rows queued before them
    // along, which keeps the order.
    if (!rows)
        writeQueued();
    else if (!m_batch.isActive() && !m_retry.isActive())
        m_batch.start();
}

// Skips the batch delay but not the pause after a busy file: while m_retry runs, writeQueued
// returns without trying.
void JournalWorker::writeNow()
{
    writeQueued();
}

void JournalWorker::waitForFile()
{
    // Signal and notice timer start only on the first busy attempt of a wait. Later attempts just
    // start m_retry again, so the notice appears once, 30 seconds into the wait, and not with each
    // retry.
    if (!m_waiting) {
        m_waiting = true;
        emit waitingForFile(true);
        m_waitNotice.start();
    }
    m_retry.start();
}

void JournalWorker::doneWaiting()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_waitNotice.stop();
    emit waitingForFile(false);
}

JournalWorker::Step JournalWorker::connectFile()
{
    if (m_connected)
        return Step::Done;
    // The lock object outlives a busy attempt, so a retry goes straight on to tryLockOpening and
    // does not make the folder and the lock file again.
    if (!m_lock) {
        const QString folder = QFileInfo(m_fileName).absolutePath();
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("cannot make the folder %1").arg(folder));
            return Step::Failed;
        }
        m_lock = std::make_unique<JournalFileLock>(m_fileName);
        if (!m_lock->isValid()) {
            fail(QStringLiteral("cannot open %1.lock: %2").arg(m_fileName, m_lock->errorString()));
            m_lock.reset();
            return Step::Failed;
        }
    }
    // Held until this method returns, so that checking the file, upgrading its layout and setting
    // a broken one aside are not mixed with the same steps in another program.
    if (!m_lock->tryLockOpening())
        return Step::Busy;
    const auto unlock = qScopeGuard([this] {
        if (m_lock)
            m_lock->unlockOpening();
    });
    // Runs at most twice. The first turn may find a broken file and rename it; the second then
    // makes a new one, and m_setAside stops a further rename.
    for (;;) {
        QString reason;
        Step step = openConnection(&reason);
        if (step == Step::Failed) {
            // openConnection says a broken file by an empty reason; a new file made in its place
            // is not set aside again.
            const bool broken = reason.isEmpty();
            // When setAside refuses, it fills in the reason, which is then reported. If the file
            // made in its place is broken as well, the reason is still empty and m_brokenReason is
            // reported.
            if (broken && !m_setAside && setAside(&reason))
                continue;
            fail(reason.isEmpty() ? m_brokenReason : reason);
            return Step::Failed;
        }
        // The connection stays open, so the next attempt carries on with it.
        if (step == Step::Busy)
            return step;
        break;
    }
    // Prepared only now because the statements name the columns of the current layout, which the
    // file is sure to have only after JournalSchema::prepare. They are kept for the life of the
    // connection, and closeConnection has to drop them before it.
    m_insertLead = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    QString placeholders;
    // Two more than the values of a row, for run_id and found_at at the front. The order of the
    // placeholders is the order in which apply binds them.
    for (int i = 0; i < RowValueCount + 2; ++i)
        placeholders += i ? QStringLiteral(", ?") : QStringLiteral("?");
    if (!m_insertLead->prepare(QStringLiteral("INSERT INTO leads(run_id, found_at, ")
            + leadColumnList() + QStringLiteral(") VALUES(") + placeholders + QLatin1Char(')'))) {
        fail(errorText(m_insertLead->lastError()));
        return Step::Failed;
    }
    // A row written while it was held back is listed with what was filled in since (the mail
    // check's columns): its values are written again.
    QString assignments;
    for (const QString &caption : resultColumnCaptions())
        assignments += (assignments.isEmpty() ? QStringLiteral("\"") : QStringLiteral(", \""))
            + caption + QStringLiteral("\" = ?");
    m_refreshLead = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    if (!m_refreshLead->prepare(QStringLiteral("UPDATE leads SET ") + assignments
            + QStringLiteral(" WHERE run_id = ? AND place_id = ?"))) {
        fail(errorText(m_refreshLead->lastError()));
        return Step::Failed;
    }
    // The row ids are the order of the list: a row written while it was held back takes the
    // next id when it is listed (unless nothing came after it).
    m_moveLead = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connection, false));
    // With ids 1 to 5, moving row 3 gives it id 6 and leaves a gap at 3. Row 5 is already last and
    // stays as it is, so repeated moves of the last row do not use up ids.
    if (!m_moveLead->prepare(QStringLiteral(
            "UPDATE leads SET id = (SELECT max(id) FROM leads) + 1 WHERE run_id = ? AND "
            "place_id = ? AND id <> (SELECT max(id) FROM leads)"))) {
        fail(errorText(m_moveLead->lastError()));
        return Step::Failed;
    }
    m_connected = true;
    return Step::Done;
}

// Failed with an empty reason: the file is broken (why is in m_brokenReason).
JournalWorker::Step JournalWorker::openConnection(QString *reason)
{
    // A connection left by a busy attempt is used again. Only a new one needs the file made, the
    // driver loaded and the shared hold on the file taken.
    if (!QSqlDatabase::contains(m_connection)) {
        // Made exclusively: of two programs starting at once, the second opens the first's file.
        const QByteArray name = QFile::encodeName(m_fileName);
        // An existing file is the usual case and shows as EEXIST, which is no error here. Any
        // other errno ends the attempt. The descriptor is closed at once, since SQLite opens the
        // file by name.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        else if (errno != EEXIST) {
            *reason = QStringLiteral("cannot create %1: %2")
                          .arg(m_fileName, QString::fromLocal8Bit(std::strerror(errno)));
            return Step::Failed;
        }
        // Leads are the user's business alone; SQLite gives its side files the same mode.
        QFile::setPermissions(m_fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        if (!db.isValid()) {
            *reason = QStringLiteral("the SQLite driver of Qt is not installed");
            return Step::Failed;
        }
        db.setDatabaseName(m_fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
        if (!db.open()) {
            *reason = errorText(db.lastError());
            return Step::Failed;
        }
        // The shared hold tells other programs that the file is in use; tryTakeUseAlone in
        // setAside relies on it.
        m_lock->shareUse();
        m_checked = false;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    JournalSchema::Result result = JournalSchema::Result::Ready;
    QString why;
    // The check reads through the file, so it is done once for a connection. If only the layout
    // step was busy, the retry goes straight to that step.
    if (!m_checked) {
        QSqlQuery check(db);
        if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
            // A failed statement does not mean damage by itself: classify tells a file in use,
            // which is tried again, from a broken one, which is set aside. An answer other than
            // "ok" means broken.
            why = errorText(check.lastError());
            result = JournalSchema::classify(check.lastError());
        } else if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
            why = QStringLiteral("the file failed its integrity check");
            result = JournalSchema::Result::Broken;
        } else {
            m_checked = true;
        }
    }
    if (result == JournalSchema::Result::Ready)
        result = JournalSchema::prepare(db, &why);
    switch (result) {
    case JournalSchema::Result::Ready:
        return Step::Done;
    case JournalSchema::Result::Busy:
        return Step::Busy;
    case JournalSchema::Result::Broken:
        m_brokenReason = why;
        // The empty reason is the sign by which connectFile knows a broken file. The other
        // failures must give a text, or the file would be renamed.
        reason->clear();
        return Step::Failed;
    case JournalSchema::Result::Newer:
    case JournalSchema::Result::Failed:
        // A newer or unwritable file is reported with its reason and stays where it is.
        break;
    }
    *reason = why;
    return Step::Failed;
}

bool JournalWorker::setAside(QString *reason)
{
    // A file that another program has open is never taken from under it.
    if (!m_lock->tryTakeUseAlone()) {
        // The connection is still open at this point, so the shared hold is taken up again before
        // giving up. The same goes for a failed rename below.
        m_lock->shareUse();
        *reason = QStringLiteral("the file is damaged (%1) and another program has it open")
                      .arg(m_brokenReason);
        return false;
    }
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString brokenName = m_fileName + QStringLiteral(".broken-") + stamp;
    // Renamed while the connection is still open: SQLite then sees that the file has moved and
    // folds nothing of the write-ahead log into it when the connection closes. The log and its
    // index belong to the damaged file, never to the new one.
    if (!QFile::rename(m_fileName, brokenName)) {
        m_lock->shareUse();
        *reason = QStringLiteral("cannot rename %1 to %2").arg(m_fileName, brokenName);
        return false;
    }
    // A side file that cannot be renamed is removed, because SQLite would otherwise find the old
    // log next to the new file of the same name.
    for (const QString &side : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFile::exists(m_fileName + side)
            && !QFile::rename(m_fileName + side, brokenName + side))
            QFile::remove(m_fileName + side);
    }
    // Needed before the next turn in connectFile: openConnection uses a connection of this name
    // again if there is one, and this one still belongs to the renamed file.
    closeConnection();
    m_setAside = true;
    emit notice(QStringLiteral("The lead journal %1 could not be read: it was renamed to %2 and "
                               "a new journal was made.")
                    .arg(QFileInfo(m_fileName).fileName(), QFileInfo(brokenName).fileName()));
    return true;
}

// Can be called at any time and more than once. The queries go first, then the connection, then
// the hold on the file, so that other programs see the file as free only after SQLite has closed
// it.
void JournalWorker::closeConnection()
{
    m_insertLead.reset();
    m_refreshLead.reset();
    m_moveLead.reset();
    m_connected = false;
    m_checked = false;
    if (QSqlDatabase::contains(m_connection)) {
        {
            // The handle lives in a block of its own because removeDatabase expects that no
            // QSqlDatabase object for the connection is left.
            QSqlDatabase db = QSqlDatabase::database(m_connection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_connection);
    }
    if (m_lock)
        m_lock->releaseUse();
}

void JournalWorker::fail(const QString &reason)
{
    // Only the first failure is reported. The flag is set before anything is emitted or run, so
    // reads called from here see it and skip the file.
    if (m_failed)
        return;
    m_failed = true;
    m_queue.clear();
    m_batch.stop();
    m_retry.stop();
    doneWaiting();
    emit failed(QStringLiteral("Journal not written: ") + reason);
    emit written(m_received);
    // Whoever waits for an answer gets an empty one.
    const std::vector<std::function<void()>> reads = std::move(m_afterConnect);
    m_afterConnect.clear();
    for (const auto &read : reads)
        read();
    // The step that failed may still hold a query on the connection; it goes after that step.
    QMetaObject::invokeMethod(
        this, [this] { closeConnection(); }, Qt::QueuedConnection);
}

// Returns false in all cases, so a caller can write exec() || fromError(...) and get the result
// and the cause in one expression. Busy is what decides between another try and the end of the
// journal.
bool JournalWorker::fromError(const QSqlError &error, QString *reason, bool *busy)
{
    *reason = errorText(error);
    *busy = JournalSchema::classify(error) == JournalSchema::Result::Busy;
    return false;
}

QString JournalWorker::timeText(qint64 secondsSinceEpoch)
{
    // Rows of a batch often share a second, so the last text is kept and made again only when the
    // second changes. Second 0 gives 1970-01-01T00:00:00Z.
    if (secondsSinceEpoch != m_timeSecond) {
        m_timeSecond = secondsSinceEpoch;
        m_timeText
            = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::UTC).toString(Qt::ISODate);
    }
    return m_timeText;
}

void JournalWorker::writeQueued()
{
    m_batch.stop();
    // A file in use is tried again when the retry time is up, not before.
    if (m_failed || !m_opening || m_retry.isActive())
        return;
    if (!m_connected) {
        const Step step = connectFile();
        if (step == Step::Busy)
            waitForFile();
        if (step != Step::Done)
            return;
        // The reads run before the queue is written, so they see the file without the waiting
        // changes. loadKnownIds adds those itself.
        const std::vector<std::function<void()>> reads = std::move(m_afterConnect);
        m_afterConnect.clear();
        for (const auto &read : reads)
            read();
        // A read can end the journal through fail, which has then already emptied the queue and
        // answered.
        if (m_failed)
            return;
    }
    // Session numbers start at 1, so 0 means that none has been taken yet.
    const bool sessionDue = m_wantSession && m_session == 0;
    if (m_queue.empty() && !sessionDue) {
        doneWaiting();
        emit written(m_received);
        return;
    }

    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    QString reason;
    bool busy = false;
    // IMMEDIATE takes the write lock at the start. A file in use is thus noticed before any change
    // is applied, and no other program can write between the reading of the highest session and
    // the insert in takeSession.
    bool ok = q.exec(QStringLiteral("BEGIN IMMEDIATE")) || fromError(q.lastError(), &reason, &busy);
    if (!ok) {
        if (busy)
            waitForFile();
        else
            fail(reason);
        return;
    }
    // Applying the queue changes these three along with the file. They are copied so that a
    // rollback can put them back; otherwise m_runIds would point to runs that the file does not
    // have.
    const QHash<int, qint64> runIds = m_runIds;
    const qint64 session = m_session;
    const bool counted = m_counted;
    if (sessionDue)
        ok = takeSession(&reason, &busy);
    for (auto it = m_queue.cbegin(); ok && it != m_queue.cend(); ++it)
        ok = apply(*it, &reason, &busy);
    if (ok)
        ok = q.exec(QStringLiteral("COMMIT")) || fromError(q.lastError(), &reason, &busy);
    if (!ok) {
        // On a busy file the queue is untouched, so the next attempt applies it again from its
        // first change. On other errors fail drops it.
        q.exec(QStringLiteral("ROLLBACK"));
        m_runIds = runIds;
        m_session = session;
        m_counted = counted;
        if (busy)
            waitForFile();
        else
            fail(reason);
        return;
    }
    for (JournalChange &change : m_queue) {
        // Only after the commit may the batches be emptied and handed back, since a rollback would
        // need their rows again.
        if (change.rows) {
            change.rows->clear();
            emit spareBatch(std::move(change.rows));
        }
    }
    m_queue.clear();
    // Announced only once the number is committed, as a rolled back number may go to another
    // program.
    if (m_session != session)
        emit sessionTaken(m_session);
    doneWaiting();
    emit written(m_received);
}

bool JournalWorker::takeSession(QString *reason, bool *busy)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Taken and written in one write transaction: two programs starting at once get two numbers.
    if (!q.exec(QStringLiteral("SELECT max(coalesce((SELECT max(session) FROM starts), 0), "
                               "coalesce((SELECT max(session) FROM runs), 0))"))
        || !q.next())
        return fromError(q.lastError(), reason, busy);
    // Both tables count: with 4 as the highest in starts and 6 in runs the new session is 7. In an
    // empty journal it is 1.
    const qint64 session = q.value(0).toLongLong() + 1;
    q.finish();
    q.prepare(QStringLiteral(
        "INSERT INTO starts(session, started_at, program, counted) VALUES(?, ?, ?, 0)"));
    q.addBindValue(session);
    q.addBindValue(timeText(QDateTime::currentSecsSinceEpoch()));
    q.addBindValue(m_desktop ? QStringLiteral("desktop") : QStringLiteral("cli"));
    if (!q.exec())
        return fromError(q.lastError(), reason, busy);
    m_session = session;
    return true;
}

bool JournalWorker::apply(const JournalChange &change, QString *reason, bool *busy)
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Marks this start as one whose rows the next start may offer. Without a session there is no
    // row to mark, which counts as success. A null restoredFrom leaves the restored_from column
    // alone.
    const auto markCounted = [&](const QVariant &restoredFrom) {
        if (m_session == 0)
            return true;
        q.prepare(restoredFrom.isNull()
                ? QStringLiteral("UPDATE starts SET counted = 1 WHERE session = ?")
                : QStringLiteral(
                    "UPDATE starts SET counted = 1, restored_from = ? WHERE session = ?"));
        if (!restoredFrom.isNull())
            q.addBindValue(restoredFrom);
        q.addBindValue(m_session);
        if (!q.exec())
            return fromError(q.lastError(), reason, busy);
        m_counted = true;
        return true;
    };
    switch (change.kind) {
    case JournalChange::Kind::StartRun: {
        q.prepare(QStringLiteral("INSERT INTO runs(session, started_at, source, category, "
                                 "location, radius) VALUES(?, ?, ?, ?, ?, ?)"));
        q.addBindValue(m_session);
        q.addBindValue(timeText(change.at));
        q.addBindValue(stored(change.description.source));
        q.addBindValue(stored(change.description.category));
        q.addBindValue(stored(change.description.location));
        q.addBindValue(change.description.radius);
        if (!q.exec())
            return fromError(q.lastError(), reason, busy);
        // Later changes name the run by the caller's number, and this map turns it into the row
        // id. An unknown number would give 0, so this has to come before the run's rows, also
        // within one transaction.
        m_runIds.insert(change.run, q.lastInsertId().toLongLong());
        return true;
    }
    case JournalChange::Kind::Rows: {
        QSqlQuery &insert = *m_insertLead;
        for (const JournalRow &pending : *change.rows) {
            // Such a row is already in the table: its values are refreshed and it moves to the
            // end, with no second insert. found_at keeps its first value.
            if (pending.moveToEnd) {
                for (int c = 0; c < ColumnCount; ++c)
                    m_refreshLead->bindValue(c, stored(pending.row[size_t(c)]));
                // Run and place follow the columns, in the order of the placeholders in the UPDATE
                // statement.
                m_refreshLead->bindValue(ColumnCount, m_runIds.value(pending.run));
                m_refreshLead->bindValue(ColumnCount + 1, stored(pending.row[PlaceIdValue]));
                if (!m_refreshLead->exec())
                    return fromError(m_refreshLead->lastError(), reason, busy);
                m_moveLead->bindValue(0, m_runIds.value(pending.run));
                m_moveLead->bindValue(1, stored(pending.row[PlaceIdValue]));
                if (!m_moveLead->exec())
                    return fromError(m_moveLead->lastError(), reason, busy);
                continue;
            }
            // Positions 0 to 2 are the run, the time and the place id; the columns follow from 3,
            // in the order of leadColumnList.
            insert.bindValue(0, m_runIds.value(pending.run));
            insert.bindValue(1, timeText(pending.foundAt));
            insert.bindValue(2, stored(pending.row[PlaceIdValue]));
            for (int c = 0; c < ColumnCount; ++c)
                insert.bindValue(3 + c, stored(pending.row[size_t(c)]));
            if (!insert.exec())
                return fromError(insert.lastError(), reason, busy);
        }
        // A start that listed a row is a session whose rows may be offered again.
        return m_counted || change.rows->empty() || markCounted(QVariant());
    }
    case JournalChange::Kind::EndRun: {
        q.prepare(QStringLiteral("UPDATE runs SET ended_at = ?, outcome = ? WHERE id = ?"));
        q.addBindValue(timeText(change.at));
        q.addBindValue(outcomeText(change.outcome));
        q.addBindValue(m_runIds.value(change.run));
        return q.exec() || fromError(q.lastError(), reason, busy);
    }
    case JournalChange::Kind::Forget: {
        // Every row of the place goes, earlier starts' rows too: a deleted lead is forgotten,
        // and a place two directories listed goes with the rows each listed alone.
        q.prepare(QStringLiteral("DELETE FROM leads WHERE place_id = ?"));
        for (const QString &id : change.ids) {
            // An id joined from A and B leads to three deletes: the joined id, A and B. An id that
            // is already among its own parts is deleted just once.
            QStringList ids = placeIdParts(id);
            if (!ids.contains(id))
                ids.prepend(id);
            for (const QString &each : std::as_const(ids)) {
                q.bindValue(0, stored(each));
                if (!q.exec())
                    return fromError(q.lastError(), reason, busy);
            }
        }
        return true;
    }
    // Saying no to the offer also counts as an answer, so the next start offers the rows of this
    // start and not the declined ones again.
    case JournalChange::Kind::Declined:
        return markCounted(QVariant());
    case JournalChange::Kind::Restored:
        // The front is the newest of the sessions found by countPrevious. Older ones are reached
        // through its own restored_from, so one number is enough to keep the chain.
        return markCounted(
            m_previousSessions.empty() ? QVariant() : QVariant(m_previousSessions.front()));
    }
    return true;
}

// Runs the read at once when the file is connected, and also after a failure, so that the caller
// gets its answer. Each read therefore has to check m_failed before it uses the connection.
void JournalWorker::runWhenConnected(std::function<void()> read)
{
    if (m_connected || m_failed) {
        read();
        return;
    }
    m_afterConnect.push_back(std::move(read));
    writeQueued();
}

// Answers with two lists of equal length, sorted by hash: the hashes of the known ids and, at the
// same index, the day each was first found. Rows still in the queue are included.
void JournalWorker::loadKnownIds(int request)
{
    runWhenConnected([this, request] {
        auto known = std::make_shared<KnownPlaces>();
        if (!m_failed) {
            // Each id with the day its row says the place was first found; a place listed by
            // several runs keeps the earliest.
            std::vector<std::pair<size_t, qint32>> places;
            // A row of two directories is known by either id.
            const auto addPlace = [&places](QStringView id, QStringView firstFound) {
                const QDate day = QDate::fromString(firstFound, Qt::ISODate);
                // Day 0 stands for a missing or unreadable date; the sort below relies on that
                // value.
                const qint32 julian = day.isValid() ? qint32(day.toJulianDay()) : 0;
                if (!id.contains(kPlaceIdJoiner)) {
                    places.emplace_back(journalIdHash(id), julian);
                    return;
                }
                for (const QString &part : placeIdParts(id.toString()))
                    places.emplace_back(journalIdHash(part), julian);
            };
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            q.setForwardOnly(true);
            // All ids in one text: a row each through the driver costs several times the
            // reading.
            if (!q.exec(QStringLiteral("SELECT group_concat(place_id || char(30) || "
                                       "ifnull(\"First Found\", ''), char(31)) FROM leads"))
                || !q.next()) {
                QString reason;
                bool busy = false;
                fromError(q.lastError(), &reason, &busy);
                // A busy file only delays the answer: the whole request runs again later under the
                // same number.
                if (busy) {
                    QTimer::singleShot(kRetryMs, this, [this, request] { loadKnownIds(request); });
                    return;
                }
                // The queue is empty after this, so the steps below find nothing and the request
                // is answered with empty lists.
                fail(reason);
            } else {
                const QString all = q.value(0).toString();
                q.finish();
                // Only an estimate of the number of entries; a wrong one costs some memory or
                // another allocation, not the result.
                places.reserve(size_t(all.size() / 18));
                const QStringView text(all);
                const auto addEntry = [&addPlace](QStringView entry) {
                    const qsizetype mark = entry.lastIndexOf(QChar(30));
                    if (mark < 0)
                        addPlace(entry, {});
                    else
                        addPlace(entry.first(mark), entry.sliced(mark + 1));
                };
                qsizetype start = 0;
                // Handles the entries that end in a separator. The last entry has none and is
                // added after the loop, unless the text is null, which is what group_concat gives
                // for an empty table.
                for (qsizetype end; (end = text.indexOf(QChar(31), start)) >= 0; start = end + 1)
                    addEntry(text.sliced(start, end - start));
                if (!all.isNull())
                    addEntry(text.sliced(start));
            }
            // The rows still on their way count as known; the deleted ones not.
            std::vector<std::pair<size_t, qint32>> added;
            std::unordered_set<size_t> removed;
            // Walked in queue order, since a place can be deleted and listed again. With rows of
            // A, a delete of A and rows of A once more, the delete drops the first entry and A
            // from the file, and the last entry stays.
            for (const JournalChange &change : m_queue) {
                if (change.kind == JournalChange::Kind::Rows) {
                    for (const JournalRow &row : *change.rows) {
                        const QDate day
                            = QDate::fromString(row.row[ColFirstFound], Qt::ISODate);
                        for (const QString &part : placeIdParts(row.row[PlaceIdValue]))
                            added.emplace_back(journalIdHash(part),
                                day.isValid() ? qint32(day.toJulianDay()) : 0);
                    }
                } else if (change.kind == JournalChange::Kind::Forget) {
                    for (const QString &id : change.ids) {
                        for (const QString &part : placeIdParts(id)) {
                            const size_t hash = journalIdHash(part);
                            removed.insert(hash);
                            added.erase(std::remove_if(added.begin(), added.end(),
                                            [hash](const auto &place) {
                                                return place.first == hash;
                                            }),
                                added.end());
                        }
                    }
                }
            }
            if (!removed.empty())
                places.erase(std::remove_if(places.begin(), places.end(),
                                 [&removed](const auto &place) {
                                     return removed.count(place.first) > 0;
                                 }),
                    places.end());
            places.insert(places.end(), added.begin(), added.end());
            // An unknown day sorts after every known one, so the first of an id is its earliest.
            std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) {
                if (a.first != b.first)
                    return a.first < b.first;
                // Subtracting 1 as unsigned turns day 0 into 4294967295, the largest value, while
                // real days keep their order.
                return quint32(a.second - 1) < quint32(b.second - 1);
            });
            known->ids.reserve(places.size());
            known->firstDays.reserve(places.size());
            for (const auto &[hash, day] : places) {
                // Equal hashes are neighbours after the sort and the earliest day comes first, so
                // the rest are skipped.
                if (!known->ids.empty() && known->ids.back() == hash)
                    continue;
                known->ids.push_back(hash);
                known->firstDays.push_back(day);
            }
        }
        emit knownIds(request, known);
    });
}

// Callers make sure that m_previousSessions is not empty. The numbers are integers from the file,
// so they can be put into the text as they are.
QString JournalWorker::sessionFilter()
{
    QStringList numbers;
    for (qint64 session : m_previousSessions)
        numbers.append(QString::number(session));
    return QStringLiteral(" WHERE run_id IN (SELECT id FROM runs WHERE session IN (")
        + numbers.join(QLatin1Char(',')) + QStringLiteral("))");
}

void JournalWorker::countPrevious()
{
    runWhenConnected([this] {
        m_previousSessions.clear();
        qint64 count = 0;
        if (!m_failed) {
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            // The last start of the desktop program that counts: it answered the offer or
            // listed a row. This start does not count yet.
            q.prepare(QStringLiteral("SELECT max(session) FROM starts WHERE program = 'desktop' "
                                     "AND counted = 1 AND session <> ?"));
            q.addBindValue(m_session);
            // Without such a start max gives NULL, which reads as 0, so the loop is skipped and
            // the count is 0.
            qint64 session = q.exec() && q.next() ? q.value(0).toLongLong() : 0;
            // A start that listed its previous start's rows again hands them on.
            while (session > 0) {
                m_previousSessions.push_back(session);
                q.prepare(QStringLiteral("SELECT restored_from FROM starts WHERE session = ?"));
                q.addBindValue(session);
                if (!q.exec() || !q.next() || q.value(0).isNull())
                    break;
                const qint64 from = q.value(0).toLongLong();
                // The chain has to go down, or a row that points to itself or to a later start
                // would keep the loop going. If 7 restored 5 and 5 restored nothing, the list is
                // 7, 5.
                if (from >= session)
                    break;
                session = from;
            }
            if (!m_previousSessions.empty()
                && q.exec(QStringLiteral("SELECT count(*) FROM leads") + sessionFilter())
                && q.next())
                count = q.value(0).toLongLong();
        }
        emit previousCount(count);
    });
}

// Uses the sessions that countPrevious found, so it has to be asked after that. With no sessions
// or a failed query the answer is an empty list.
void JournalWorker::readPreviousRows()
{
    runWhenConnected([this] {
        auto rows = std::make_shared<RestoredRows>();
        if (!m_failed && !m_previousSessions.empty()) {
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            q.setForwardOnly(true);
            // Each row comes back with its run's directory, which decides how it is shown.
            if (q.exec(QStringLiteral("SELECT ") + leadColumnList()
                    + QStringLiteral(", (SELECT source FROM runs WHERE runs.id = leads.run_id)"
                                     " FROM leads")
                    + sessionFilter() + QStringLiteral(" ORDER BY id"))) {
                while (q.next()) {
                    LeadRow row;
                    // Value 0 is the place id, the columns start at 1, and the run's source comes
                    // after the last column. Rows and sources grow together, so an index fits
                    // both.
                    row[PlaceIdValue] = q.value(0).toString();
                    for (int c = 0; c < ColumnCount; ++c)
                        row[size_t(c)] = q.value(1 + c).toString();
                    rows->rows.push_back(std::move(row));
                    rows->sources.push_back(placeSourceKind(q.value(1 + ColumnCount).toString()));
                }
            }
        }
        emit previousRows(rows);
    });
}

// Drops the waiting changes without writing them and answers for them. The journal itself stays
// usable, and changes added later are queued as before.
void JournalWorker::abandon()
{
    m_queue.clear();
    m_retry.stop();
    doneWaiting();
    emit written(m_received);
}

// The last attempt to write, made at once and without the timers. If the file is still busy, the
// queued changes are not written.
void JournalWorker::finish(int waitMs)
{
    m_batch.stop();
    m_retry.stop();
    m_waitNotice.stop();
    if (!m_failed && m_opening && (!m_queue.empty() || (m_wantSession && m_session == 0))) {
        m_busyTimeoutMs = waitMs;
        if (m_connected) {
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            q.exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(waitMs));
        }
        writeQueued();
        // A busy file has started the timer again, but the connection is about to go.
        m_retry.stop();
    }
    // Before the lock object is dropped, because closeConnection releases the hold on the file
    // through it.
    closeConnection();
    m_lock.reset();
}
