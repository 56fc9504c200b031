#pragma once

#include <QtGlobal>

// The program's one pseudo-random generator: geocoding keys, proxies and pauses are drawn from it.
// Tests fix the seed so that a draw never depends on luck.
namespace Random {
// Seeds the generator once for the life of the process; later calls leave it as it is, so that
// draws on several threads go on along one stream.
void seedFromClock();
void seed(quint32 value);
// A whole number drawn uniformly from 0 to highest inclusive; 0 when highest is below 1.
int upTo(int highest);
}
