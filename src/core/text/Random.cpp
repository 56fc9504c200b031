#include "Random.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace {
QRandomGenerator &generator()
{
    static QRandomGenerator instance;
    return instance;
}
bool fixedForTests = false;
}

void Random::seedFromClock()
{
    if (!fixedForTests)
        generator().seed(quint32(QDateTime::currentMSecsSinceEpoch()));
}

void Random::seed(quint32 value)
{
    fixedForTests = true;
    generator().seed(value);
}

int Random::upTo(int highest)
{
    if (highest < 1)
        return 0;
    return int(generator().bounded(quint32(highest) + 1));
}
