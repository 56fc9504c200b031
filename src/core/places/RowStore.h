#pragma once

#include "ResultCompare.h"

#include <algorithm>
#include <cstddef>
#include <vector>

class PackedLead;

// A row of the list and the key of its value in the column the list is sorted by.
struct RowEntry
{
    PackedLead *lead = nullptr;
    SortKey key;
};

// The rows of the result list in blocks of a few hundred entries. Placing a row in the middle
// of 100k then moves one block's entries instead of half the list, and a sorted insert compares
// against the last row of each block before searching a single block.
class RowStore final
{
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    PackedLead *at(size_t index) const { return entryAt(index).lead; }
    const RowEntry &entryAt(size_t index) const;

    void insert(size_t index, const RowEntry &entry);
    // Removes the rows first to last - 1 without destroying them.
    void erase(size_t first, size_t last);

    std::vector<RowEntry> toVector() const;
    void assign(const std::vector<RowEntry> &rows)
    {
        assign(rows.size(), [&rows](size_t i) -> const RowEntry & { return rows[i]; });
    }
    // Replaces the rows with entryAt(0) to entryAt(count - 1), reusing the blocks' memory.
    template <typename EntryAt> void assign(size_t count, const EntryAt &entryAt);

    // The first index whose entry the key sorts strictly before (the entries sorted the same
    // way); keySortsBefore(entry) tells whether the key sorts strictly before entry.
    template <typename Before> size_t upperBound(const Before &keySortsBefore) const;

    template <typename F> void forEach(const F &f) const
    {
        forEachEntry([&f](const RowEntry &entry) { f(entry.lead); });
    }
    template <typename F> void forEachEntry(const F &f) const
    {
        for (const std::vector<RowEntry> &block : m_blocks)
            for (const RowEntry &entry : block)
                f(entry);
    }

private:
    static constexpr size_t kMaxBlock = 1024; // a block splits in two once it grows past this
    static constexpr size_t kFillBlock = kMaxBlock / 2; // blocks are refilled to this

    void restart();
    size_t blockOf(size_t index) const;

    std::vector<std::vector<RowEntry>> m_blocks; // never an empty block
    std::vector<size_t> m_starts; // the index of each block's first row
    size_t m_size = 0;
    mutable size_t m_lastBlock = 0; // where entryAt found the last row it was asked for
};

template <typename Before> size_t RowStore::upperBound(const Before &keySortsBefore) const
{
    // The first block whose last row sorts behind the key holds the place.
    size_t low = 0;
    size_t high = m_blocks.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (keySortsBefore(m_blocks[mid].back()))
            high = mid;
        else
            low = mid + 1;
    }
    if (low == m_blocks.size())
        return m_size;
    const std::vector<RowEntry> &block = m_blocks[low];
    size_t first = 0;
    size_t last = block.size();
    while (first < last) {
        const size_t mid = first + (last - first) / 2;
        if (keySortsBefore(block[mid]))
            last = mid;
        else
            first = mid + 1;
    }
    return m_starts[low] + first;
}

template <typename EntryAt> void RowStore::assign(size_t count, const EntryAt &entryAt)
{
    m_blocks.resize((count + kFillBlock - 1) / kFillBlock);
    size_t next = 0;
    for (std::vector<RowEntry> &block : m_blocks) {
        block.clear();
        block.reserve(kMaxBlock + 1);
        for (const size_t end = std::min(count, next + kFillBlock); next < end; ++next)
            block.push_back(entryAt(next));
    }
    m_size = count;
    restart();
}
