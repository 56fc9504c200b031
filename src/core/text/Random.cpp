#include "Random.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>
#include <atomic>
#include <mutex>

namespace {
QRandomGenerator &generator()
{
    static QRandomGenerator instance;
    return instance;
}
std::atomic<bool> fixedForTests { false };
// Several web sites are read at once, each on a thread of its own, and each draws its pauses and
// proxies from the one generator.
QMutex &generatorLock()
{
    static QMutex lock;
    return lock;
}
} // namespace

void Random::seedFromClock()
{
    static std::once_flag seeded;
    std::call_once(seeded, [] {
        if (fixedForTests)
            return;
        // The process id as well: two programs that a script starts in the same millisecond
        // must not draw the same proxies either.
        const quint64 ms = quint64(QDateTime::currentMSecsSinceEpoch());
        const quint64 pid = quint64(QCoreApplication::applicationPid());
        const QMutexLocker locker(&generatorLock());
        generator().seed(quint32(ms ^ (ms >> 32) ^ (pid * 2654435761u)));
    });
}

void Random::seed(quint32 value)
{
    fixedForTests = true;
    const QMutexLocker locker(&generatorLock());
    generator().seed(value);
}

int Random::upTo(int highest)
{
    if (highest < 1)
        return 0;
    const QMutexLocker locker(&generatorLock());
    return int(generator().bounded(quint32(highest) + 1));
}
