#pragma once

#include <QString>

// The advisory locks beside the journal (its name plus ".lock"), taken by every program that
// opens the journal. They guard what SQLite's own locks cannot: making the file, and setting a
// broken file aside, which must never happen to a file that another program has just made or
// is writing to. Open file description locks: two journals in one process do not share them.
class JournalFileLock final
{
public:
    explicit JournalFileLock(const QString &journalFile);
    ~JournalFileLock();
    JournalFileLock(const JournalFileLock &) = delete;
    JournalFileLock &operator=(const JournalFileLock &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString errorString() const { return m_error; }

    // One opener at a time makes, checks, sets aside and upgrades the file. False when another
    // holds it now.
    bool tryLockOpening();
    void unlockOpening();
    // Held by everyone who has the file open.
    void shareUse();
    // True when no other program has the file open; the lock is then this one's alone until
    // shareUse() or releaseUse().
    bool tryTakeUseAlone();
    void releaseUse();

private:
    bool set(short type, int byte, bool wait);

    int m_fd = -1;
    QString m_error;
};
