#pragma once

#include <QObject>

// Turns SIGINT into a Qt signal on the main thread: the handler only writes a byte to a pipe,
// whose reading end a socket notifier watches.
class InterruptWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject *parent = nullptr);
    ~InterruptWatcher() override;

    bool interrupted() const { return m_interruptions > 0; }
    int interruptions() const { return m_interruptions; }

signals:
    void interruptRequested();

private:
    void readPipe();

    int m_interruptions = 0;
};
