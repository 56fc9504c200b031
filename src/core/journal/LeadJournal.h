#pragma once

#include "search/LeadRecorder.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class QSqlQuery;
class QSqlError;

// The lead journal: every listed row kept in an SQLite file that users may query themselves,
// the runs that listed them, and the starts of the program that made the runs.
//
// Rows are queued and committed together, at the latest kLatencyMs after the first of them was
// queued, and at once when a run ends: one transaction per batch, never one sync per row. The
// file is in WAL mode with synchronous=NORMAL, so a killed process loses at most the batch in
// hand and the file stays whole; only a power cut may also lose the last committed batches.
//
// The journal never stops a run: a file that is not a usable database is set aside and a new one
// made; a file that cannot be written (full disk, read-only folder) is said once through
// notice() and the program goes on without the journal until its next start.
class LeadJournal final : public QObject, public LeadRecorder
{
    Q_OBJECT

public:
    enum class Program { Desktop, CommandLine };
    static constexpr int kLatencyMs = 250;
    static constexpr int kSchemaVersion = 1;

    LeadJournal(const QString &fileName, Program program, QObject *parent = nullptr);
    ~LeadJournal() override;

    // $XDG_DATA_HOME/Velmora/Quorvex/leads.sqlite, else under ~/.local/share.
    static QString defaultFileName();
    QString fileName() const { return m_fileName; }

    // Opens or makes the file and numbers this start of the program. False when no journal can
    // be kept (said through notice()). Opening again after success does nothing.
    bool open();
    bool isOpen() const { return m_open; }
    // This start of the program: one more than any start the file knows of.
    qint64 session() const { return m_session; }
    // Commits the queued rows now.
    void flush();

    // The rows that the previous start of the desktop program listed (with the rows it had
    // listed again from the start before it) and that are still in the journal, in the order
    // in which they were found.
    qint64 previousSessionRowCount();
    std::vector<LeadRow> previousSessionRows();
    // This start lists the previous start's rows again: a later start restores them too.
    void recordRestore();
    // The rows that this start listed again from the journal.
    void noteRelisted(const std::vector<LeadRow> &rows);

    bool runStarted(const RunDescription &run) override;
    void rowListed(const LeadRow &row) override;
    void runEnded(RunOutcome outcome) override;
    bool knownFromEarlierRun(const QString &placeId) const override;
    void rowsDeleted(const QStringList &placeIds) override;

    // Every place id in the journal, as the known ids of a run (also its loading benchmark).
    qsizetype loadKnownIds();

signals:
    // A message for the user, each kind said once: panel 0, or standard error.
    void notice(const QString &text);

private:
    struct Pending
    {
        LeadRow row;
        qint64 runId;
        qint64 foundAt; // seconds since the epoch, UTC
    };

    bool connectFile(QString *reason, bool *broken);
    void disconnectFile();
    bool setAside(QString *reason);
    bool prepareSchema(QString *reason);
    bool takeSession(QString *reason);
    std::vector<qint64> previousSessions();
    QString sessionFilter();
    void fail(const QString &reason);
    void failWith(const QSqlError &error);
    void commitPending();
    QString timeText(qint64 secondsSinceEpoch);

    QString m_fileName;
    Program m_program;
    QString m_connection;
    bool m_open = false;
    bool m_failed = false;
    qint64 m_session = 0;
    qint64 m_runId = 0;
    std::unique_ptr<QSqlQuery> m_insertLead;
    std::vector<Pending> m_pending;
    QTimer m_commitTimer;
    QElapsedTimer m_sincePending;
    // Hashes of the known place ids, sorted: a million ids in 8 MB.
    std::vector<size_t> m_known;
    // Hashes of the ids of the rows that this start listed into the file or listed again from
    // it (sorted only when rows are deleted): a deleted row of the list is only looked for in
    // the file when it may be there.
    std::vector<size_t> m_listedHere;
    qint64 m_timeSecond = -1;
    QString m_timeText;
};
