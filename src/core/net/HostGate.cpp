#include "HostGate.h"

#include "text/UUtilities.h"

#include <QMutexLocker>

namespace {
// How often a waiting reader looks again. Polled rather than signalled: the reader must also
// see its own thread's events (a Stop breaks its read off through them).
constexpr int kPollMs = 10;
} // namespace

QString HostGate::keyOf(const QUrl &url)
{
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

bool HostGate::tryEnter(const QString &host)
{
    QMutexLocker lock(&m_mutex);
    if (m_busy.contains(host))
        return false;
    m_busy.insert(host);
    return true;
}

bool HostGate::enter(const QString &host, const std::function<bool()> &giveUp)
{
    while (!tryEnter(host)) {
        if (giveUp())
            return false;
        Delay(kPollMs);
    }
    return true;
}

void HostGate::leave(const QString &host)
{
    QMutexLocker lock(&m_mutex);
    m_busy.remove(host);
}
