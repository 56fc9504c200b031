// The place-id register with 1,000,000 places: the test and the registration of each place as
// the search does them, timed at growing counts so that the growth of the total shows.
#include "search/PlaceIdRegister.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double runOnce(int places)
{
    PlaceIdRegister reg;
    QElapsedTimer timer;
    timer.start();
    qint64 skipped = 0;
    for (int i = 0; i < places; ++i) {
        // Ids as the Graph API writes them, with every tenth place a repeat of an earlier one.
        const qint64 number = (i % 10 == 9) ? 100000000000000LL + i / 2 : 100000000000000LL + i;
        const QString id = QString::number(number);
        if (reg.contains(id)) {
            ++skipped;
            continue;
        }
        reg.add(id);
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (skipped < 0)
        std::printf("unreachable\n");
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    for (int places : { 125000, 250000, 500000, 1000000 }) {
        std::vector<double> times;
        for (int run = 0; run < 5; ++run)
            times.push_back(runOnce(places));
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        std::printf("%8d places: %9.1f ms total, %6.0f ns per place (median of 5)\n", places,
            median, median * 1e6 / places);
        std::fflush(stdout);
    }
    return 0;
}
