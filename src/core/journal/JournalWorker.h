#pragma once

#include "places/PackedLead.h"
#include "places/PlaceSourceKind.h"
#include "search/LeadRecorder.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class JournalFileLock;
class QSqlError;
class QSqlQuery;

// One row on its way to the file. run numbers the runs of this start (the file's run id is not
// known until the run is written).
struct JournalRow
{
    LeadRow row;
    int run = 0;
    qint64 foundAt = 0; // seconds since the epoch, UTC
    // Written before, while it was held back: it moves to the end of the table instead.
    bool moveToEnd = false;
};

// One change of the file, in the order the program made them.
struct JournalChange
{
    enum class Kind { StartRun, Rows, EndRun, Forget, Declined, Restored };
    Kind kind = Kind::Rows;
    int run = 0;
    qint64 at = 0; // seconds since the epoch, UTC
    RunDescription description;
    std::shared_ptr<std::vector<JournalRow>> rows;
    RunOutcome outcome = RunOutcome::Completed;
    QStringList ids;
};

// The places in the journal: their id hashes, sorted, and beside each the Julian day on which a
// run first listed the place (0: not known).
struct KnownPlaces
{
    std::vector<size_t> ids;
    std::vector<qint32> firstDays;
};
using KnownIds = std::shared_ptr<const KnownPlaces>;
// The rows of the last session, each with the directory of the run that listed it.
struct RestoredRows
{
    std::vector<LeadRow> rows;
    std::vector<PlaceSourceKind> sources;
};
using JournalRows = std::shared_ptr<const RestoredRows>;

// The hash by which known place ids are kept: a million ids in 8 MB.
size_t journalIdHash(QStringView id);

// The journal's SQL, on the journal's own thread with a connection of its own. Changes wait in a
// queue, in order, and are written together in one transaction. A file that another program
// holds is not a failure: the changes stay queued and are written as soon as it is free. Only a
// file that cannot be written at all ends the journal (failed()).
class JournalWorker final : public QObject
{
    Q_OBJECT

public:
    JournalWorker(const QString &fileName, bool desktop, int latencyMs);
    ~JournalWorker() override;

    // Everything below runs on the journal's thread.
    // Opens the file for this start of the program: numbers the start (takeSession) and, for
    // the desktop program, finds the rows of its last session.
    void open(bool takeSession);
    // A change from the program (counted: written() reports how many were dealt with).
    void add(JournalChange change);
    // Writes the queued changes now instead of at the end of the batch time.
    void writeNow();
    // Every place id in the file and on its way there, less those on their way out.
    void loadKnownIds(int request);
    void readPreviousRows();
    // The program ends: one last try (waiting up to waitMs for the file), then the connection
    // is closed. Abandon first drops whatever still waits for the file.
    void finish(int waitMs);
    void abandon();
    void setWaitNoticeDelay(int ms) { m_waitNotice.setInterval(ms); }

signals:
    void sessionTaken(qint64 session);
    // Every change received so far is dealt with (written, or had nothing to write).
    void written(qint64 changes);
    void waitingForFile(bool waiting);
    void knownIds(int request, KnownIds ids);
    void previousCount(qint64 rows);
    void previousRows(JournalRows rows);
    // The room of a written batch, handed back to be filled again: no page of it is touched anew
    // and none of it is freed on this thread.
    void spareBatch(std::shared_ptr<std::vector<JournalRow>> batch);
    void notice(const QString &text);
    // The journal is off for this start; text says why.
    void failed(const QString &text);

private:
    enum class Step { Done, Busy, Failed };

    Step connectFile();
    Step openConnection(QString *reason);
    bool setAside(QString *reason);
    void closeConnection();
    void writeQueued();
    bool apply(const JournalChange &change, QString *reason, bool *busy);
    bool takeSession(QString *reason, bool *busy);
    void waitForFile();
    void doneWaiting();
    void runWhenConnected(std::function<void()> read);
    void countPrevious();
    QString sessionFilter();
    void fail(const QString &reason);
    bool fromError(const QSqlError &error, QString *reason, bool *busy);
    QString connectionName() const { return m_connection; }
    QString timeText(qint64 secondsSinceEpoch);

    QString m_fileName;
    bool m_desktop;
    QString m_connection;
    std::unique_ptr<JournalFileLock> m_lock;
    std::unique_ptr<QSqlQuery> m_insertLead;
    std::unique_ptr<QSqlQuery> m_refreshLead;
    std::unique_ptr<QSqlQuery> m_moveLead;
    bool m_connected = false;
    bool m_checked = false;
    bool m_setAside = false;
    bool m_failed = false;
    bool m_opening = false;
    bool m_wantSession = false;
    bool m_counted = false;
    qint64 m_session = 0;
    // Sessions whose rows the program may list again, latest first.
    std::vector<qint64> m_previousSessions;
    std::deque<JournalChange> m_queue;
    qint64 m_received = 0;
    QHash<int, qint64> m_runIds;
    std::vector<std::function<void()>> m_afterConnect;
    QTimer m_batch;
    QTimer m_retry;
    QTimer m_waitNotice;
    bool m_waiting = false;
    int m_busyTimeoutMs;
    QString m_brokenReason;
    qint64 m_timeSecond = -1;
    QString m_timeText;
};
