/*
 * Turns the Thrift-encoded tail of a Parquet file, and its separate page indexes, into the
 * structures the rest of the program uses. parseFooter checks the file's last bytes and asks its
 * caller for more until the whole footer is there, then hands it to parseFileMetaData. The schema
 * must be built before the row groups are read, because column chunks are matched to schema leaves
 * by position and their statistics are typed by the leaf. Offset and column indexes are parsed on
 * their own, the latter against a leaf from that schema. Failures come back as false or Failed,
 * with a message in error.
 */
#include "parquet/ParquetMetadata.h"

#include "parquet/Thrift.h"

#include <algorithm>
#include <cstring>

namespace parquet {

namespace {

// A schema deeper than this is refused rather than walked: the levels of a leaf fit in a byte.
constexpr int kMaxSchemaDepth = 100;
// Compared with the list's claimed length before the schema vector is resized, so a damaged count
// cannot ask for an enormous allocation. The limit is 1048576 elements, groups and leaves
// together.
constexpr std::int64_t kMaxSchemaNodes = 1 << 20;

const std::uint8_t *bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const std::uint8_t *>(view.data());
}

// Needs four readable bytes at p. Copying with memcpy rather than casting the pointer lets p sit
// at any address, as the footer's length does.
std::uint32_t readLe32(const char *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Both generations of bounds are kept side by side, since choosing between them needs the leaf's
// type, which is not known while reading. An optional tells a bound that was absent from one that
// is an empty string. The exact flags stay true unless the file says otherwise.
struct RawStatistics
{
    std::optional<std::string> min, max, minValue, maxValue;
    std::optional<std::int64_t> nullCount, distinctCount;
    bool minExact = true, maxExact = true;
};

// The field numbers put max before min in both pairs: 1 and 2 are the older max and min, 5 and 6
// the newer ones. Swapping them would compile and silently invert every range.
void readStatistics(ThriftReader &in, RawStatistics &stats)
{
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    // Each field has to be consumed, by a read or by skip, before nextField is called again;
    // otherwise the next header would be read from the middle of a value. The other Thrift loops
    // here depend on the same rule.
    while (in.nextField(id, type)) {
        switch (id) {
        case 1:
            stats.max = in.readString();
            break;
        case 2:
            stats.min = in.readString();
            break;
        case 3:
            stats.nullCount = in.readInt(type);
            break;
        case 4:
            stats.distinctCount = in.readInt(type);
            break;
        case 5:
            stats.maxValue = in.readString();
            break;
        case 6:
            stats.minValue = in.readString();
            break;
        case 7:
            stats.maxExact = in.readBool(type);
            break;
        case 8:
            stats.minExact = in.readBool(type);
            break;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
}

// The older min/max were compared as signed values: right for signed numbers, wrong for byte
// arrays and unsigned integers, so those are not trusted.
bool olderOrderHolds(const SchemaNode &leaf)
{
    switch (leaf.type) {
    case PhysicalType::Boolean:
    case PhysicalType::Float:
    case PhysicalType::Double:
        return true;
    case PhysicalType::Int32:
    case PhysicalType::Int64:
        // Dates, times and decimals stored as integers are signed, so they pass. An integer
        // annotated as unsigned does not: 4294967295 is stored with the bits of -1 and would have
        // been taken for the smallest value. The answer relies on applyMeaning having filled in
        // the leaf.
        return !(leaf.meaning == Meaning::Integer && !leaf.intSigned);
    default:
        return false;
    }
}

// Turns the raw bounds into typed values for one leaf. Counts and exact flags are copied whatever
// happens to the bounds, so a column can have a null count and still no min and max.
void typeStatistics(const RawStatistics &raw, const SchemaNode &leaf, Statistics &stats)
{
    stats.nullCount = raw.nullCount;
    stats.distinctCount = raw.distinctCount;
    stats.minExact = raw.minExact;
    stats.maxExact = raw.maxExact;
    const std::string *min = nullptr, *max = nullptr;
    // The bounds are taken as a pair from one generation, never mixed. If only minValue is
    // present, the newer pair is passed over and the older one is used when it is complete and its
    // order holds for this leaf.
    if (raw.minValue && raw.maxValue) {
        min = &*raw.minValue;
        max = &*raw.maxValue;
    } else if (raw.min && raw.max && olderOrderHolds(leaf)) {
        min = &*raw.min;
        max = &*raw.max;
    }
    if (!min)
        return;
    stats.min = statisticValue(leaf, *min);
    stats.max = statisticValue(leaf, *max);
    stats.hasMinMax = !stats.min.isNull() && !stats.max.isNull();
    // One unusable bound discards both. For an Int32 leaf with a four-byte min and a three-byte
    // max, statisticValue gives a null max, and the good min is cleared too, so nobody can use
    // half a range.
    if (!stats.hasMinMax) {
        stats.min = Value();
        stats.max = Value();
    }
}

// One schema entry as stored, before it has a place in the tree. The type is optional because
// groups have none, and the annotation is held in both its forms, converted and logical, until
// applyMeaning picks one.
struct RawSchemaElement
{
    std::optional<int> type;
    std::int32_t typeLength = 0;
    std::optional<int> repetition;
    std::string name;
    std::int32_t numChildren = 0;
    std::optional<int> converted;
    std::int32_t scale = 0, precision = 0;
    std::optional<std::int32_t> fieldId;
    // from the logical type
    int logical = 0; // the union's field number, 0 when unset
    std::int32_t logicalScale = 0, logicalPrecision = 0;
    int unit = 0; // 1 millis, 2 micros, 3 nanos
    bool utc = false;
    int bitWidth = 0;
    bool isSigned = true;
};

// The unit is a union whose members are told apart by field number alone, so the number itself is
// the result. The member's struct still has to be skipped to reach the stop of the union.
void readTimeUnit(ThriftReader &in, RawSchemaElement &e)
{
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        if (id >= 1 && id <= 3 && type == ThriftReader::Struct)
            e.unit = id;
        in.skip(type);
    }
    in.endStruct();
}

// Records which member of the union is set by its field number, and the parameters of the members
// that have some. Should several struct members turn up, the last one read decides e.logical.
void readLogicalType(ThriftReader &in, RawSchemaElement &e)
{
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        if (type != ThriftReader::Struct) {
            in.skip(type);
            continue;
        }
        e.logical = id;
        // Decimal (5), time (7), timestamp (8) and integer (10) carry parameters and are opened;
        // for the other members the number says everything. Inside, the meaning of a sub-field
        // depends on both numbers: sub-field 1 is a scale for 5, a UTC flag for 7 and 8, and a bit
        // width for 10.
        if (id == 5 || id == 7 || id == 8 || id == 10) {
            in.beginStruct();
            std::int16_t sub;
            std::uint8_t subType;
            while (in.nextField(sub, subType)) {
                if (id == 5 && sub == 1)
                    e.logicalScale = static_cast<std::int32_t>(in.readInt(subType));
                else if (id == 5 && sub == 2)
                    e.logicalPrecision = static_cast<std::int32_t>(in.readInt(subType));
                else if ((id == 7 || id == 8) && sub == 1)
                    e.utc = in.readBool(subType);
                else if ((id == 7 || id == 8) && sub == 2 && subType == ThriftReader::Struct)
                    readTimeUnit(in, e);
                else if (id == 10 && sub == 1)
                    e.bitWidth = static_cast<int>(in.readInt(subType));
                else if (id == 10 && sub == 2)
                    e.isSigned = in.readBool(subType);
                else
                    in.skip(subType);
            }
            in.endStruct();
        } else {
            in.skip(type);
        }
    }
    in.endStruct();
}

// Reads one entry of the flattened schema without judging it. Range checks on type, repetition and
// child count wait for buildSchema, which can name the column in its message.
void readSchemaElement(ThriftReader &in, RawSchemaElement &e)
{
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        switch (id) {
        case 1:
            e.type = static_cast<int>(in.readInt(type));
            break;
        case 2:
            e.typeLength = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 3:
            e.repetition = static_cast<int>(in.readInt(type));
            break;
        case 4:
            e.name = in.readString();
            break;
        case 5:
            e.numChildren = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 6:
            e.converted = static_cast<int>(in.readInt(type));
            break;
        case 7:
            e.scale = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 8:
            e.precision = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 9:
            e.fieldId = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 10:
            if (type == ThriftReader::Struct)
                readLogicalType(in, e);
            else
                in.skip(type);
            break;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
}

// Reduces the two annotation styles to one Meaning. The logical type wins whenever it is set; the
// converted type is consulted only when e.logical is 0. With neither, the node keeps the meaning
// it was created with.
void applyMeaning(const RawSchemaElement &e, SchemaNode &node)
{
    // These come from the element's own fields and serve the converted decimal further down. A
    // logical decimal overwrites both with the values from its own struct.
    node.scale = e.scale;
    node.precision = e.precision;
    switch (e.logical) {
    case 1:
    case 4:
    case 12:
        node.meaning = Meaning::String;
        return;
    case 2:
        node.meaning = Meaning::Map;
        return;
    case 3:
        node.meaning = Meaning::List;
        return;
    case 5:
        node.meaning = Meaning::Decimal;
        node.scale = e.logicalScale;
        node.precision = e.logicalPrecision;
        return;
    case 6:
        node.meaning = Meaning::Date;
        return;
    case 7:
        // Units 1 and 2 are named, and whatever else is in e.unit, including the 0 of an absent
        // unit, ends up as nanoseconds. The timestamp case below does the same.
        node.meaning = e.unit == 1 ? Meaning::TimeMillis
            : e.unit == 2          ? Meaning::TimeMicros
                                   : Meaning::TimeNanos;
        node.timeUtc = e.utc;
        return;
    case 8:
        node.meaning = e.unit == 1 ? Meaning::TimestampMillis
            : e.unit == 2          ? Meaning::TimestampMicros
                                   : Meaning::TimestampNanos;
        node.timeUtc = e.utc;
        return;
    case 10:
        node.meaning = Meaning::Integer;
        node.intBits = e.bitWidth;
        node.intSigned = e.isSigned;
        return;
    case 11:
        node.meaning = Meaning::Unknown;
        return;
    case 13:
        node.meaning = Meaning::Bson;
        return;
    case 14:
        node.meaning = Meaning::Uuid;
        return;
    case 15:
        node.meaning = Meaning::Float16;
        return;
    // Only an unset logical type goes on to the converted one. A number this switch does not know
    // becomes Other at once, even if the element also has a converted type.
    case 0:
        break;
    default:
        node.meaning = Meaning::Other;
        return;
    }
    if (!e.converted)
        return;
    switch (*e.converted) {
    case 0:
    case 4:
    case 19:
        node.meaning = Meaning::String;
        break;
    case 1:
    case 2:
        node.meaning = Meaning::Map;
        break;
    case 3:
        node.meaning = Meaning::List;
        break;
    case 5:
        node.meaning = Meaning::Decimal;
        break;
    case 6:
        node.meaning = Meaning::Date;
        break;
    case 7:
        node.meaning = Meaning::TimeMillis;
        // The converted time types have no UTC flag of their own to read, so this one and the
        // three after it are marked as UTC. The logical ones take the flag from the file.
        node.timeUtc = true;
        break;
    case 8:
        node.meaning = Meaning::TimeMicros;
        node.timeUtc = true;
        break;
    case 9:
        node.meaning = Meaning::TimestampMillis;
        node.timeUtc = true;
        break;
    case 10:
        node.meaning = Meaning::TimestampMicros;
        node.timeUtc = true;
        break;
    case 11:
    case 12:
    case 13:
    case 14:
        node.meaning = Meaning::Integer;
        // The codes run in order of width, so the distance from the first gives the shift: 11
        // gives 8 bits, 12 gives 16, 13 gives 8 << 2 = 32 and 14 gives 64. The signed codes 15 to
        // 18 work the same way from 15.
        node.intBits = 8 << (*e.converted - 11);
        node.intSigned = false;
        break;
    case 15:
    case 16:
    case 17:
    case 18:
        node.meaning = Meaning::Integer;
        node.intBits = 8 << (*e.converted - 15);
        node.intSigned = true;
        break;
    case 20:
        node.meaning = Meaning::Bson;
        break;
    default:
        node.meaning = Meaning::Other;
    }
}

// Rebuilds the tree from a list in which each group is followed directly by its descendants. For a
// root with 2 children, group a with 1, leaf b and leaf c, b goes under a, which is then full and
// popped, so c goes under the root and the leaves are a.b and c. On failure meta is left partly
// filled.
bool buildSchema(const std::vector<RawSchemaElement> &raw, FileMetaData &meta, QString &error)
{
    if (raw.empty()) {
        error = QStringLiteral("the file has no schema");
        return false;
    }
    meta.nodes.clear();
    meta.leaves.clear();
    // Sized once up front, so the references to a node and its parent taken in the loop stay
    // valid; growing the vector inside the loop could move the nodes under them.
    meta.nodes.resize(raw.size());
    // An explicit stack of the groups still taking children: no recursion on the file's nesting.
    struct Open
    {
        int node;
        std::int32_t left;
    };
    // Holds the chain of ancestors of the next element, root first. A group whose last child has
    // been taken stays on it until a later element arrives, since that child may itself be a group
    // whose children come first.
    std::vector<Open> open;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const RawSchemaElement &e = raw[i];
        SchemaNode &node = meta.nodes[i];
        node.name = e.name;
        node.index = static_cast<int>(i);
        node.fieldId = e.fieldId;
        if (i > 0) {
            // A loop and not a single test, because one leaf can complete several groups at once:
            // after the last leaf of a.b.c, the groups b and a may both be full.
            while (!open.empty() && open.back().left == 0)
                open.pop_back();
            if (open.empty()) {
                error = QStringLiteral("the schema has more elements than its groups hold");
                return false;
            }
            --open.back().left;
            node.parent = open.back().node;
            meta.nodes[node.parent].children.push_back(node.index);
            if (e.repetition) {
                if (*e.repetition < 0 || *e.repetition > 2) {
                    error = QStringLiteral("the schema has an unknown repetition");
                    return false;
                }
                node.repetition = static_cast<Repetition>(*e.repetition);
            } else {
                // A missing repetition counts as optional, which gives the node a definition
                // level. The root never gets here, so its own repetition is not looked at.
                node.repetition = Repetition::Optional;
            }
            const SchemaNode &parent = meta.nodes[node.parent];
            // Levels add up from the root down. Optional and repeated nodes each add a definition
            // level, and repeated ones a repetition level too: an optional a holding a repeated b
            // gives a the levels 1 and 0, and b the levels 2 and 1. The parent is complete by now
            // because it precedes its children in the list.
            node.maxDefinition = parent.maxDefinition + (node.repetition != Repetition::Required);
            node.maxRepetition = parent.maxRepetition + (node.repetition == Repetition::Repeated);
        }
        applyMeaning(e, node);
        if (e.numChildren < 0) {
            error = QStringLiteral("the schema has a group with a negative number of children");
            return false;
        }
        // The root is treated as a group even with no children, so that an empty schema gets its
        // own message below and is not taken for a single leaf.
        if (e.numChildren > 0 || i == 0) {
            // The stack holds only ancestors, so its size is the depth and not the number of
            // groups seen. The root takes one of the 100 places.
            if (open.size() >= static_cast<std::size_t>(kMaxSchemaDepth)) {
                error = QStringLiteral("the schema nests deeper than %1 levels").arg(kMaxSchemaDepth);
                return false;
            }
            if (e.numChildren == 0) {
                error = QStringLiteral("the schema has no columns");
                return false;
            }
            open.push_back({node.index, e.numChildren});
        } else {
            // Any other element without children is a column and must have a physical type. A
            // group that claims no children therefore fails here as a column of no known type.
            node.isLeaf = true;
            if (!e.type || *e.type < 0 || *e.type > 7) {
                error = QStringLiteral("the column %1 has no known type")
                            .arg(QString::fromStdString(e.name));
                return false;
            }
            node.type = static_cast<PhysicalType>(*e.type);
            node.typeLength = e.typeLength;
            // A fixed length must be from 1 to 16777216 bytes. Other types may carry any length in
            // the file, since only this one depends on it.
            if (node.type == PhysicalType::FixedLenByteArray
                && (node.typeLength <= 0 || node.typeLength > (1 << 24))) {
                error = QStringLiteral("the column %1 has a fixed length out of range")
                            .arg(QString::fromStdString(e.name));
                return false;
            }
            // Int96 has its width in its name, 12 bytes, so whatever length the file gave is
            // replaced.
            if (node.type == PhysicalType::Int96)
                node.typeLength = 12;
            // Leaves are numbered in schema order, and readRowGroup relies on it: chunk i of a row
            // group belongs to leaf i.
            node.leaf = static_cast<int>(meta.leaves.size());
            LeafColumn leaf;
            leaf.node = node.index;
            // Climbs from the leaf and stops at node 0, so the root's name is not part of the
            // path. The names come out deepest first and are reversed afterwards.
            for (int at = node.index; at > 0; at = meta.nodes[at].parent)
                leaf.pathParts.push_back(meta.nodes[at].name);
            std::reverse(leaf.pathParts.begin(), leaf.pathParts.end());
            // Dots inside a name are not escaped, so a column named "a.b" and a column b in group
            // a get the same path. pathParts keeps the names apart for whoever needs to tell them
            // from each other.
            for (const std::string &part : leaf.pathParts) {
                if (!leaf.path.empty())
                    leaf.path += '.';
                leaf.path += part;
            }
            meta.leaves.push_back(std::move(leaf));
        }
    }
    // Full groups may still be on the stack when the list ends, as nothing came after them to pop
    // them. Only one still waiting for children means the list was cut short.
    for (const Open &o : open) {
        if (o.left != 0) {
            error = QStringLiteral("the schema ends inside a group");
            return false;
        }
    }
    if (meta.leaves.empty()) {
        error = QStringLiteral("the schema has no columns");
        return false;
    }
    return true;
}

// A chunk on its way in. Beside the chunk itself it holds what is needed only for checking and
// typing it against the leaf, which readRowGroup does once the whole group is read.
struct RawColumnChunk
{
    ColumnChunk chunk;
    std::optional<int> type;
    RawStatistics stats;
    bool hasMeta = false;
    bool encrypted = false;
};

void readColumnMetaData(ThriftReader &in, RawColumnChunk &c)
{
    // Set on entry, so it means that the metadata struct was there, not that each of its fields
    // was. A damaged struct shows up through the reader's failed state instead.
    c.hasMeta = true;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        switch (id) {
        case 1:
            c.type = static_cast<int>(in.readInt(type));
            break;
        case 2: {
            std::uint8_t element;
            std::int64_t size;
            if (type != ThriftReader::List || !in.readList(element, size)) {
                in.fail("a column's encodings are no list");
                break;
            }
            // The failed test in the condition matters as much as the count: it ends the loop at
            // the first bad element, where a damaged size would otherwise keep it going and the
            // vector growing.
            for (std::int64_t i = 0; i < size && !in.failed(); ++i)
                c.chunk.encodings.push_back(static_cast<int>(in.readInt(element)));
            break;
        }
        case 4:
            // The number is brought into 0 to 255 before the cast, so 300 becomes 255 and not some
            // wrapped-around codec.
            c.chunk.codec = static_cast<Codec>(std::clamp<std::int64_t>(in.readInt(type), 0, 255));
            break;
        case 5:
            c.chunk.numValues = in.readInt(type);
            break;
        case 6:
            c.chunk.totalUncompressedSize = in.readInt(type);
            break;
        case 7:
            c.chunk.totalCompressedSize = in.readInt(type);
            break;
        case 9:
            c.chunk.dataPageOffset = in.readInt(type);
            break;
        case 10:
            c.chunk.indexPageOffset = in.readInt(type);
            break;
        case 11:
            c.chunk.dictionaryPageOffset = in.readInt(type);
            break;
        case 12:
            if (type == ThriftReader::Struct)
                readStatistics(in, c.stats);
            else
                in.skip(type);
            break;
        case 14:
            c.chunk.bloomFilterOffset = in.readInt(type);
            break;
        case 15:
            c.chunk.bloomFilterLength = static_cast<std::int32_t>(in.readInt(type));
            break;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
}

void readColumnChunk(ThriftReader &in, RawColumnChunk &c)
{
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        switch (id) {
        case 1:
            c.chunk.filePath = in.readString();
            break;
        case 3:
            if (type == ThriftReader::Struct)
                readColumnMetaData(in, c);
            else
                in.skip(type);
            break;
        case 4:
            c.chunk.offsetIndexOffset = in.readInt(type);
            break;
        case 5:
            c.chunk.offsetIndexLength = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 6:
            c.chunk.columnIndexOffset = in.readInt(type);
            break;
        case 7:
            c.chunk.columnIndexLength = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 8:
        // Either field marks the chunk as encrypted and its content is passed over. The mark
        // matters in readRowGroup only if the plain metadata is missing as well.
        case 9:
            c.encrypted = true;
            in.skip(type);
            break;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
}

// Needs meta.leaves to be complete. It reads the whole group into raw chunks first and only then
// checks and types them. A false result with an empty error means the Thrift data itself was bad,
// and the caller words that message.
bool readRowGroup(ThriftReader &in, FileMetaData &meta, RowGroup &group, QString &error)
{
    std::vector<RawColumnChunk> chunks;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        switch (id) {
        case 1: {
            std::uint8_t element;
            std::int64_t size;
            if (type != ThriftReader::List || !in.readList(element, size)
                || element != ThriftReader::Struct) {
                in.fail("a row group's columns are no list");
                break;
            }
            // Checked before the resize, since chunks and leaves are paired by index from here on.
            // Both error and the reader's failed state are set: the first keeps the exact message,
            // the second stops the reading.
            if (size != static_cast<std::int64_t>(meta.leaves.size())) {
                error = QStringLiteral("a row group has %1 columns where the schema has %2")
                            .arg(size)
                            .arg(meta.leaves.size());
                in.fail("columns");
                break;
            }
            chunks.resize(static_cast<std::size_t>(size));
            for (std::int64_t i = 0; i < size && !in.failed(); ++i)
                readColumnChunk(in, chunks[static_cast<std::size_t>(i)]);
            break;
        }
        case 2:
            group.totalByteSize = in.readInt(type);
            break;
        case 3:
            group.numRows = in.readInt(type);
            break;
        case 5:
            group.fileOffset = in.readInt(type);
            break;
        case 6:
            group.totalCompressedSize = in.readInt(type);
            break;
        case 7:
            group.ordinal = static_cast<std::int16_t>(in.readInt(type));
            break;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
    // Comes before the checks on content, so that a group broken off in the middle is reported as
    // damage and not as one with too few columns.
    if (in.failed())
        return false;
    if (group.numRows < 0) {
        error = QStringLiteral("a row group has a negative number of rows");
        return false;
    }
    // Reached with no chunks when the list of columns was absent altogether; a list of the wrong
    // length has already failed above.
    if (chunks.size() != meta.leaves.size()) {
        error = QStringLiteral("a row group has no columns");
        return false;
    }
    group.columns.reserve(chunks.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        RawColumnChunk &c = chunks[i];
        const SchemaNode &leaf = meta.leafNode(static_cast<int>(i));
        // Asked before the plain test for missing metadata, so that an encrypted file is called
        // encrypted. A chunk marked as encrypted that still has readable metadata is let through.
        if (c.encrypted && !c.hasMeta) {
            error = QStringLiteral("the file's columns are encrypted");
            return false;
        }
        if (!c.hasMeta) {
            error = QStringLiteral("the column %1 has no metadata")
                        .arg(QString::fromStdString(meta.leaves[i].path));
            return false;
        }
        // The type is stored in the chunk as well as in the schema. If the chunk leaves it out,
        // the schema's stands; if the two disagree, the values would be decoded with the wrong
        // width, so the file is refused.
        if (c.type && *c.type != static_cast<int>(leaf.type)) {
            error = QStringLiteral("the column %1 has another type than the schema says")
                        .arg(QString::fromStdString(meta.leaves[i].path));
            return false;
        }
        const ColumnChunk &k = c.chunk;
        if (k.numValues < 0 || k.totalCompressedSize < 0 || k.totalUncompressedSize < 0
            || k.dataPageOffset < 0 || (k.dictionaryPageOffset && *k.dictionaryPageOffset < 0)) {
            error = QStringLiteral("the column %1 has a negative size or offset")
                        .arg(QString::fromStdString(meta.leaves[i].path));
            return false;
        }
        // The leaf number and typed statistics go in before the chunk is moved into the group;
        // c.chunk must not be used after that, nor k, which refers to it.
        c.chunk.leaf = static_cast<int>(i);
        typeStatistics(c.stats, leaf, c.chunk.statistics);
        group.columns.push_back(std::move(c.chunk));
    }
    return true;
}

QString thriftError(const ThriftReader &in, const char *what)
{
    return QStringLiteral("%1 is damaged (%2)")
        .arg(QLatin1StringView(what), QLatin1StringView(in.error()));
}

} // namespace

// The lower of the usable page offsets, where reading of the chunk begins. With data pages at 120,
// a dictionary at 4 gives 4, while one at 0 or at 500 gives 120.
std::int64_t ColumnChunk::start() const
{
    // Some writers leave dictionary_page_offset at 0 or past the data when there is no dictionary.
    if (dictionaryPageOffset && *dictionaryPageOffset > 0 && *dictionaryPageOffset < dataPageOffset)
        return *dictionaryPageOffset;
    return dataPageOffset;
}

// A linear search over the full dotted paths, returning -1 if none matches. If two leaves share a
// path, the first in schema order is found. Groups are not found here; leavesUnder takes those.
int FileMetaData::leafIndex(std::string_view dotted) const
{
    for (std::size_t i = 0; i < leaves.size(); ++i)
        if (leaves[i].path == dotted)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> FileMetaData::leavesUnder(std::string_view dotted) const
{
    std::vector<int> found;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        const std::string &path = leaves[i].path;
        // Matches the leaf itself or anything below it. The dot after the prefix keeps "a" from
        // matching "ab" while "a.b" does match, and the length test before it makes sure there is
        // a character to look at.
        if (path == dotted
            || (path.size() > dotted.size() && path.compare(0, dotted.size(), dotted) == 0
                && path[dotted.size()] == '.'))
            found.push_back(static_cast<int>(i));
    }
    return found;
}

// The pointer leads into keyValues, so it lasts only as long as that vector is unchanged. For a
// repeated key the first entry wins; a missing key gives null, which differs from a key stored
// with an empty value.
const std::string *FileMetaData::keyValue(std::string_view key) const
{
    for (const auto &kv : keyValues)
        if (kv.first == key)
            return &kv.second;
    return nullptr;
}

// Starts from an empty meta, so nothing of an earlier parse survives, but on failure it may hold
// part of the new one. The schema is required, while a footer without row groups is accepted and
// leaves rowGroups empty.
bool parseFileMetaData(QByteArrayView bytes, FileMetaData &meta, QString &error)
{
    meta = FileMetaData();
    error.clear();
    ThriftReader in(bytesOf(bytes), static_cast<std::size_t>(bytes.size()));
    std::vector<RawSchemaElement> schema;
    bool haveSchema = false, haveGroups = false;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        switch (id) {
        case 1:
            meta.version = static_cast<std::int32_t>(in.readInt(type));
            break;
        case 2: {
            std::uint8_t element;
            std::int64_t size;
            if (type != ThriftReader::List || !in.readList(element, size)
                || element != ThriftReader::Struct || size > kMaxSchemaNodes) {
                in.fail("the schema is no list");
                break;
            }
            schema.resize(static_cast<std::size_t>(size));
            for (std::int64_t i = 0; i < size && !in.failed(); ++i)
                readSchemaElement(in, schema[static_cast<std::size_t>(i)]);
            // A schema that decodes but makes no valid tree returns here with the message from
            // buildSchema. If the decoding itself failed, building is left out and the failed test
            // after the loop reports it.
            if (!in.failed() && !buildSchema(schema, meta, error))
                return false;
            haveSchema = true;
            break;
        }
        case 3:
            meta.numRows = in.readInt(type);
            break;
        case 4: {
            if (!haveSchema) {
                // The schema comes first in every writer we know; the format does not promise it,
                // so the row groups are read again once it is known.
                in.fail("the row groups come before the schema");
                break;
            }
            std::uint8_t element;
            std::int64_t size;
            if (type != ThriftReader::List || !in.readList(element, size)
                || element != ThriftReader::Struct) {
                in.fail("the row groups are no list");
                break;
            }
            meta.rowGroups.resize(static_cast<std::size_t>(size));
            for (std::int64_t i = 0; i < size && !in.failed(); ++i) {
                if (!readRowGroup(in, meta, meta.rowGroups[static_cast<std::size_t>(i)], error)) {
                    // readRowGroup may have given a more precise reason already, such as a wrong
                    // number of columns; the general message fills in only when it did not.
                    if (error.isEmpty())
                        error = thriftError(in, "the footer");
                    return false;
                }
            }
            haveGroups = true;
            break;
        }
        case 5: {
            std::uint8_t element;
            std::int64_t size;
            if (type != ThriftReader::List || !in.readList(element, size)
                || element != ThriftReader::Struct) {
                in.skip(type);
                break;
            }
            for (std::int64_t i = 0; i < size && !in.failed(); ++i) {
                std::pair<std::string, std::string> kv;
                in.beginStruct();
                std::int16_t sub;
                std::uint8_t subType;
                while (in.nextField(sub, subType)) {
                    if (sub == 1)
                        kv.first = in.readString();
                    else if (sub == 2)
                        kv.second = in.readString();
                    else
                        in.skip(subType);
                }
                in.endStruct();
                meta.keyValues.push_back(std::move(kv));
            }
            break;
        }
        case 6:
            meta.createdBy = in.readString();
            break;
        // The presence of this field is enough to give up, whatever it holds, so the rest of the
        // footer is not read.
        case 8:
            in.skip(type);
            error = QStringLiteral("the file is encrypted");
            return false;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
    if (in.failed()) {
        if (error.isEmpty())
            error = thriftError(in, "the footer");
        return false;
    }
    if (!haveSchema) {
        error = QStringLiteral("the footer has no schema");
        return false;
    }
    if (!haveGroups)
        meta.rowGroups.clear();
    return true;
}

// The tail must be the last bytes of the file, because everything is located from its end. On
// NeedMore the caller reads the last need bytes, counted from the end of the file and not in
// addition to what it had, and calls again. An empty tail is a proper first call.
FooterResult parseFooter(QByteArrayView tail, std::int64_t fileSize, FileMetaData &meta,
                         std::int64_t &need, QString &error)
{
    need = 0;
    error.clear();
    // Four bytes of mark at the start, four of footer length and four of mark at the end make 12,
    // the least a file can have.
    if (fileSize < 12) {
        error = QStringLiteral("the file is too short to be a Parquet file");
        return FooterResult::Failed;
    }
    if (tail.size() > fileSize) {
        error = QStringLiteral("more bytes were read than the file has");
        return FooterResult::Failed;
    }
    if (tail.size() < 8) {
        // Without eight bytes the length cannot be read yet, so a guess is asked for, capped at
        // the file's size. If the footer turns out to fit in it, one read is enough.
        need = std::min<std::int64_t>(fileSize, kFooterGuess);
        return FooterResult::NeedMore;
    }
    const char *end = tail.data() + tail.size();
    if (std::memcmp(end - 4, "PAR1", 4) != 0) {
        if (std::memcmp(end - 4, "PARE", 4) == 0)
            error = QStringLiteral("the file is encrypted");
        else
            error = QStringLiteral("the file is no Parquet file (it does not end in PAR1)");
        return FooterResult::Failed;
    }
    // Widened to 64 bits at once, so that adding 8 or 12 to the largest 32-bit length does not
    // wrap and slip past the comparisons.
    const std::int64_t length = readLe32(end - 8);
    if (length + 12 > fileSize) {
        error = QStringLiteral("the footer is longer than the file");
        return FooterResult::Failed;
    }
    if (length > kMaxFooterBytes) {
        error = QStringLiteral("the footer is longer than %1 MB").arg(kMaxFooterBytes >> 20);
        return FooterResult::Failed;
    }
    // For a footer of 1000 bytes and a tail of 512, need becomes 1008: the footer plus the length
    // and mark behind it. The size checks above come first, so a nonsensical length is never asked
    // for.
    if (length + 8 > tail.size()) {
        need = length + 8;
        return FooterResult::NeedMore;
    }
    // The footer ends eight bytes before the end of the tail. With a tail of 2000 bytes and a
    // length of 1000, the slice starts at 992; whatever comes before it is column data and is
    // ignored.
    if (!parseFileMetaData(tail.sliced(tail.size() - 8 - length, length), meta, error))
        return FooterResult::Failed;
    return FooterResult::Parsed;
}

// Decodes a bound stored as bare bytes, with no length prefix. The numeric types and booleans need
// exactly their width, and any other size gives a null Value, which callers take as no bound. The
// remaining types are copied as bytes, so even an empty string gives a value that is not null.
Value statisticValue(const SchemaNode &leaf, std::string_view stored)
{
    Value v;
    auto fixed = [&](std::size_t size) { return stored.size() == size; };
    switch (leaf.type) {
    case PhysicalType::Boolean:
        if (fixed(1)) {
            v.kind = Value::Kind::Boolean;
            v.boolean = stored[0] != 0;
        }
        break;
    case PhysicalType::Int32:
        if (fixed(4)) {
            v.kind = Value::Kind::Int32;
            std::memcpy(&v.int32, stored.data(), 4);
        }
        break;
    case PhysicalType::Int64:
        if (fixed(8)) {
            v.kind = Value::Kind::Int64;
            std::memcpy(&v.int64, stored.data(), 8);
        }
        break;
    case PhysicalType::Float:
        if (fixed(4)) {
            v.kind = Value::Kind::Float;
            std::memcpy(&v.float32, stored.data(), 4);
        }
        break;
    case PhysicalType::Double:
        if (fixed(8)) {
            v.kind = Value::Kind::Double;
            std::memcpy(&v.float64, stored.data(), 8);
        }
        break;
    default:
        v.kind = Value::Kind::Bytes;
        v.bytes = std::string(stored);
    }
    return v;
}

// Returns -1, 0 or 1. Two byte values compare as bytes, two integers or booleans as integers,
// signed or unsigned by the leaf, and any other pair as doubles.
int compareValues(const Value &a, const Value &b, const SchemaNode &leaf)
{
    using K = Value::Kind;
    if (a.kind == K::Bytes && b.kind == K::Bytes) {
        // memcmp compares bytes as unsigned, so 0x80 sorts after 0x7f. When one value is a prefix
        // of the other the shorter comes first: "ab" before "abc".
        const int c = std::memcmp(a.bytes.data(), b.bytes.data(), std::min(a.bytes.size(), b.bytes.size()));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.bytes.size() < b.bytes.size() ? -1 : a.bytes.size() > b.bytes.size() ? 1 : 0;
    }
    const bool isUnsigned = leaf.meaning == Meaning::Integer && !leaf.intSigned;
    auto integer = [](const Value &v, bool &ok) -> std::int64_t {
        ok = true;
        switch (v.kind) {
        case K::Boolean:
            return v.boolean;
        case K::Int32:
            return v.int32;
        case K::Int64:
            return v.int64;
        default:
            ok = false;
            return 0;
        }
    };
    bool okA, okB;
    const std::int64_t ia = integer(a, okA), ib = integer(b, okB);
    if (okA && okB) {
        if (isUnsigned) {
            // An Int32 has been sign-extended in ia, so it goes back through 32 bits first. Stored
            // bits of -1 then count as 4294967295; cast straight from ia they would become
            // 18446744073709551615 and compare wrongly with an Int64 value.
            const std::uint64_t ua = a.kind == K::Int32 ? static_cast<std::uint32_t>(a.int32) : static_cast<std::uint64_t>(ia);
            const std::uint64_t ub = b.kind == K::Int32 ? static_cast<std::uint32_t>(b.int32) : static_cast<std::uint64_t>(ib);
            return ua < ub ? -1 : ua > ub ? 1 : 0;
        }
        return ia < ib ? -1 : ia > ib ? 1 : 0;
    }
    // A NaN is neither less nor greater than anything, so a comparison with one gives 0. A result
    // of 0 here does not prove that the values are equal.
    const double da = a.number(), db = b.number();
    return da < db ? -1 : da > db ? 1 : 0;
}

// Reads where each page lies and at which row it starts, then checks the order of the pages. The
// index may be partly filled when false is returned.
bool parseOffsetIndex(QByteArrayView bytes, OffsetIndex &index, QString &error)
{
    index = OffsetIndex();
    ThriftReader in(bytesOf(bytes), static_cast<std::size_t>(bytes.size()));
    bool havePages = false;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        if (id != 1) {
            in.skip(type);
            continue;
        }
        std::uint8_t element;
        std::int64_t size;
        if (type != ThriftReader::List || !in.readList(element, size)
            || element != ThriftReader::Struct) {
            in.fail("the page locations are no list");
            break;
        }
        // Tells an absent list from an empty one: the first is an error below, the second passes
        // as an index of no pages.
        havePages = true;
        index.pages.resize(static_cast<std::size_t>(size));
        for (std::int64_t i = 0; i < size && !in.failed(); ++i) {
            PageLocation &page = index.pages[static_cast<std::size_t>(i)];
            in.beginStruct();
            std::int16_t sub;
            std::uint8_t subType;
            while (in.nextField(sub, subType)) {
                if (sub == 1)
                    page.offset = in.readInt(subType);
                else if (sub == 2)
                    page.compressedPageSize = static_cast<std::int32_t>(in.readInt(subType));
                else if (sub == 3)
                    page.firstRowIndex = in.readInt(subType);
                else
                    in.skip(subType);
            }
            in.endStruct();
        }
    }
    in.endStruct();
    if (in.failed()) {
        error = thriftError(in, "the offset index");
        return false;
    }
    if (!havePages) {
        error = QStringLiteral("the offset index has no pages");
        return false;
    }
    // Rows must start at 0 and never go backwards, so that a page's rows end where the next page
    // begins. Starts of 0, 100, 100 are accepted, 0, 100, 50 are not. A page size of 0 is refused
    // as well.
    for (std::size_t i = 0; i < index.pages.size(); ++i) {
        const PageLocation &page = index.pages[i];
        if (page.offset < 0 || page.compressedPageSize <= 0 || page.firstRowIndex < 0
            || (i > 0 && page.firstRowIndex < index.pages[i - 1].firstRowIndex)
            || (i == 0 && page.firstRowIndex != 0)) {
            error = QStringLiteral("the offset index is damaged (a page out of order)");
            return false;
        }
    }
    return true;
}

// Reads per-page bounds, null flags and counts, which the file stores as parallel lists and not
// page by page. The bounds are typed only after all lists are in, as their lengths have to agree
// first.
bool parseColumnIndex(QByteArrayView bytes, const SchemaNode &leaf, ColumnIndex &index,
                      QString &error)
{
    index = ColumnIndex();
    ThriftReader in(bytesOf(bytes), static_cast<std::size_t>(bytes.size()));
    // These are views and not copies, so they are for use within this function only.
    // statisticValue makes owned values of them at the end.
    std::vector<std::string_view> mins, maxs;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        // Fields 1, 2, 3 and 5 are lists and share the code below. Field 4 is a single number, the
        // order of the pages' bounds, held to 0 to 2 before the cast, so a 7 becomes 2.
        if (id < 1 || id > 5 || id == 4) {
            if (id == 4)
                index.boundaryOrder = static_cast<BoundaryOrder>(std::clamp<std::int64_t>(in.readInt(type), 0, 2));
            else
                in.skip(type);
            continue;
        }
        std::uint8_t element;
        std::int64_t size;
        if (type != ThriftReader::List || !in.readList(element, size)) {
            in.fail("a list of the column index is no list");
            break;
        }
        for (std::int64_t i = 0; i < size && !in.failed(); ++i) {
            // In Thrift's compact encoding a boolean field carries its value in its type code, but
            // a list element has a byte of its own. BoolTrue as an element type is therefore
            // replaced, so that it is not taken for the value.
            if (id == 1)
                index.nullPages.push_back(in.readBool(element == ThriftReader::BoolTrue ? 0xff : element));
            else if (id == 2)
                mins.push_back(in.readBinary());
            else if (id == 3)
                maxs.push_back(in.readBinary());
            else
                index.nullCounts.push_back(in.readInt(element));
        }
    }
    in.endStruct();
    if (in.failed()) {
        error = thriftError(in, "the column index");
        return false;
    }
    // The null flags set the number of pages. The loop below indexes mins and maxs by it, so both
    // must match; the null counts are optional and may be missing as a whole, but not in part.
    const std::size_t pages = index.nullPages.size();
    if (mins.size() != pages || maxs.size() != pages
        || (!index.nullCounts.empty() && index.nullCounts.size() != pages)) {
        error = QStringLiteral("the column index is damaged (its lists differ in length)");
        return false;
    }
    index.minValues.resize(pages);
    index.maxValues.resize(pages);
    for (std::size_t i = 0; i < pages; ++i) {
        // A page of nothing but nulls has no real bounds, so what the file stored there is ignored
        // and both stay default values. A bound of the wrong width also comes out null, so
        // nullPages, not a null bound, tells whether a page is all nulls.
        if (index.nullPages[i])
            continue;
        index.minValues[i] = statisticValue(leaf, mins[i]);
        index.maxValues[i] = statisticValue(leaf, maxs[i]);
    }
    return true;
}

} // namespace parquet
