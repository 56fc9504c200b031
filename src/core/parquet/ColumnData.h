#pragma once

#include "parquet/ParquetMetadata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parquet {

// One step from a container to the value below it on a leaf's way from the root.
struct Step
{
    enum Kind : std::uint8_t { Struct, List, Map, Leaf } kind;
    int presentDefinition = 0; // the container (or leaf value) is there from this level up
    int elementDefinition = 0; // List/Map: it has an element from this level up
    int repetition = 0; // List/Map: the repetition level of its elements
    int field = 0; // Struct: the child to go to; Map: 0 the key, 1 the value
    int fields = 0; // Struct: how many children it has
    const SchemaNode *node = nullptr;
};

// Values of one physical type, one vector per type (only the leaf's own is used).
struct ValueStore
{
    std::vector<std::uint8_t> booleans;
    std::vector<std::int32_t> int32s;
    std::vector<std::int64_t> int64s;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<std::string_view> bytes; // into a buffer of the column (a page's or the dictionary's)

    std::size_t size(PhysicalType type) const;
};

// The decoded entries of one leaf for the rows kept: levels, then the non-null values. Row k's
// entries are [rowLevel[k], rowLevel[k + 1]) and its first value is values[rowValue[k]].
class ColumnData final
{
public:
    const SchemaNode *leaf = nullptr;
    int maxDefinition = 0;
    int maxRepetition = 0;

    std::vector<std::uint8_t> definition; // empty when maxDefinition is 0
    std::vector<std::uint8_t> repetition; // empty when maxRepetition is 0
    std::vector<std::uint32_t> rowLevel;
    std::vector<std::uint32_t> rowValue;
    ValueStore values;
    std::vector<std::shared_ptr<const std::string>> buffers;
    std::vector<Step> steps; // the way from the record's root to this leaf's values

    std::int64_t rows() const { return static_cast<std::int64_t>(rowLevel.size()) - 1; }
    int definitionAt(std::size_t i) const { return definition.empty() ? maxDefinition : definition[i]; }
    int repetitionAt(std::size_t i) const { return repetition.empty() ? 0 : repetition[i]; }
};

struct ChunkPlan;
struct ReadPlan;

// Decodes the pages of one planned chunk, keeping the entries of the plan's rows.
bool decodeChunk(const FileMetaData &meta, const ReadPlan &plan, const ChunkPlan &chunk,
                 const std::map<std::int64_t, QByteArray> &bytes, ColumnData &column,
                 QString &error);

} // namespace parquet
