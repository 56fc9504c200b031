#pragma once

#include "parquet/ParquetValue.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The reader never does I/O itself: the caller fetches the bytes it asks for (a file's tail, a
// page index, the ranges of a read plan) however it likes and hands them over.
namespace parquet {

enum class PhysicalType : std::uint8_t {
    Boolean = 0,
    Int32 = 1,
    Int64 = 2,
    Int96 = 3,
    Float = 4,
    Double = 5,
    ByteArray = 6,
    FixedLenByteArray = 7
};

enum class Repetition : std::uint8_t { Required = 0, Optional = 1, Repeated = 2 };

enum class Codec : std::uint8_t {
    Uncompressed = 0,
    Snappy = 1,
    Gzip = 2,
    Lzo = 3,
    Brotli = 4,
    Lz4 = 5, // the framing Hadoop used; read as LZ4_RAW when it is a bare block
    Zstd = 6,
    Lz4Raw = 7
};

// What the schema says a leaf's or group's values mean, from the logical type or, where a writer
// set only that, the converted type.
enum class Meaning : std::uint8_t {
    None,
    String, // UTF8, STRING, ENUM, JSON
    List,
    Map,
    Decimal,
    Date,
    TimeMillis,
    TimeMicros,
    TimeNanos,
    TimestampMillis,
    TimestampMicros,
    TimestampNanos,
    Integer, // INT_8..UINT_64: see intBits / intSigned
    Uuid,
    Float16,
    Bson,
    Unknown, // the logical type NULL / UNKNOWN: always null
    Other
};

// One element of the schema tree. nodes[0] is the root (the message); the others are groups
// (children non-empty) or leaf columns.
struct SchemaNode
{
    std::string name;
    int index = 0; // in FileMetaData::nodes
    int parent = -1;
    std::vector<int> children;
    Repetition repetition = Repetition::Required;
    bool isLeaf = false;
    PhysicalType type = PhysicalType::ByteArray; // leaves only
    std::int32_t typeLength = 0; // FIXED_LEN_BYTE_ARRAY
    Meaning meaning = Meaning::None;
    std::int32_t scale = 0; // Decimal
    std::int32_t precision = 0;
    int intBits = 0; // Integer
    bool intSigned = true;
    bool timeUtc = false; // Timestamp / Time: adjusted to UTC
    // The largest definition and repetition levels of values at this node (counting this node).
    int maxDefinition = 0;
    int maxRepetition = 0;
    int leaf = -1; // index into FileMetaData::leaves for a leaf
    std::optional<std::int32_t> fieldId;
};

// A leaf column: its schema node and its path from the root, dotted
// ("bbox.xmin", "names.primary", "categories.alternate.list.element").
struct LeafColumn
{
    int node = 0;
    std::string path;
    std::vector<std::string> pathParts;
};

// A column chunk's (or the older file-level) statistics, as stored and as typed values.
struct Statistics
{
    // Typed from min_value/max_value; where only the older min/max are set, from those, and
    // only when their order is the one the type sorts by (signed numbers: not byte arrays,
    // whose older statistics were compared as signed bytes). Their node is null, so that a copy
    // of the metadata holds no pointer into another; compare them with compareValues.
    Value min;
    Value max;
    bool hasMinMax = false;
    std::optional<std::int64_t> nullCount;
    std::optional<std::int64_t> distinctCount;
    bool minExact = true; // is_min_value_exact / is_max_value_exact (true when unset)
    bool maxExact = true;
};

struct ColumnChunk
{
    int leaf = 0;
    std::string filePath; // set when the chunk lives in another file (not supported for reading)
    Codec codec = Codec::Uncompressed;
    std::int64_t numValues = 0;
    std::int64_t totalUncompressedSize = 0;
    std::int64_t totalCompressedSize = 0;
    std::int64_t dataPageOffset = 0;
    std::optional<std::int64_t> dictionaryPageOffset;
    std::optional<std::int64_t> indexPageOffset;
    std::vector<int> encodings;
    Statistics statistics;
    // The page index of this chunk, when written: where its bytes are in the file.
    std::optional<std::int64_t> columnIndexOffset;
    std::int32_t columnIndexLength = 0;
    std::optional<std::int64_t> offsetIndexOffset;
    std::int32_t offsetIndexLength = 0;
    std::optional<std::int64_t> bloomFilterOffset;
    std::optional<std::int32_t> bloomFilterLength;

    // Where the chunk's pages start (its dictionary page when it has one) and how many bytes
    // it has in all.
    std::int64_t start() const;
    std::int64_t length() const { return totalCompressedSize; }
};

struct RowGroup
{
    std::int64_t numRows = 0;
    std::int64_t totalByteSize = 0;
    std::optional<std::int64_t> fileOffset;
    std::optional<std::int64_t> totalCompressedSize;
    std::optional<std::int16_t> ordinal;
    std::vector<ColumnChunk> columns; // one per leaf, in FileMetaData::leaves' order
};

struct FileMetaData
{
    std::int32_t version = 0;
    std::int64_t numRows = 0;
    std::string createdBy;
    std::vector<SchemaNode> nodes;
    std::vector<LeafColumn> leaves;
    std::vector<RowGroup> rowGroups;
    std::vector<std::pair<std::string, std::string>> keyValues;

    const SchemaNode &root() const { return nodes.front(); }
    const SchemaNode &leafNode(int leaf) const { return nodes[leaves[leaf].node]; }
    // The leaf with this dotted path, or -1.
    int leafIndex(std::string_view dotted) const;
    // The leaves under a node (a group's whole subtree, or the leaf itself), in order; by path
    // of the group or leaf ("bbox" gives bbox.xmin, bbox.xmax, ...). Empty when none.
    std::vector<int> leavesUnder(std::string_view dotted) const;
    // A key-value entry of the footer ("geo" for GeoParquet), or nullptr.
    const std::string *keyValue(std::string_view key) const;
};

enum class FooterResult { Parsed, NeedMore, Failed };

// The bytes of a file's end to ask for first: enough for most footers at once.
constexpr std::int64_t kFooterGuess = 64 * 1024;
// The largest footer read (a longer one is an error, not an allocation).
constexpr std::int64_t kMaxFooterBytes = 64 * 1024 * 1024;

// Reads the footer from tail, the last tail.size() bytes of a file of fileSize bytes.
// Parsed: meta is filled. NeedMore: the footer starts before tail; fetch the last `need` bytes
// and call again. Failed: error says why (not a Parquet file, a footer longer than the file,
// a damaged footer).
FooterResult parseFooter(QByteArrayView tail, std::int64_t fileSize, FileMetaData &meta,
                         std::int64_t &need, QString &error);

// Parses the metadata alone (the Thrift FileMetaData structure without the file's framing).
bool parseFileMetaData(QByteArrayView bytes, FileMetaData &meta, QString &error);

// The typed value of a statistic's stored bytes for a leaf (PLAIN encoding; byte arrays as
// they are). Null when the bytes do not fit the type.
Value statisticValue(const SchemaNode &leaf, std::string_view stored);

// A typed value's order for comparing statistics with each other or with a number: -1, 0, 1.
// Compares numbers as numbers (unsigned where the schema says so) and bytes as unsigned bytes.
int compareValues(const Value &a, const Value &b, const SchemaNode &leaf);

// -------- the page index

enum class BoundaryOrder : std::uint8_t { Unordered = 0, Ascending = 1, Descending = 2 };

struct PageLocation
{
    std::int64_t offset = 0;
    std::int32_t compressedPageSize = 0; // the page header included
    std::int64_t firstRowIndex = 0; // within the row group
};

struct OffsetIndex
{
    std::vector<PageLocation> pages;
};

struct ColumnIndex
{
    std::vector<bool> nullPages;
    std::vector<Value> minValues; // typed; Null for a null page
    std::vector<Value> maxValues;
    BoundaryOrder boundaryOrder = BoundaryOrder::Unordered;
    std::vector<std::int64_t> nullCounts; // empty when not written
};

bool parseOffsetIndex(QByteArrayView bytes, OffsetIndex &index, QString &error);
bool parseColumnIndex(QByteArrayView bytes, const SchemaNode &leaf, ColumnIndex &index,
                      QString &error);

} // namespace parquet
