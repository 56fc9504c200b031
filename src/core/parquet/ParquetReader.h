#pragma once

#include "parquet/ParquetMetadata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace parquet {

// Rows [begin, end) of a row group (numbers within the row group).
struct RowRange
{
    std::int64_t begin = 0;
    std::int64_t end = 0;
    bool operator==(const RowRange &) const = default;
};

struct ByteRange
{
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t end() const { return offset + length; }
    bool operator==(const ByteRange &) const = default;
};

// The limits that keep a hostile file from taking memory: a page's bytes (compressed or not) and
// a column chunk's decoded values. Exceeding one is an error.
constexpr std::int64_t kMaxPageBytes = 256 * 1024 * 1024;
constexpr std::int64_t kMaxChunkValues = 16 * 1024 * 1024;
// The bytes of strings and the values (fields and list elements) one record may have once
// assembled: a few bytes of levels can describe a list of millions of nulls.
constexpr std::int64_t kMaxAssembledBytes = 256 * 1024 * 1024;
constexpr std::int64_t kMaxAssembledValues = 1024 * 1024;

// The rows of a row group whose pages may hold values within [low, high] of a leaf, by its
// page index; all rows when a page has no statistics. Adjacent ranges are joined.
std::vector<RowRange> rowsOfMatchingPages(const ColumnIndex &columnIndex,
                                          const OffsetIndex &offsetIndex, std::int64_t numRows,
                                          const SchemaNode &leaf, const Value &low,
                                          const Value &high);
// Rows in both lists (each sorted and without overlaps).
std::vector<RowRange> intersectRows(const std::vector<RowRange> &a, const std::vector<RowRange> &b);

// What to read of one column chunk.
struct ChunkPlan
{
    int leaf = 0;
    // Set when the plan picked pages through an offset index: the pages kept, with their first
    // rows, so decoding knows where each one starts. Empty: the whole chunk is read.
    std::vector<PageLocation> pages;
    std::vector<ByteRange> ranges; // the dictionary page (when any), then the data pages
};

struct ReadPlan
{
    int rowGroup = 0;
    std::int64_t numRows = 0; // of the row group
    std::vector<int> leaves; // sorted, unique
    std::vector<RowRange> rows; // the rows asked for; the whole group when none were given
    std::vector<ChunkPlan> chunks; // one per leaf, in leaves' order

    // Every byte range of the plan, sorted, adjacent and overlapping ones joined.
    std::vector<ByteRange> ranges() const;
};

// Plans reading leaves of a row group, only rows when given (empty: all). offsetIndexes, when
// given, has one entry per leaf of `leaves` (the same order, nullptr where a chunk has none):
// only the data pages that can hold the rows are read then. False with error for a row group
// or leaf that does not exist, a chunk outside the file or stored in another file, rows beyond
// the group.
bool planRead(const FileMetaData &meta, std::int64_t fileSize, int rowGroup,
              std::vector<int> leaves, std::vector<RowRange> rows,
              const std::vector<const OffsetIndex *> &offsetIndexes, ReadPlan &plan,
              QString &error);

// Bytes the caller fetched, by their offset in the file. Each range of a plan must lie within one
// entry (an entry may hold more: joined ranges, a whole chunk, the whole file).
using ByteMap = std::map<std::int64_t, QByteArray>;

class ColumnData;

// The decoded columns of one read plan: the planned rows, ready to be assembled as records.
class DecodedRows final
{
public:
    DecodedRows();
    ~DecodedRows();
    DecodedRows(DecodedRows &&) noexcept;
    DecodedRows &operator=(DecodedRows &&) noexcept;

    // How many rows were decoded and which row of the group each is.
    std::int64_t size() const { return size_; }
    std::int64_t rowNumber(std::int64_t i) const;

    // Record i as a Struct over the schema's root: every top-level field present, those of no
    // read leaf Null; nested structs likewise. False with error when the levels do not make a
    // record (damaged pages) or the record would pass kMaxAssembledBytes or kMaxAssembledValues.
    bool assemble(std::int64_t i, Value &record, QString &error) const;
    // The value of one column path for record i, built the same way (a leaf, or a group whose
    // leaves were read): "bbox" gives the bbox struct, "websites" the list.
    bool assembleField(std::int64_t i, std::string_view dotted, Value &value, QString &error) const;

    // A read leaf that is neither repeated nor under a repeated group, as numbers: the value of
    // record i, or nullopt when null. Fast path for filtering on bbox.xmin and the like.
    std::optional<double> number(int leaf, std::int64_t i) const;

private:
    friend bool decodeRows(const FileMetaData &, const ReadPlan &, const ByteMap &,
                           DecodedRows &, QString &);
    const FileMetaData *meta_ = nullptr;
    std::vector<RowRange> ranges_;
    std::vector<std::int64_t> firstIndex_; // the decoded index of each range's first row
    std::int64_t size_ = 0;
    std::vector<std::unique_ptr<ColumnData>> columns_; // by leaf index; null when not read
};

// Decodes the planned chunks from bytes and keeps the planned rows. meta must outlive rows (the
// values point into its schema). False with error for missing bytes, damaged or hostile pages
// (sizes past the limits, a dictionary index past the dictionary, levels past the column's
// maximum), a codec we cannot read.
bool decodeRows(const FileMetaData &meta, const ReadPlan &plan, const ByteMap &bytes,
                DecodedRows &rows, QString &error);

} // namespace parquet
