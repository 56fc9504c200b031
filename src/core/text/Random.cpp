#include "Random.h"

#include <QDateTime>
#include <QMutex>
#include <QRandomGenerator>
#include <atomic>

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
    if (fixedForTests)
        return;
    const QMutexLocker locker(&generatorLock());
    generator().seed(quint32(QDateTime::currentMSecsSinceEpoch()));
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
