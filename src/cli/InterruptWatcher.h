#pragma once

#include <QObject>

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the main thread: the handler only writes
// the signal's number to a pipe, whose reading end a socket notifier watches. All three ask the
// run to stop: Ctrl+C, what `kill`, `timeout` and service managers send, and a closed terminal.
class InterruptWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    bool interrupted() const { return m_interruptions > 0; }
    int interruptions() const { return m_interruptions; }
    // The exit status the shell expects after the first of these signals: 128 + its number.
    int exitStatus() const { return 128 + m_firstSignal; }

signals:
    void interruptRequested();

private:
    void readPipe();

    int m_interruptions = 0;
    int m_firstSignal = 0;
};
