#include "search/HarvestPool.h"
#include "settings/Settings.h"

#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>

// A stand-in for reading a web site: it waits on the worker's thread as a transfer would (its
// own event loop, broken off by abort) and counts how many reads overlap, in all and per host.
class FakeSites
{
public:
    // Milliseconds a site takes, by host; hosts not listed take defaultMs; -1 never answers.
    QHash<QString, int> delays;
    int defaultMs = 30;

    std::atomic<int> reading { 0 };
    std::atomic<int> mostReading { 0 };
    std::atomic<int> sameHostOverlaps { 0 };
    std::atomic<int> reads { 0 };
    QMutex mutex;
    QHash<QString, int> readingByHost;

    HarvestPool::WorkerSetup setup()
    {
        return [this] {
            auto loop = std::make_shared<QEventLoop *>(nullptr);
            HarvestPool::Reader reader;
            reader.read
                = [this, loop](const QString &website, Settings &, const std::atomic<bool> &stop) {
                      const QString host = siteHost(website);
                      enter(host);
                      const int ms = delays.value(host, defaultMs);
                      QEventLoop wait;
                      *loop = &wait;
                      if (ms >= 0)
                          QTimer::singleShot(ms, &wait, &QEventLoop::quit);
                      const bool aborted = wait.exec() != 0;
                      *loop = nullptr;
                      leave(host);
                      ++reads;
                      SiteHarvest harvest;
                      if (!aborted && !stop.load())
                          harvest.emails = QStringLiteral("info@") + host;
                      return harvest;
                  };
            reader.abort = [loop] {
                if (*loop)
                    (*loop)->exit(1);
            };
            return reader;
        };
    }

private:
    void enter(const QString &host)
    {
        const int now = ++reading;
        int most = mostReading.load();
        while (now > most && !mostReading.compare_exchange_weak(most, now)) { }
        QMutexLocker lock(&mutex);
        if (++readingByHost[host] > 1)
            ++sameHostOverlaps;
    }
    void leave(const QString &host)
    {
        --reading;
        QMutexLocker lock(&mutex);
        --readingByHost[host];
    }
};

class tst_HarvestPool : public QObject
{
    Q_OBJECT

private slots:
    void listsInTheDirectorysOrder_data();
    void listsInTheDirectorysOrder();
    void aChainsSitesAreReadOneAfterTheOther();
    void stopListsWhatWasReadAndBreaksOffTheRest();
    void aSilentSiteHoldsOneSlotOnly();
    void rowsReadAheadAreHeldOnceAsTheirReadEnds();
    void siteHostsAreKeptApartByHostAlone();
};

namespace {

LeadRow rowNamed(const QString &name)
{
    LeadRow row;
    row[0] = name;
    return row;
}

struct Listed
{
    QStringList names;
    QStringList emails;
};

// Submits places "p0".."pN-1" with the given sites (empty: none) and lists them into listed.
void runPlaces(HarvestPool &pool, const QStringList &sites, Listed &listed)
{
    pool.begin(std::make_shared<Settings>(), [&listed](const LeadRow &row, bool) {
        listed.names << row[0];
        listed.emails << row[1];
    });
    for (int i = 0; i < sites.size(); ++i) {
        pool.submit(rowNamed(QStringLiteral("p%1").arg(i)), sites.at(i),
            [](LeadRow &row, const SiteHarvest &harvest) {
                row[1] = harvest.emails;
                return true;
            });
    }
    pool.finish();
}

QStringList numberedSites(int count)
{
    QStringList sites;
    for (int i = 0; i < count; ++i) {
        if (i % 5 == 4)
            sites << QString(); // no web site: listed in its turn all the same
        else
            sites << QStringLiteral("http://site%1.test/").arg(i);
    }
    return sites;
}

} // namespace

void tst_HarvestPool::listsInTheDirectorysOrder_data()
{
    QTest::addColumn<int>("sitesAtOnce");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four") << 4;
    QTest::newRow("sixteen") << 16;
}

// Sites that answer at different speeds still give the rows in the order the places came, each
// with its own site's addresses, and never more reads at once than asked for.
void tst_HarvestPool::listsInTheDirectorysOrder()
{
    QFETCH(int, sitesAtOnce);
    FakeSites fake;
    const QStringList sites = numberedSites(40);
    for (int i = 0; i < sites.size(); ++i) {
        if (!sites.at(i).isEmpty())
            fake.delays[siteHost(sites.at(i))] = (i * 37) % 60; // a shuffled mix of speeds
    }
    HarvestPool pool(fake.setup());
    pool.setSitesAtOnce(sitesAtOnce);
    Listed listed;
    runPlaces(pool, sites, listed);

    QCOMPARE(listed.names.size(), sites.size());
    for (int i = 0; i < sites.size(); ++i) {
        QCOMPARE(listed.names.at(i), QStringLiteral("p%1").arg(i));
        QCOMPARE(listed.emails.at(i),
            sites.at(i).isEmpty() ? QString() : QStringLiteral("info@") + siteHost(sites.at(i)));
    }
    QVERIFY(fake.mostReading.load() <= sitesAtOnce);
    if (sitesAtOnce > 1)
        QVERIFY2(fake.mostReading.load() > 1, "the sites were read one at a time");
    QCOMPARE(pool.reading(), 0);
}

void tst_HarvestPool::aChainsSitesAreReadOneAfterTheOther()
{
    FakeSites fake;
    QStringList sites;
    for (int i = 0; i < 12; ++i) {
        // Every other place is a branch of one chain, under one host however it is written.
        sites << (i % 2 == 0 ? QStringLiteral("https://www.Chain.test/branch%1").arg(i)
                             : QStringLiteral("http://own%1.test/").arg(i));
    }
    HarvestPool pool(fake.setup());
    pool.setSitesAtOnce(8);
    Listed listed;
    runPlaces(pool, sites, listed);
    QCOMPARE(listed.names.size(), sites.size());
    QCOMPARE(fake.sameHostOverlaps.load(), 0);
    QVERIFY(fake.mostReading.load() > 1);
}

// Stop breaks off every read at once: the places read before are listed in order, the places
// being read are not, and the run does not wait for a silent site.
void tst_HarvestPool::stopListsWhatWasReadAndBreaksOffTheRest()
{
    FakeSites fake;
    fake.delays[QStringLiteral("silent.test")] = -1;
    HarvestPool pool(fake.setup());
    pool.setSitesAtOnce(8);
    Listed listed;
    pool.begin(std::make_shared<Settings>(),
        [&listed](const LeadRow &row, bool) { listed.names << row[0]; });
    const auto fill = [](LeadRow &row, const SiteHarvest &harvest) {
        row[1] = harvest.emails;
        return true;
    };
    pool.submit(rowNamed(u"first"_qs), u"http://quick.test/"_qs, fill);
    pool.submit(rowNamed(u"held"_qs), u"http://silent.test/"_qs, fill);
    pool.submit(rowNamed(u"behind"_qs), u"http://quick2.test/"_qs, fill);
    pool.submit(rowNamed(u"no site"_qs), QString(), fill);
    // Let the quick sites finish; the silent one holds back the rows behind it.
    QTRY_COMPARE(fake.reads.load(), 2);
    QCOMPARE(listed.names, QStringList { u"first"_qs });

    // The silent site never answers: only Stop ends the wait.
    pool.stop();
    pool.finish();
    QCOMPARE(listed.names, (QStringList { u"first"_qs, u"behind"_qs, u"no site"_qs }));
    // The silent read was broken off, not left to run.
    QTRY_COMPARE(fake.reading.load(), 0);

    // A new run starts clean on the same workers.
    Listed again;
    runPlaces(pool, { u"http://a.test/"_qs, u"http://b.test/"_qs }, again);
    QCOMPARE(again.names, (QStringList { u"p0"_qs, u"p1"_qs }));
    QCOMPARE(again.emails, (QStringList { u"info@a.test"_qs, u"info@b.test"_qs }));
}

void tst_HarvestPool::aSilentSiteHoldsOneSlotOnly()
{
    FakeSites fake;
    fake.delays[QStringLiteral("silent.test")] = -1;
    HarvestPool pool(fake.setup());
    pool.setSitesAtOnce(4);
    Listed listed;
    pool.begin(std::make_shared<Settings>(),
        [&listed](const LeadRow &row, bool) { listed.names << row[0]; });
    const auto fill = [](LeadRow &, const SiteHarvest &) { return true; };
    pool.submit(rowNamed(u"silent"_qs), u"http://silent.test/"_qs, fill);
    for (int i = 0; i < 30; ++i)
        pool.submit(rowNamed(QString::number(i)), QStringLiteral("http://s%1.test/").arg(i), fill);
    // The other slots read every other site while the silent one waits; its row holds back the
    // rows behind it until Stop.
    QTRY_COMPARE(fake.reads.load(), 30);
    QCOMPARE(fake.reading.load(), 1);
    QVERIFY(listed.names.isEmpty());
    pool.stop();
    QCOMPARE(listed.names.size(), 30);
    QCOMPARE(listed.names.first(), u"0"_qs);
}

// Rows read in full behind a slower place are handed over as soon as their reads end, each once,
// and listed in their turn marked as held; the row at the front, a row passed over and a row
// dropped by Stop never are.
void tst_HarvestPool::rowsReadAheadAreHeldOnceAsTheirReadEnds()
{
    FakeSites fake;
    fake.delays[QStringLiteral("slow.test")] = 1500;
    fake.delays[QStringLiteral("quick2.test")] = 100;
    fake.delays[QStringLiteral("silent.test")] = -1;
    HarvestPool pool(fake.setup());
    pool.setSitesAtOnce(4);
    QStringList held;
    QStringList listed;
    pool.begin(
        std::make_shared<Settings>(),
        [&listed](const LeadRow &row, bool wasHeld) {
            listed << row[0] + (wasHeld ? u" held"_qs : QString());
        },
        [&held](const LeadRow &row) { held << row[0]; });
    const auto fill = [](LeadRow &row, const SiteHarvest &) { return row[0] != u"nameless"_qs; };
    pool.submit(rowNamed(u"slow"_qs), u"http://slow.test/"_qs, fill);
    pool.submit(rowNamed(u"quick"_qs), u"http://quick.test/"_qs, fill);
    pool.submit(rowNamed(u"nameless"_qs), u"http://nameless.test/"_qs, fill);
    pool.submit(rowNamed(u"no site"_qs), QString(), fill);
    pool.submit(rowNamed(u"quick2"_qs), u"http://quick2.test/"_qs, fill);
    // Held while the slow site is still being read.
    QTRY_COMPARE(held.size(), 3);
    QVERIFY(listed.isEmpty());
    QStringList heldSorted = held;
    heldSorted.sort();
    QCOMPARE(heldSorted, (QStringList { u"no site"_qs, u"quick"_qs, u"quick2"_qs }));
    pool.finish();
    QCOMPARE(held.size(), 3);
    QCOMPARE(listed,
        (QStringList { u"slow"_qs, u"quick held"_qs, u"no site held"_qs, u"quick2 held"_qs }));

    // Stop lists the held rows behind a site that never answers; the place being read is
    // neither held nor listed.
    held.clear();
    listed.clear();
    pool.begin(
        std::make_shared<Settings>(),
        [&listed](const LeadRow &row, bool wasHeld) {
            listed << row[0] + (wasHeld ? u" held"_qs : QString());
        },
        [&held](const LeadRow &row) { held << row[0]; });
    pool.submit(rowNamed(u"silent"_qs), u"http://silent.test/"_qs, fill);
    pool.submit(rowNamed(u"quick"_qs), u"http://quick.test/"_qs, fill);
    QTRY_COMPARE(held, QStringList { u"quick"_qs });
    pool.stop();
    QCOMPARE(listed, QStringList { u"quick held"_qs });
    QCOMPARE(held, QStringList { u"quick"_qs });
}

void tst_HarvestPool::siteHostsAreKeptApartByHostAlone()
{
    QCOMPARE(siteHost(u"https://WWW.Shop.test:8443/a"_qs), u"shop.test"_qs);
    QCOMPARE(siteHost(u"http://shop.test/b"_qs), u"shop.test"_qs);
    QCOMPARE(siteHost(u"http://127.0.0.2:8080/site/1"_qs), u"127.0.0.2"_qs);
    QVERIFY(siteHost(u"http://www2.shop.test/"_qs) != siteHost(u"http://shop.test/"_qs));
}

QTEST_GUILESS_MAIN(tst_HarvestPool)
#include "tst_harvestpool.moc"
