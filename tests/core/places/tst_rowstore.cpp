/*
 * Checks the row store against standard containers that do the same job in the simplest way. One
 * test applies the same insertions and removals to the store and to a std::vector and compares
 * them after each removal; the other places rows with upperBound and compares the outcome with
 * std::stable_sort. The rows are made-up pointers that carry a number and must not be
 * dereferenced. Fixed random seeds repeat the same sequence on each run.
 */
#include "places/RowStore.h"

#include <QTest>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {
// Rows stand for numbers here; the store never looks inside a row.
PackedLead *fake(size_t n)
{
    // Adding one keeps row 0 from being a null pointer, and the factor keeps addresses multiples
    // of 8: row 4 becomes 40, which number() turns back into 40 / 8 - 1 = 4.
    return reinterpret_cast<PackedLead *>(uintptr_t((n + 1) * 8));
}
size_t number(const PackedLead *row)
{
    return size_t(reinterpret_cast<uintptr_t>(row) / 8 - 1);
}
RowEntry entry(size_t n)
{
    return { fake(n), {} };
}
std::vector<PackedLead *> leads(const RowStore &store)
{
    std::vector<PackedLead *> rows;
    for (const RowEntry &e : store.toVector())
        rows.push_back(e.lead);
    return rows;
}
} // namespace

class TestRowStore final : public QObject
{
    Q_OBJECT

private slots:
    // Thousands of rows (many block splits) placed at random positions and then removed in
    // ranges that cross block boundaries keep the same order as a plain list.
    void matchesAPlainList()
    {
        std::mt19937 random(7);
        RowStore store;
        std::vector<PackedLead *> plain;
        for (size_t n = 0; n < 5000; ++n) {
            const size_t at = n % 5 == 0 ? plain.size() : random() % (plain.size() + 1);
            store.insert(at, entry(n));
            plain.insert(plain.begin() + std::ptrdiff_t(at), fake(n));
        }
        QCOMPARE(store.size(), plain.size());
        QVERIFY(leads(store) == plain);
        for (size_t k = 0; k < plain.size(); k += 97)
            QCOMPARE(store.at(k), plain[k]);

        // The 5000 rows shrink to 4999, then 2999. { 4000, 9999 } now starts past the end and must
        // remove nothing; the remaining ranges leave 2998, 2998 and 1499. The store gets the
        // unclamped end, while the plain list needs it cut first.
        const std::vector<std::pair<size_t, size_t>> ranges { { 0, 1 }, { 100, 2100 },
            { 4000, 9999 }, { 1000, 1001 }, { 300, 300 }, { 1, 1500 } };
        for (auto [first, last] : ranges) {
            store.erase(first, last);
            last = std::min(last, plain.size());
            if (first < last)
                plain.erase(
                    plain.begin() + std::ptrdiff_t(first), plain.begin() + std::ptrdiff_t(last));
            QCOMPARE(store.size(), plain.size());
            QVERIFY(leads(store) == plain);
            for (size_t k = 0; k < plain.size(); ++k)
                QCOMPARE(store.at(k), plain[k]);
        }
        // Still usable after the removals.
        store.insert(store.size(), entry(9000));
        store.insert(0, entry(9001));
        QCOMPARE(store.at(0), fake(9001));
        QCOMPARE(store.at(store.size() - 1), fake(9000));
        store.erase(0, store.size());
        QVERIFY(store.empty());
        store.insert(0, entry(1));
        QCOMPARE(leads(store), std::vector<PackedLead *> { fake(1) });
    }

    // Sorted inserts land after every equal row, across block boundaries too.
    void upperBoundKeepsEqualRowsInArrivalOrder()
    {
        std::mt19937 random(11);
        RowStore store;
        std::vector<size_t> keys; // row number -> key
        std::vector<size_t> expected;
        for (size_t n = 0; n < 6000; ++n) {
            const size_t key = random() % 40; // many equal keys
            keys.push_back(key);
            // The predicate is false for equal keys, so the position found lies behind them. It
            // reads the keys of stored rows through their numbers, which is why keys is indexed by
            // arrival.
            const size_t at = store.upperBound(
                [&](const RowEntry &row) { return key < keys[number(row.lead)]; });
            store.insert(at, entry(n));
            expected.push_back(n);
        }
        std::stable_sort(expected.begin(), expected.end(),
            [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        const std::vector<PackedLead *> rows = leads(store);
        QCOMPARE(rows.size(), expected.size());
        for (size_t k = 0; k < rows.size(); ++k)
            QCOMPARE(number(rows[k]), expected[k]);
        QCOMPARE(RowStore().upperBound([](const RowEntry &) { return true; }), size_t(0));
    }
};

QTEST_APPLESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
