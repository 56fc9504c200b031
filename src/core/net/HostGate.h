#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>

// One request at a time per host among the clients that share the gate (the site readers, each
// on a thread of its own). Taken for every hop of a request, so that sites of different places
// that redirect to one host still ask it one page at a time.
class HostGate final
{
public:
    // The host as the gate keeps hosts apart: lower case, without a leading "www.".
    static QString keyOf(const QUrl &url);

    // Waits, events of the calling thread flowing, until the host is free; false when giveUp()
    // said so first (the run was stopped or the request's time is up).
    bool enter(const QString &host, const std::function<bool()> &giveUp);
    void leave(const QString &host);

private:
    bool tryEnter(const QString &host);

    QMutex m_mutex;
    QSet<QString> m_busy;
};
