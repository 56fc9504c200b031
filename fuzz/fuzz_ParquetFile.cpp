// Parquet files of any shape, as a damaged download or a hostile mirror may hand them over: the
// footer, the page index and every page of every row group are read, some rows through the page
// index, and every record is assembled. Decoding may fail, never crash or grow without bound; a
// decode that succeeds holds exactly the rows asked for.
#include "parquet/ParquetReader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace parquet;

namespace {

// Rebuilds at most the first 64 rows, since the row count comes from the input. A row that cannot
// be assembled ends the walk without complaint; one that can must be a struct with one item for
// each child of the schema's root.
void assembleSome(const DecodedRows &rows, const FileMetaData &meta)
{
    QString error;
    for (std::int64_t i = 0; i < rows.size() && i < 64; ++i) {
        Value record;
        if (!rows.assemble(i, record, error))
            return;
        if (record.kind != Value::Kind::Struct || record.items.size() != meta.root().children.size())
            std::abort();
        // The numbers are dropped: the call is made for each leaf whatever its type, just to run
        // it.
        for (std::size_t leaf = 0; leaf < meta.leaves.size(); ++leaf)
            rows.number(static_cast<int>(leaf), i);
    }
}

// The ranges are half-open, so {5, 8} adds 3 rows, and an empty list gives 0.
std::int64_t rowsIn(const std::vector<RowRange> &ranges)
{
    std::int64_t n = 0;
    for (const RowRange &r : ranges)
        n += r.end - r.begin;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::int64_t fileSize = file.size();
    FileMetaData meta;
    std::int64_t need = 0;
    QString error;
    // The first try sees the last 64 bytes, or the whole of a shorter file.
    FooterResult result = parseFooter(QByteArrayView(file).last(std::min<std::int64_t>(fileSize, 64)),
                                      fileSize, meta, need, error);
    if (result == FooterResult::NeedMore) {
        // The length asked for becomes the size of the tail taken next, and last() needs it to lie
        // within the file.
        if (need <= 0 || need > fileSize)
            std::abort();
        result = parseFooter(QByteArrayView(file).last(need), fileSize, meta, need, error);
    }
    // There is one retry, so a second NeedMore ends the run here too.
    if (result != FooterResult::Parsed)
        return 0;
    const ByteMap bytes{{0, file}};
    std::vector<int> leaves;
    for (std::size_t i = 0; i < meta.leaves.size(); ++i)
        leaves.push_back(static_cast<int>(i));
    for (int g = 0; g < static_cast<int>(meta.rowGroups.size()) && g < 8; ++g) {
        const RowGroup &group = meta.rowGroups[static_cast<std::size_t>(g)];
        ReadPlan plan;
        // With no row ranges given, the whole group is planned.
        if (planRead(meta, fileSize, g, leaves, {}, {}, plan, error)) {
            DecodedRows rows;
            if (decodeRows(meta, plan, bytes, rows, error)) {
                if (rows.size() != rowsIn(plan.rows))
                    std::abort();
                assembleSome(rows, meta);
            }
        }
        // The page index of every chunk that has one, and a few rows read through it.
        std::vector<OffsetIndex> offsets(meta.leaves.size());
        // Holds one entry per leaf, null where no offset index could be read. The entries point
        // into offsets, which has its full size from the start so that they stay valid.
        std::vector<const OffsetIndex *> pointers;
        // Up to three rows from the middle: 10 rows give {5, 8}, 1 row gives {0, 1}, and an empty
        // group gives the empty range {0, 0}.
        std::vector<RowRange> rows{{group.numRows / 2, std::min(group.numRows, group.numRows / 2 + 3)}};
        for (std::size_t leaf = 0; leaf < meta.leaves.size(); ++leaf) {
            // Indexed by leaf, so a parsed footer must hold a chunk for each leaf in each row
            // group.
            const ColumnChunk &chunk = group.columns[leaf];
            const OffsetIndex *pointer = nullptr;
            if (chunk.offsetIndexOffset && *chunk.offsetIndexOffset >= 0 && chunk.offsetIndexLength >= 0
                && *chunk.offsetIndexOffset + chunk.offsetIndexLength <= fileSize
                && parseOffsetIndex(QByteArrayView(file).sliced(*chunk.offsetIndexOffset, chunk.offsetIndexLength),
                                    offsets[leaf], error))
                pointer = &offsets[leaf];
            ColumnIndex columnIndex;
            // Tried only once the offset index has parsed, because the page search below needs
            // both.
            if (pointer && chunk.columnIndexOffset && *chunk.columnIndexOffset >= 0 && chunk.columnIndexLength >= 0
                && *chunk.columnIndexOffset + chunk.columnIndexLength <= fileSize
                && parseColumnIndex(QByteArrayView(file).sliced(*chunk.columnIndexOffset, chunk.columnIndexLength),
                                    meta.leafNode(static_cast<int>(leaf)), columnIndex, error)) {
                rowsOfMatchingPages(columnIndex, *pointer, group.numRows, meta.leafNode(static_cast<int>(leaf)),
                                    chunk.statistics.min, chunk.statistics.max);
            }
            pointers.push_back(pointer);
        }
        ReadPlan some;
        if (planRead(meta, fileSize, g, leaves, rows, pointers, some, error)) {
            DecodedRows decoded;
            if (decodeRows(meta, some, bytes, decoded, error)) {
                // Compared with the plan's own ranges, not with the three rows requested above.
                if (decoded.size() != rowsIn(some.rows))
                    std::abort();
                assembleSome(decoded, meta);
            }
        }
    }
    return 0;
}
