/*
 * Keeps a long list of rows as consecutive blocks beside a table of each block's first index.
 * Lookups turn an index into a block and an offset through that table, so inserts and removals
 * must bring it back in step before they return. Lookups also remember the block they hit, which
 * means even const calls write shared state.
 */
#include "RowStore.h"

#include <algorithm>

size_t RowStore::blockOf(size_t index) const
{
    // The last block starting at or before index: with starts 0, 512 and 1024, index 600 gives
    // block 1. At least one block must exist.
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    return size_t(after - m_starts.begin()) - 1;
}

const RowEntry &RowStore::entryAt(size_t index) const
{
    // Rows are mostly asked for one after the other: the block of the last one, or the next.
    size_t b = m_lastBlock;
    // Inserts and erases leave m_lastBlock as it was, so its range is checked anew each time.
    if (b >= m_blocks.size() || index < m_starts[b] || index - m_starts[b] >= m_blocks[b].size()) {
        ++b;
        if (b >= m_blocks.size() || index < m_starts[b]
            || index - m_starts[b] >= m_blocks[b].size())
            b = blockOf(index);
        m_lastBlock = b;
    }
    return m_blocks[b][index - m_starts[b]];
}

void RowStore::insert(size_t index, const RowEntry &entry)
{
    if (m_blocks.empty()) {
        m_blocks.emplace_back().reserve(kMaxBlock + 1);
        m_starts.push_back(0);
    }
    const size_t b = index >= m_size ? m_blocks.size() - 1 : blockOf(index);
    std::vector<RowEntry> &block = m_blocks[b];
    block.insert(block.begin() + std::ptrdiff_t(index - m_starts[b]), entry);
    ++m_size;
    for (size_t k = b + 1; k < m_starts.size(); ++k)
        ++m_starts[k];

    // At 1025 entries, 512 stay and 513 move into a new block right behind.
    if (block.size() > kMaxBlock) {
        std::vector<RowEntry> tail;
        tail.reserve(kMaxBlock + 1);
        tail.assign(block.begin() + std::ptrdiff_t(kFillBlock), block.end());
        block.resize(kFillBlock);
        m_starts.insert(m_starts.begin() + std::ptrdiff_t(b + 1), m_starts[b] + kFillBlock);
        m_blocks.insert(m_blocks.begin() + std::ptrdiff_t(b + 1), std::move(tail));
    }
}

void RowStore::erase(size_t first, size_t last)
{
    last = std::min(last, m_size);
    if (first >= last)
        return;
    size_t b = blockOf(first);
    size_t from = first;
    while (from < last) {
        std::vector<RowEntry> &block = m_blocks[b];
        // m_starts keeps the old positions throughout the loop, matching from, which also counts
        // in old indexes.
        const size_t offset = from - m_starts[b];
        const size_t count = std::min(last - from, block.size() - offset);
        block.erase(
            block.begin() + std::ptrdiff_t(offset), block.begin() + std::ptrdiff_t(offset + count));
        from += count;
        ++b;
    }
    m_size -= last - first;
    // Drop the emptied blocks; once removals leave many small ones, refill them.
    const auto empty = std::remove_if(m_blocks.begin(), m_blocks.end(),
        [](const std::vector<RowEntry> &block) { return block.empty(); });
    m_blocks.erase(empty, m_blocks.end());
    // With 1000 rows left, a fifth block triggers the refill: 2 * (1000 / 512 + 1) is 4.
    if (m_blocks.size() > 2 * (m_size / kFillBlock + 1)) {
        // Needs the copy, because assign clears the blocks while it reads its source.
        assign(toVector());
        return;
    }
    restart();
}

void RowStore::restart()
{
    m_starts.resize(m_blocks.size());
    size_t start = 0;
    for (size_t k = 0; k < m_blocks.size(); ++k) {
        m_starts[k] = start;
        start += m_blocks[k].size();
    }
}

std::vector<RowEntry> RowStore::toVector() const
{
    std::vector<RowEntry> rows;
    rows.reserve(m_size);
    for (const std::vector<RowEntry> &block : m_blocks)
        rows.insert(rows.end(), block.begin(), block.end());
    return rows;
}
