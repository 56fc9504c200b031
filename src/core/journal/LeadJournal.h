#pragma once

#include "JournalSchema.h"
#include "JournalWorker.h"
#include "search/LeadRecorder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

// The lead journal: every listed row kept in an SQLite file that users may query themselves,
// the runs that listed them, and the starts of the program that made the runs.
//
// All reading and writing is done on a thread of the journal's own (JournalWorker); this object
// lives on the caller's thread, hands the rows over and takes the answers in. Rows are committed
// together, at the latest kLatencyMs after they were listed, and at once when a run ends: one
// transaction per batch. The file is in WAL mode with synchronous=NORMAL, so a killed process
// loses at most the batch in hand and the file stays whole.
//
// The journal never stops a run. A file that another program holds keeps the rows queued until
// it is free (after 30 s notice() says so once); a file that is not a usable database is set
// aside and a new one made; a file that cannot be written at all is said once through notice()
// and the program goes on without the journal until its next start.
class LeadJournal final : public QObject, public LeadRecorder
{
    Q_OBJECT

public:
    enum class Program { Desktop, CommandLine };
    static constexpr int kLatencyMs = 250;
    static constexpr int kSchemaVersion = JournalSchema::kVersion;

    LeadJournal(const QString &fileName, Program program, QObject *parent = nullptr);
    // Ends a run still going as stopped and makes one last try to write what waits (a file
    // still held by another program is waited for a few seconds at most).
    ~LeadJournal() override;

    // $XDG_DATA_HOME/Velmora/Quorvex/leads.sqlite, else under ~/.local/share.
    static QString defaultFileName();
    QString fileName() const { return m_fileName; }

    // Starts opening or making the file and numbering this start of the program; returns at
    // once. Opening again does nothing.
    void open();
    // Waits, events flowing, until the file is open or the journal has given up. True when the
    // journal is kept.
    bool waitForOpen();
    bool hasFailed() const { return m_failed; }
    // This start of the program (one more than any start the file knows of); 0 until known.
    qint64 session() const { return m_session; }

    // The rows that the previous session of the desktop program listed (with the rows it had
    // listed again from the session before it) and that are still in the journal. Both wait,
    // events flowing, for the journal's answer; the count is asked for as the file opens.
    qint64 previousSessionRowCount();
    RestoredRows previousSessionRows();
    // The user answered the offer to list them again: this start is a session from now on.
    void recordRestore();
    void declineRestore();

    // Hands the listed rows over and has them written now.
    void writeNow();
    // writeNow(), then waits, events flowing, until everything handed over is written, the
    // journal gave up, or stopped() says to stop waiting. True when everything is written.
    bool waitUntilWritten(const std::function<bool()> &stopped = {});
    bool allWritten() const;
    // Another program holds the file and changes wait for it.
    bool isWaitingForFile() const { return m_waitingForFile; }
    // Drops whatever still waits for the file: the program ends without it.
    void abandonUnwritten();
    // How long the file is waited for before notice() says so (tests shorten it).
    void setWaitNoticeDelay(int ms);

    bool runStarted(const RunDescription &run) override;
    void rowListed(const LeadRow &row) override;
    // The held row is written at once and moved to its listing place (the end of the table) when
    // it is listed, so that the file keeps the rows in the order the list shows them.
    void rowHeldBack(const LeadRow &row) override;
    void heldRowListed(const LeadRow &row) override;
    void runEnded(RunOutcome outcome) override;
    bool knownIdsReady() const override;
    void waitForKnownIds(const std::function<bool()> &stopped) override;
    bool knownFromEarlierRun(const QString &placeId) const override;
    QString firstFound(const QString &placeId) const override;
    void rowsDeleted(const QStringList &placeIds) override;

    // Every place id in the journal, loaded and waited for as a run that skips known places
    // does (also its benchmark). The number of distinct ids.
    qsizetype loadKnownIds();

signals:
    // A message for the user, each kind said once: panel 0, or standard error.
    void notice(const QString &text);
    void waitingForFileChanged(bool waiting);
    // Everything handed over so far is written (or will never be).
    void everythingWritten();
    // Some answer of the journal's thread came in.
    void answered();

private:
    void send(JournalChange change);
    void handOver();
    void queueRow(const LeadRow &row, bool moveToEnd);
    void requestKnownIds();
    bool waitFor(const std::function<bool()> &done, const std::function<bool()> &stopped = {});
    // The first-found day (0: not known) of a place an earlier run listed; none when none did.
    std::optional<qint32> knownPlace(const QString &placeId) const;

    QString m_fileName;
    Program m_program;
    QThread m_thread;
    JournalWorker *m_worker;
    bool m_opened = false; // open() was asked
    bool m_failed = false;
    qint64 m_session = 0;
    qint64 m_sent = 0;
    qint64 m_written = 0;
    bool m_waitingForFile = false;
    bool m_counted = false;

    // The run being recorded (0: none), numbered within this start.
    int m_run = 0;
    int m_runsStarted = 0;
    std::shared_ptr<std::vector<JournalRow>> m_outbox;
    // Written batches back from the journal's thread, their room kept.
    std::vector<std::shared_ptr<std::vector<JournalRow>>> m_spare;
    QElapsedTimer m_sinceOutbox;
    qint64 m_outboxStartMs = 0;

    qint64 m_previousCount = -1; // -1 until the answer came
    bool m_previousRowsAsked = false;
    JournalRows m_previousRows;

    int m_knownRequest = 0;
    bool m_knownReady = false;
    KnownIds m_known;
    // Deleted since the known ids were asked for: no longer known.
    std::unordered_set<size_t> m_forgotten;
};
