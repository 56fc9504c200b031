#pragma once

#include <cstddef>
#include <vector>

class PackedLead;

// The rows of the result list in blocks of a few hundred pointers. Placing a row in the middle
// of 100k then moves one block's pointers instead of half the list, and a sorted insert compares
// against the last row of each block before searching a single block.
class RowStore final
{
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    PackedLead *at(size_t index) const;

    void insert(size_t index, PackedLead *row);
    // Removes the rows first to last - 1 without destroying them.
    void erase(size_t first, size_t last);

    std::vector<PackedLead *> toVector() const;
    void assign(const std::vector<PackedLead *> &rows);

    // The first index whose row the key sorts strictly before (the rows sorted the same way);
    // keySortsBefore(row) tells whether the key sorts strictly before row.
    template <typename Before> size_t upperBound(const Before &keySortsBefore) const;

    template <typename F> void forEach(const F &f) const
    {
        for (const std::vector<PackedLead *> &block : m_blocks)
            for (PackedLead *row : block)
                f(row);
    }

private:
    void restart();
    size_t blockOf(size_t index) const;

    std::vector<std::vector<PackedLead *>> m_blocks; // never an empty block
    std::vector<size_t> m_starts; // the index of each block's first row
    size_t m_size = 0;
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
    const std::vector<PackedLead *> &block = m_blocks[low];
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
