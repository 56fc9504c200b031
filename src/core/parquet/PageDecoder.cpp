/*
 * Turns the raw bytes of one column chunk into typed values, levels and row positions, keeping
 * just the rows a read plan asks for. decodeChunk finds the bytes and feeds pages in file order to
 * a ChunkDecoder, which parses each header, decompresses the body, decodes levels and then values
 * onto the end of the column, and finally squeezes out entries of unwanted rows. A dictionary page
 * has to come before the data pages that refer to it. Byte values are views, not copies, so the
 * buffers they point into are handed to the column and must live as long as the views. Errors
 * travel up as a false return with a message, to which decodeChunk adds the column path.
 */
#include "parquet/ColumnData.h"

#include "parquet/Compression.h"
#include "parquet/Encodings.h"
#include "parquet/ParquetReader.h"
#include "parquet/Thrift.h"

#include <algorithm>
#include <cstring>

namespace parquet {

namespace {

// The numbers are the format's own, because integers from page headers are compared with them
// directly.
enum Encoding {
    Plain = 0,
    PlainDictionary = 2,
    Rle = 3,
    BitPacked = 4,
    DeltaBinaryPacked = 5,
    DeltaLengthByteArray = 6,
    DeltaByteArray = 7,
    RleDictionary = 8,
    ByteStreamSplit = 9
};

enum PageType { DataPage = 0, IndexPage = 1, DictionaryPage = 2, DataPageV2 = 3 };

// What the header parsers collect. Sizes and counts start at -1, so a field absent from the file
// fails the later range checks instead of passing as zero.
struct PageHeader
{
    int type = -1;
    std::int64_t uncompressedSize = -1;
    std::int64_t compressedSize = -1;
    // data page v1 / v2 / dictionary
    std::int64_t numValues = -1;
    std::int64_t numNulls = 0;
    std::int64_t numRows = -1;
    int encoding = -1;
    // Stays at Rle for v2 pages, whose header has no fields for level encodings.
    int definitionEncoding = Rle;
    int repetitionEncoding = Rle;
    std::int64_t definitionBytes = 0;
    std::int64_t repetitionBytes = 0;
    bool compressed = true;
    // Set when the details struct matching the page type was read; without it the counts and
    // encoding mean nothing.
    bool haveBody = false;
};

// Both page versions share this loop, but their field ids differ: id 4 is the repetition level
// encoding in v1 and the value encoding in v2. Unknown fields are skipped so the reader stays in
// step.
void readDataHeader(ThriftReader &in, PageHeader &h, bool v2)
{
    h.haveBody = true;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        if (v2) {
            switch (id) {
            case 1:
                h.numValues = in.readInt(type);
                break;
            case 2:
                h.numNulls = in.readInt(type);
                break;
            case 3:
                h.numRows = in.readInt(type);
                break;
            case 4:
                h.encoding = static_cast<int>(in.readInt(type));
                break;
            case 5:
                h.definitionBytes = in.readInt(type);
                break;
            case 6:
                h.repetitionBytes = in.readInt(type);
                break;
            case 7:
                h.compressed = in.readBool(type);
                break;
            default:
                in.skip(type);
            }
        } else {
            switch (id) {
            case 1:
                h.numValues = in.readInt(type);
                break;
            case 2:
                h.encoding = static_cast<int>(in.readInt(type));
                break;
            case 3:
                h.definitionEncoding = static_cast<int>(in.readInt(type));
                break;
            case 4:
                h.repetitionEncoding = static_cast<int>(in.readInt(type));
                break;
            default:
                in.skip(type);
            }
        }
    }
    in.endStruct();
}

void readDictionaryHeader(ThriftReader &in, PageHeader &h)
{
    h.haveBody = true;
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        if (id == 1)
            h.numValues = in.readInt(type);
        else if (id == 2)
            h.encoding = static_cast<int>(in.readInt(type));
        else
            in.skip(type);
    }
    in.endStruct();
}

// Reads a page header at p (at most size bytes); headerSize is its length.
bool readPageHeader(const std::uint8_t *p, std::size_t size, PageHeader &h,
                    std::size_t &headerSize, QString &error)
{
    ThriftReader in(p, size);
    in.beginStruct();
    std::int16_t id;
    std::uint8_t type;
    while (in.nextField(id, type)) {
        switch (id) {
        case 1:
            h.type = static_cast<int>(in.readInt(type));
            break;
        case 2:
            h.uncompressedSize = in.readInt(type);
            break;
        case 3:
            h.compressedSize = in.readInt(type);
            break;
        case 5:
            // The details are parsed only if the type field came earlier and matches. Otherwise
            // they are skipped, haveBody stays false and the check at the end reports it.
            if (type == ThriftReader::Struct && h.type == DataPage)
                readDataHeader(in, h, false);
            else
                in.skip(type);
            break;
        case 7:
            if (type == ThriftReader::Struct && h.type == DictionaryPage)
                readDictionaryHeader(in, h);
            else
                in.skip(type);
            break;
        case 8:
            if (type == ThriftReader::Struct && h.type == DataPageV2)
                readDataHeader(in, h, true);
            else
                in.skip(type);
            break;
        default:
            in.skip(type);
        }
    }
    in.endStruct();
    // The loop ends on damage as well as at the end of the struct, so failure has to be asked for
    // before any field is used.
    if (in.failed()) {
        error = QStringLiteral("a page header is damaged (%1)").arg(QLatin1StringView(in.error()));
        return false;
    }
    headerSize = in.position();
    if (h.compressedSize < 0 || h.uncompressedSize < 0) {
        error = QStringLiteral("a page header has no size");
        return false;
    }
    // Both sizes are bounded here, before they are cast or used to size a buffer.
    if (h.compressedSize > kMaxPageBytes || h.uncompressedSize > kMaxPageBytes) {
        error = QStringLiteral("a page claims %1 bytes (more than the %2 MB a page may have)")
                    .arg(std::max(h.compressedSize, h.uncompressedSize))
                    .arg(kMaxPageBytes >> 20);
        return false;
    }
    // After this check the caller can step over header and body without leaving the buffer.
    if (static_cast<std::uint64_t>(h.compressedSize) > size - headerSize) {
        error = QStringLiteral("a page runs past the end of its column chunk");
        return false;
    }
    if ((h.type == DataPage || h.type == DataPageV2 || h.type == DictionaryPage) && !h.haveBody) {
        error = QStringLiteral("a page header lacks its page's details");
        return false;
    }
    return true;
}

// Bytes per value for types of fixed size. Booleans and variable byte arrays give 0, which the
// byte stream split decoder takes as a refusal.
std::size_t widthOf(PhysicalType type, const SchemaNode &leaf)
{
    switch (type) {
    case PhysicalType::Int32:
    case PhysicalType::Float:
        return 4;
    case PhysicalType::Int64:
    case PhysicalType::Double:
        return 8;
    case PhysicalType::Int96:
        return 12;
    case PhysicalType::FixedLenByteArray:
        return static_cast<std::size_t>(leaf.typeLength);
    default:
        return 0;
    }
}

// Copies the values as they lie in the page, where they need not be aligned for T; memcpy copes
// with that, a cast pointer would not.
template<typename T> void appendRaw(std::vector<T> &out, const std::uint8_t *p, std::size_t count)
{
    if (count == 0)
        return;
    const std::size_t at = out.size();
    out.resize(at + count);
    std::memcpy(out.data() + at, p, count * sizeof(T));
}

// Appends count values stored back to back. Numbers and booleans are copied, while byte values
// become views into p, so for those types the caller must keep that memory alive. Bytes left over
// after the last value are ignored.
bool decodePlain(const SchemaNode &leaf, const std::uint8_t *p, std::size_t n, std::size_t count,
                 ValueStore &out, QString &error)
{
    const auto tooShort = [&] {
        error = QStringLiteral("a page holds fewer values than it says");
        return false;
    };
    switch (leaf.type) {
    case PhysicalType::Boolean: {
        if ((count + 7) / 8 > n)
            return tooShort();
        const std::size_t at = out.booleans.size();
        out.booleans.resize(at + count);
        // Booleans are packed lowest bit first: a byte of 0x05 starts with true, false, true.
        for (std::size_t i = 0; i < count; ++i)
            out.booleans[at + i] = (p[i >> 3] >> (i & 7)) & 1;
        return true;
    }
    case PhysicalType::Int32:
        if (count * 4 > n)
            return tooShort();
        appendRaw(out.int32s, p, count);
        return true;
    case PhysicalType::Int64:
        if (count * 8 > n)
            return tooShort();
        appendRaw(out.int64s, p, count);
        return true;
    case PhysicalType::Float:
        if (count * 4 > n)
            return tooShort();
        appendRaw(out.floats, p, count);
        return true;
    case PhysicalType::Double:
        if (count * 8 > n)
            return tooShort();
        appendRaw(out.doubles, p, count);
        return true;
    case PhysicalType::Int96:
    case PhysicalType::FixedLenByteArray: {
        const std::size_t width = widthOf(leaf.type, leaf);
        // Dividing n rather than multiplying count avoids an overflow.
        if (count > n / width)
            return tooShort();
        out.bytes.reserve(out.bytes.size() + count);
        for (std::size_t i = 0; i < count; ++i)
            out.bytes.emplace_back(reinterpret_cast<const char *>(p + i * width), width);
        return true;
    }
    case PhysicalType::ByteArray: {
        // Each value has at least its 4-byte length, so this bounds the reserve before any length
        // is read.
        if (count > n / 4)
            return tooShort();
        out.bytes.reserve(out.bytes.size() + count);
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (n - at < 4)
                return tooShort();
            std::uint32_t length;
            std::memcpy(&length, p + at, 4);
            at += 4;
            // Compared with the bytes left rather than by adding to at, so a huge length cannot
            // wrap around. With 10 bytes left after the prefix, a length of 10 passes and 11
            // fails.
            if (length > n - at)
                return tooShort();
            out.bytes.emplace_back(reinterpret_cast<const char *>(p + at), length);
            at += length;
        }
        return true;
    }
    }
    return tooShort();
}

// The indexes must have been checked against the dictionary's size already. For byte values this
// copies views, so the results point into the dictionary's buffer and not into the data page.
template<typename T>
void gather(std::vector<T> &out, const std::vector<T> &dictionary, const std::uint32_t *indexes,
            std::size_t count)
{
    const std::size_t at = out.size();
    out.resize(at + count);
    T *dst = out.data() + at;
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = dictionary[indexes[i]];
}

// The body is one byte giving the index width, followed by hybrid runs up to the end of the page
// with no length prefix. Indexes are unpacked into scratch, which is reused from page to page, and
// then replaced by dictionary entries.
bool decodeDictionaryIndexes(const SchemaNode &leaf, const std::uint8_t *p, std::size_t n,
                             std::size_t count, const ValueStore *dictionary,
                             std::vector<std::uint32_t> &scratch, ValueStore &out, QString &error)
{
    if (!dictionary) {
        error = QStringLiteral("a page refers to a dictionary the column does not have");
        return false;
    }
    // A page holding nothing but nulls may lack even the width byte, so this comes before the
    // length check.
    if (count == 0)
        return true;
    if (n < 1) {
        error = QStringLiteral("a page holds fewer values than it says");
        return false;
    }
    const int width = p[0];
    if (width > 32) {
        error = QStringLiteral("a page's dictionary indexes are wider than 32 bits");
        return false;
    }
    scratch.resize(count);
    RleDecoder decoder(p + 1, n - 1, width);
    if (!decoder.read(scratch.data(), count)) {
        error = QStringLiteral("a page's dictionary indexes are damaged");
        return false;
    }
    const std::size_t size = dictionary->size(leaf.type);
    // Packed indexes can exceed the dictionary: with 3 entries the width is 2 bits, which can also
    // hold 3. Checking the whole batch first lets gather index freely and leaves out untouched on
    // failure.
    for (std::size_t i = 0; i < count; ++i) {
        if (scratch[i] >= size) {
            error = QStringLiteral("a page refers to entry %1 of a dictionary of %2")
                        .arg(scratch[i])
                        .arg(size);
            return false;
        }
    }
    switch (leaf.type) {
    case PhysicalType::Boolean:
        gather(out.booleans, dictionary->booleans, scratch.data(), count);
        break;
    case PhysicalType::Int32:
        gather(out.int32s, dictionary->int32s, scratch.data(), count);
        break;
    case PhysicalType::Int64:
        gather(out.int64s, dictionary->int64s, scratch.data(), count);
        break;
    case PhysicalType::Float:
        gather(out.floats, dictionary->floats, scratch.data(), count);
        break;
    case PhysicalType::Double:
        gather(out.doubles, dictionary->doubles, scratch.data(), count);
        break;
    default:
        gather(out.bytes, dictionary->bytes, scratch.data(), count);
    }
    return true;
}

// Appends count values to out, where count is the number of entries that are not null. Decoders
// that must build byte values afresh put them in a new buffer and add it to buffers; others leave
// views into p. On failure out may hold part of the page.
bool decodeValues(const SchemaNode &leaf, int encoding, const std::uint8_t *p, std::size_t n,
                  std::size_t count, const ValueStore *dictionary, std::vector<std::uint32_t> &scratch,
                  std::vector<std::shared_ptr<const std::string>> &buffers, ValueStore &out,
                  QString &error)
{
    const auto damaged = [&](const char *what) {
        error = QStringLiteral("a page's %1 values are damaged").arg(QLatin1StringView(what));
        return false;
    };
    const auto wrongType = [&](const char *what) {
        error = QStringLiteral("a page uses the %1 encoding for a column it cannot hold")
                    .arg(QLatin1StringView(what));
        return false;
    };
    switch (encoding) {
    case Plain:
        return decodePlain(leaf, p, n, count, out, error);
    case PlainDictionary:
    case RleDictionary:
        return decodeDictionaryIndexes(leaf, p, n, count, dictionary, scratch, out, error);
    case Rle: {
        if (leaf.type != PhysicalType::Boolean)
            return wrongType("RLE");
        // Boolean runs carry a 4-byte length in front, unlike dictionary indexes, and are one bit
        // wide.
        if (n < 4)
            return damaged("RLE");
        std::uint32_t length;
        std::memcpy(&length, p, 4);
        if (length > n - 4)
            return damaged("RLE");
        const std::size_t at = out.booleans.size();
        out.booleans.resize(at + count);
        RleDecoder decoder(p + 4, length, 1);
        if (!decoder.read(out.booleans.data() + at, count))
            return damaged("RLE");
        return true;
    }
    case DeltaBinaryPacked: {
        if (leaf.type != PhysicalType::Int32 && leaf.type != PhysicalType::Int64)
            return wrongType("DELTA_BINARY_PACKED");
        const bool narrow = leaf.type == PhysicalType::Int32;
        std::vector<std::int64_t> decoded;
        const std::uint8_t *at = p;
        // The decoder accepts a header that states fewer values than allowed, so the exact count
        // is checked here too.
        if (!readDeltaBinaryPacked(at, p + n, narrow, count, decoded) || decoded.size() != count)
            return damaged("DELTA_BINARY_PACKED");
        if (narrow) {
            const std::size_t base = out.int32s.size();
            out.int32s.resize(base + count);
            for (std::size_t i = 0; i < count; ++i)
                out.int32s[base + i] = static_cast<std::int32_t>(decoded[i]);
        } else {
            out.int64s.insert(out.int64s.end(), decoded.begin(), decoded.end());
        }
        return true;
    }
    case DeltaLengthByteArray: {
        if (leaf.type != PhysicalType::ByteArray)
            return wrongType("DELTA_LENGTH_BYTE_ARRAY");
        std::vector<std::int64_t> lengths;
        const std::uint8_t *at = p;
        const std::uint8_t *end = p + n;
        // The lengths come first as one delta run, which leaves at on the first data byte: lengths
        // 2 and 3 over "abcde" give "ab" and "cde".
        if (!readDeltaBinaryPacked(at, end, true, count, lengths) || lengths.size() != count)
            return damaged("DELTA_LENGTH_BYTE_ARRAY");
        out.bytes.reserve(out.bytes.size() + count);
        for (std::int64_t length : lengths) {
            if (length < 0 || length > end - at)
                return damaged("DELTA_LENGTH_BYTE_ARRAY");
            out.bytes.emplace_back(reinterpret_cast<const char *>(at), static_cast<std::size_t>(length));
            at += length;
        }
        return true;
    }
    // Each value repeats a prefix of the one before it. Prefix lengths 0, 2 and suffix lengths 3,
    // 1 over the bytes "catr" give "cat" and then "ca" + "r" = "car".
    case DeltaByteArray: {
        if (leaf.type != PhysicalType::ByteArray && leaf.type != PhysicalType::FixedLenByteArray)
            return wrongType("DELTA_BYTE_ARRAY");
        std::vector<std::int64_t> prefixes, suffixes;
        const std::uint8_t *at = p;
        const std::uint8_t *end = p + n;
        if (!readDeltaBinaryPacked(at, end, true, count, prefixes) || prefixes.size() != count
            || !readDeltaBinaryPacked(at, end, true, count, suffixes) || suffixes.size() != count)
            return damaged("DELTA_BYTE_ARRAY");
        // A first pass checks the lengths and adds up the result, since the buffer must get its
        // full size once: growing it later would move the bytes under the views. As previous
        // starts at 0, the first value cannot have a prefix.
        std::int64_t total = 0, previous = 0, suffixTotal = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (prefixes[i] < 0 || suffixes[i] < 0 || prefixes[i] > previous)
                return damaged("DELTA_BYTE_ARRAY");
            suffixTotal += suffixes[i];
            previous = prefixes[i] + suffixes[i];
            total += previous;
            // Shared prefixes let few bytes expand into many, so the rebuilt size has its own
            // limit. For "cat" and "car" total is 6 while suffixTotal is 4. Testing in each round
            // also keeps the sums from overflowing.
            if (total > kMaxPageBytes || suffixTotal > end - at)
                return damaged("DELTA_BYTE_ARRAY");
        }
        auto buffer = std::make_shared<std::string>();
        buffer->resize(static_cast<std::size_t>(total));
        char *write = buffer->data();
        const char *last = write;
        std::size_t lastLength = 0;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
        spans.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t prefix = static_cast<std::size_t>(prefixes[i]);
            const std::size_t suffix = static_cast<std::size_t>(suffixes[i]);
            if (prefix > lastLength)
                return damaged("DELTA_BYTE_ARRAY");
            std::memmove(write, last, prefix);
            std::memcpy(write + prefix, at, suffix);
            at += suffix;
            last = write;
            lastLength = prefix + suffix;
            if (leaf.type == PhysicalType::FixedLenByteArray
                && lastLength != static_cast<std::size_t>(leaf.typeLength))
                return damaged("DELTA_BYTE_ARRAY");
            spans.emplace_back(static_cast<std::size_t>(write - buffer->data()), lastLength);
            write += lastLength;
        }
        out.bytes.reserve(out.bytes.size() + count);
        // Views are made after the last check, so a damaged page adds none that point into a
        // buffer about to be freed.
        for (const auto &[offset, length] : spans)
            out.bytes.emplace_back(buffer->data() + offset, length);
        // Moving the shared pointer leaves the string where it is, so the views stay valid.
        buffers.push_back(std::move(buffer));
        return true;
    }
    // Byte b of each value is stored in its own stream of count bytes. With width 4 and 3 values,
    // value 1 is made of p[1], p[4], p[7] and p[10].
    case ByteStreamSplit: {
        const std::size_t width = widthOf(leaf.type, leaf);
        if (width == 0 || leaf.type == PhysicalType::Int96)
            return wrongType("BYTE_STREAM_SPLIT");
        if (n != count * width)
            return damaged("BYTE_STREAM_SPLIT");
        // The column keeps views of these values, so the rejoined bytes go into a shared buffer.
        if (leaf.type == PhysicalType::FixedLenByteArray) {
            auto buffer = std::make_shared<std::string>(n, '\0');
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t b = 0; b < width; ++b)
                    (*buffer)[i * width + b] = static_cast<char>(p[b * count + i]);
            out.bytes.reserve(out.bytes.size() + count);
            for (std::size_t i = 0; i < count; ++i)
                out.bytes.emplace_back(buffer->data() + i * width, width);
            buffers.push_back(std::move(buffer));
            return true;
        }
        // A local string is enough here because decodePlain copies the number types that get this
        // far.
        std::string joined(n, '\0');
        for (std::size_t b = 0; b < width; ++b) {
            const std::uint8_t *stream = p + b * count;
            for (std::size_t i = 0; i < count; ++i)
                joined[i * width + b] = static_cast<char>(stream[i]);
        }
        return decodePlain(leaf, reinterpret_cast<const std::uint8_t *>(joined.data()), n, count,
                           out, error);
    }
    default:
        error = QStringLiteral("a page uses an encoding this program cannot read (%1)").arg(encoding);
        return false;
    }
}

// Decodes count levels and moves p past them, to whatever follows in the page. The three layouts
// differ in how their size is known: v2 takes it from the page header, v1 runs have a 4-byte
// length in front, and the old bit-packed form is computed from count and width.
bool decodeLevels(int encoding, bool v2, const std::uint8_t *&p, const std::uint8_t *end,
                  std::size_t v2Bytes, int maxLevel, std::size_t count, std::uint8_t *out,
                  QString &error)
{
    const int width = bitWidthOf(static_cast<std::uint64_t>(maxLevel));
    bool ok = false;
    if (v2) {
        if (v2Bytes > static_cast<std::size_t>(end - p)) {
            error = QStringLiteral("a page's levels run past the page");
            return false;
        }
        RleDecoder decoder(p, v2Bytes, width);
        ok = decoder.read(out, count);
        p += v2Bytes;
    } else if (encoding == Rle) {
        if (end - p < 4) {
            error = QStringLiteral("a page's levels run past the page");
            return false;
        }
        std::uint32_t length;
        std::memcpy(&length, p, 4);
        p += 4;
        if (length > static_cast<std::size_t>(end - p)) {
            error = QStringLiteral("a page's levels run past the page");
            return false;
        }
        RleDecoder decoder(p, length, width);
        ok = decoder.read(out, count);
        // Moves by the stated length, not by what the decoder used, because padding may follow the
        // runs.
        p += length;
    } else if (encoding == BitPacked) {
        const std::size_t bytes = (count * static_cast<std::size_t>(width) + 7) / 8;
        if (bytes > static_cast<std::size_t>(end - p)) {
            error = QStringLiteral("a page's levels run past the page");
            return false;
        }
        ok = readBitPackedLegacy(p, bytes, width, out, count);
        p += bytes;
    } else {
        error = QStringLiteral("a page's levels use an unknown encoding (%1)").arg(encoding);
        return false;
    }
    if (!ok) {
        error = QStringLiteral("a page's levels are damaged");
        return false;
    }
    // The bit width lets through more than the largest level: a maximum of 2 takes 2 bits, which
    // can also hold 3.
    for (std::size_t i = 0; i < count; ++i) {
        if (out[i] > maxLevel) {
            error = QStringLiteral("a page has level %1 where the column's largest is %2")
                        .arg(out[i])
                        .arg(maxLevel);
            return false;
        }
    }
    return true;
}

// Slides the kept ranges down to from and cuts off the rest. Ranges are absolute, ascending and do
// not overlap, so write never passes begin. With from 10 and ranges [12, 14) and [17, 18), the
// kept elements end up at 10, 11 and 12 and the size becomes 13. No ranges at all drops the whole
// page.
template<typename T> void compact(std::vector<T> &v, std::size_t from,
                                  const std::vector<std::pair<std::size_t, std::size_t>> &keep)
{
    std::size_t write = from;
    for (const auto &[begin, end] : keep) {
        // Source and target can overlap, hence memmove; T must be a type that can be copied as raw
        // bytes.
        if (write != begin)
            std::memmove(v.data() + write, v.data() + begin, (end - begin) * sizeof(T));
        write += end - begin;
    }
    v.resize(write);
}

// Finds the block holding the whole range. upper_bound gives the first block starting after
// offset, so the one before it is the candidate: with blocks at 100 (50 bytes) and 400, offset 120
// and length 20 lie in the first at skip 20. A range that runs from one block into another is not
// found. data points into the map's bytes and is set on success only.
const QByteArray *findBytes(const ByteMap &bytes, std::int64_t offset, std::int64_t length,
                            const std::uint8_t *&data)
{
    auto it = bytes.upper_bound(offset);
    if (it == bytes.begin())
        return nullptr;
    --it;
    const std::int64_t skip = offset - it->first;
    if (skip + length > it->second.size())
        return nullptr;
    data = reinterpret_cast<const std::uint8_t *>(it->second.constData()) + skip;
    return &it->second;
}

// Keeps track of the rows a chunk walks through and which of them the plan keeps.
class RowFilter
{
public:
    explicit RowFilter(const std::vector<RowRange> &rows) : rows_(rows) {}
    // The cursor only moves forward, so rows must be asked for in ascending order and the ranges
    // must be sorted. Ends are exclusive: [2, 4) covers rows 2 and 3.
    bool wanted(std::int64_t row)
    {
        while (at_ < rows_.size() && rows_[at_].end <= row)
            ++at_;
        return at_ < rows_.size() && rows_[at_].begin <= row;
    }
    // True with no ranges as well, so an empty plan finishes at the first row. The cursor does not
    // move.
    bool pastAll(std::int64_t row) const { return rows_.empty() || row >= rows_.back().end; }
    // The row of this range's end when row lies inside a wanted range, else -1.
    std::int64_t wantedUntil(std::int64_t row)
    {
        // The call to wanted comes first and leaves at_ on the range that holds row.
        return wanted(row) ? rows_[at_].end : -1;
    }

private:
    // A reference to the plan's ranges, so the plan must outlive the filter.
    const std::vector<RowRange> &rows_;
    std::size_t at_ = 0;
};

// Holds what must survive from one page of a chunk to the next: the dictionary, the row number
// reached and whether the current row is being kept. Pages must be given in file order.
class ChunkDecoder
{
public:
    ChunkDecoder(const ColumnChunk &chunk, const ReadPlan &plan, ColumnData &column)
        : chunk_(chunk), column_(column), filter_(plan.rows)
    {}

    // Decodes the page at p; done is set once the rows kept are all read.
    bool page(const std::uint8_t *p, std::size_t size, std::size_t &used, std::int64_t firstRow,
              bool startsRow, QString &error);
    bool done() const { return done_; }
    std::int64_t levels() const { return levels_; }

private:
    bool dictionaryPage(const PageHeader &h, const std::uint8_t *body, QString &error);
    bool dataPage(const PageHeader &h, const std::uint8_t *body, QString &error);
    void keepRows(std::size_t levelFrom, std::size_t valueFrom, std::size_t count);

    const ColumnChunk &chunk_;
    ColumnData &column_;
    RowFilter filter_;
    // Stays null until a dictionary page is decoded; data pages that need it fail before then.
    std::unique_ptr<ValueStore> dictionary_;
    std::vector<std::uint32_t> scratch_;
    std::string page_;
    // Number of the next row to start, counted within the row group.
    std::int64_t nextRow_ = 0;
    // Whether the row last started is kept. It carries over because a repeated row can go on into
    // the next page.
    bool keeping_ = false;
    bool done_ = false;
    // Whether a row has begun yet; a page that opens with a continuation is an error until then.
    bool started_ = false;
    // Entries decoded so far, counting nulls and entries of rows dropped afterwards, to compare
    // with the chunk's own count.
    std::int64_t levels_ = 0;
};

bool ChunkDecoder::page(const std::uint8_t *p, std::size_t size, std::size_t &used,
                        std::int64_t firstRow, bool startsRow, QString &error)
{
    PageHeader h;
    std::size_t headerSize = 0;
    if (!readPageHeader(p, size, h, headerSize, error))
        return false;
    // Set before the page kind is looked at, so the caller can step over pages that are ignored.
    used = headerSize + static_cast<std::size_t>(h.compressedSize);
    const std::uint8_t *body = p + headerSize;
    if (h.type == DictionaryPage)
        return dictionaryPage(h, body, error);
    if (h.type != DataPage && h.type != DataPageV2)
        return true; // index pages and kinds unknown to us hold no values
    // When pages are picked from an index, rows between them are missing, so the row number is
    // taken from the index and nothing carries over. In a walk over the whole chunk firstRow is
    // ignored and nextRow_ simply keeps counting.
    if (startsRow) {
        nextRow_ = firstRow;
        keeping_ = false;
        started_ = false;
    }
    return dataPage(h, body, error);
}

bool ChunkDecoder::dictionaryPage(const PageHeader &h, const std::uint8_t *body, QString &error)
{
    if (dictionary_) {
        error = QStringLiteral("a column chunk has two dictionary pages");
        return false;
    }
    if (h.numValues < 0 || h.numValues > kMaxChunkValues) {
        error = QStringLiteral("a dictionary page claims %1 values").arg(h.numValues);
        return false;
    }
    if (h.encoding != Plain && h.encoding != PlainDictionary) {
        error = QStringLiteral("a dictionary page uses an encoding other than PLAIN (%1)").arg(h.encoding);
        return false;
    }
    // Byte entries of the dictionary are views into this buffer, and so are the column values
    // gathered from them; that is why it goes to the column once decoding succeeds.
    auto buffer = std::make_shared<std::string>();
    if (!decompress(chunk_.codec, body, static_cast<std::size_t>(h.compressedSize),
                    h.uncompressedSize, *buffer, error))
        return false;
    dictionary_ = std::make_unique<ValueStore>();
    if (!decodePlain(*column_.leaf, reinterpret_cast<const std::uint8_t *>(buffer->data()),
                     buffer->size(), static_cast<std::size_t>(h.numValues), *dictionary_, error))
        return false;
    column_.buffers.push_back(std::move(buffer));
    return true;
}

// Levels and values of the whole page are appended to the column first and keepRows then removes
// what is not wanted. The order matters: the definition levels tell how many values are stored,
// and the row starts are found from the levels.
bool ChunkDecoder::dataPage(const PageHeader &h, const std::uint8_t *body, QString &error)
{
    const bool v2 = h.type == DataPageV2;
    // The limit is for the chunk as a whole, so entries of earlier pages are taken off first.
    if (h.numValues < 0 || h.numValues > kMaxChunkValues - levels_) {
        error = QStringLiteral("a column chunk claims more than %1 values").arg(kMaxChunkValues);
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(h.numValues);
    const std::uint8_t *p;
    const std::uint8_t *end;
    std::string levelBytes;
    std::shared_ptr<std::string> buffer = std::make_shared<std::string>();
    if (v2) {
        if (h.definitionBytes < 0 || h.repetitionBytes < 0
            || h.definitionBytes + h.repetitionBytes > h.compressedSize
            || h.definitionBytes + h.repetitionBytes > h.uncompressedSize) {
            error = QStringLiteral("a page's levels run past the page");
            return false;
        }
        // In v2 the levels lie uncompressed in front of the values, so they are split off before
        // decompression. The stated uncompressed size includes them and is reduced by the same
        // amount.
        const std::size_t levelSize = static_cast<std::size_t>(h.definitionBytes + h.repetitionBytes);
        levelBytes.assign(reinterpret_cast<const char *>(body), levelSize);
        const std::size_t rest = static_cast<std::size_t>(h.compressedSize) - levelSize;
        // A v2 page can opt out of the chunk's codec.
        const Codec codec = h.compressed ? chunk_.codec : Codec::Uncompressed;
        if (!decompress(codec, body + levelSize, rest, h.uncompressedSize - static_cast<std::int64_t>(levelSize),
                        *buffer, error))
            return false;
        p = reinterpret_cast<const std::uint8_t *>(levelBytes.data());
        end = p + levelBytes.size();
    } else {
        if (!decompress(chunk_.codec, body, static_cast<std::size_t>(h.compressedSize),
                        h.uncompressedSize, *buffer, error))
            return false;
        p = reinterpret_cast<const std::uint8_t *>(buffer->data());
        end = p + buffer->size();
    }

    // Also used as the start in the repetition array; the two grow and are compacted together, so
    // positions match.
    const std::size_t levelFrom = column_.definition.size();
    if (v2 && column_.maxRepetition == 0)
        p += std::min<std::int64_t>(h.repetitionBytes, end - p); // levels no column of this kind has
    if (column_.maxRepetition > 0) {
        column_.repetition.resize(levelFrom + count);
        if (!decodeLevels(h.repetitionEncoding, v2, p, end, static_cast<std::size_t>(h.repetitionBytes),
                          column_.maxRepetition, count, column_.repetition.data() + levelFrom, error))
            return false;
    }
    if (column_.maxDefinition > 0) {
        column_.definition.resize(levelFrom + count);
        if (!decodeLevels(h.definitionEncoding, v2, p, end, static_cast<std::size_t>(h.definitionBytes),
                          column_.maxDefinition, count, column_.definition.data() + levelFrom, error))
            return false;
    }
    // Only entries at the largest definition level have a stored value. With a maximum of 1 and
    // levels 1, 0, 1, 1 there are 4 entries but 3 values to decode.
    std::size_t present = count;
    if (column_.maxDefinition > 0) {
        present = 0;
        const std::uint8_t max = static_cast<std::uint8_t>(column_.maxDefinition);
        for (std::size_t i = 0; i < count; ++i)
            present += column_.definition[levelFrom + i] == max;
    }
    // In v1 the values follow the levels in the same buffer and p is already there; in v2 they are
    // in a buffer of their own.
    if (v2) {
        p = reinterpret_cast<const std::uint8_t *>(buffer->data());
        end = p + buffer->size();
    }
    const std::size_t valueFrom = column_.values.size(column_.leaf->type);
    // Taken after any dictionary buffer was added, so cutting back to this size never frees the
    // dictionary.
    const std::size_t buffersBefore = column_.buffers.size();
    if (!decodeValues(*column_.leaf, h.encoding, p, static_cast<std::size_t>(end - p), present,
                      dictionary_.get(), scratch_, column_.buffers, column_.values, error))
        return false;
    // Must run before keepRows, which sets started_. A nonzero repetition level continues a row,
    // and here no row has begun.
    if (column_.maxRepetition > 0 && count > 0 && !started_ && column_.repetition[levelFrom] != 0) {
        error = QStringLiteral("a column chunk starts inside a row");
        return false;
    }
    // Entries without level arrays (a required flat column) are their values.
    const std::size_t base = column_.maxDefinition > 0 ? levelFrom : valueFrom;
    keepRows(base, valueFrom, count);
    levels_ += static_cast<std::int64_t>(count);
    // Dictionary-coded values point into the dictionary's buffer, so their page buffer can go;
    // other byte values may point into this page.
    const bool viewsIntoPage = h.encoding != PlainDictionary && h.encoding != RleDictionary
        && (column_.leaf->type == PhysicalType::ByteArray
            || column_.leaf->type == PhysicalType::FixedLenByteArray
            || column_.leaf->type == PhysicalType::Int96);
    if (column_.values.size(column_.leaf->type) == valueFrom)
        column_.buffers.resize(buffersBefore); // nothing of this page was kept
    else if (viewsIntoPage)
        column_.buffers.push_back(std::move(buffer));
    return true;
}

// Walks the page's entries (appended at levelFrom, values at valueFrom), notes where each kept
// row starts and drops the entries of rows not kept.
void ChunkDecoder::keepRows(std::size_t levelFrom, std::size_t valueFrom, std::size_t count)
{
    const bool repeated = column_.maxRepetition > 0;
    const bool flat = !repeated;
    const std::uint8_t max = static_cast<std::uint8_t>(column_.maxDefinition);
    std::size_t writeLevel = levelFrom;
    std::size_t writeValue = valueFrom;
    // Fast path: a page of flat rows wholly wanted.
    if (flat) {
        // Gives -1 for an unwanted row, which fails the test below. Nothing has to be moved on
        // this path, so the positions are those at which the entries were appended.
        const std::int64_t until = filter_.wantedUntil(nextRow_);
        if (until >= nextRow_ + static_cast<std::int64_t>(count)) {
            std::size_t value = valueFrom;
            for (std::size_t i = 0; i < count; ++i) {
                column_.rowLevel.push_back(static_cast<std::uint32_t>(levelFrom + i));
                column_.rowValue.push_back(static_cast<std::uint32_t>(value));
                // A null takes an entry but no value: levels 1, 0, 1 from value 0 give row values
                // 0, 1, 1.
                value += column_.definitionAt(levelFrom + i) == max;
            }
            nextRow_ += static_cast<std::int64_t>(count);
            started_ = true;
            if (filter_.pastAll(nextRow_))
                done_ = true;
            return;
        }
    }
    // The runs of entries (and of their values) that belong to kept rows; a run changes only
    // where a row starts.
    std::vector<std::pair<std::size_t, std::size_t>> levelKeep, valueKeep;
    std::size_t value = valueFrom;
    // The run opens at the page's first entry, so if keeping_ is still set, entries continuing the
    // last page's row are kept with it.
    std::size_t runLevel = levelFrom, runValue = valueFrom;
    std::int64_t keepUntil = -1; // rows below this are kept without asking the filter
    std::size_t end = levelFrom + count;
    for (std::size_t at = levelFrom; at < end; ++at) {
        if (flat || column_.repetition[at] == 0) {
            started_ = true;
            const std::int64_t row = nextRow_++;
            if (row >= keepUntil) {
                // The row belongs to no range and none follows, so the page is cut here and the
                // row number taken back.
                if (filter_.pastAll(row)) {
                    done_ = true;
                    end = at;
                    --nextRow_;
                    break;
                }
                const bool keep = filter_.wanted(row);
                if (keep != keeping_) {
                    if (keeping_) {
                        levelKeep.emplace_back(runLevel, at);
                        valueKeep.emplace_back(runValue, value);
                        // writeLevel and writeValue count what the closed runs will occupy after
                        // compaction.
                        writeLevel += at - runLevel;
                        writeValue += value - runValue;
                    } else {
                        runLevel = at;
                        runValue = value;
                    }
                    keeping_ = keep;
                }
                // Inside a range the filter is not asked again until its end; outside, the next
                // row is tested afresh.
                keepUntil = keep ? filter_.wantedUntil(row) : row + 1;
            }
            if (keeping_) {
                // Positions are stored as they will be after compaction. With rows [2, 4) and [5,
                // 7) kept from entry 0, row 2 gets 0, row 3 gets 1 and, as the closed run added 2,
                // row 5 gets 2.
                column_.rowLevel.push_back(static_cast<std::uint32_t>(writeLevel + (at - runLevel)));
                column_.rowValue.push_back(static_cast<std::uint32_t>(writeValue + (value - runValue)));
            }
        }
        value += column_.definitionAt(at) == max;
    }
    // Closes the last run for this page but leaves keeping_ set for a row that goes on in the
    // next.
    if (keeping_) {
        levelKeep.emplace_back(runLevel, end);
        valueKeep.emplace_back(runValue, value);
    }
    if (repeated)
        compact(column_.repetition, levelFrom, levelKeep);
    if (column_.maxDefinition > 0)
        compact(column_.definition, levelFrom, levelKeep);
    // Values have ranges of their own because nulls take up no value. One vector is in use per
    // column, chosen by its type.
    switch (column_.leaf->type) {
    case PhysicalType::Boolean:
        compact(column_.values.booleans, valueFrom, valueKeep);
        break;
    case PhysicalType::Int32:
        compact(column_.values.int32s, valueFrom, valueKeep);
        break;
    case PhysicalType::Int64:
        compact(column_.values.int64s, valueFrom, valueKeep);
        break;
    case PhysicalType::Float:
        compact(column_.values.floats, valueFrom, valueKeep);
        break;
    case PhysicalType::Double:
        compact(column_.values.doubles, valueFrom, valueKeep);
        break;
    default:
        compact(column_.values.bytes, valueFrom, valueKeep);
    }
    // A flat row is complete with its one entry, so the end is known at once. A repeated row may
    // continue in the next page, so there the end shows only when a later row starts.
    if (flat && filter_.pastAll(nextRow_))
        done_ = true;
}

} // namespace

// Counts the one vector that this type fills; Int96 and both byte array types share bytes.
std::size_t ValueStore::size(PhysicalType type) const
{
    switch (type) {
    case PhysicalType::Boolean:
        return booleans.size();
    case PhysicalType::Int32:
        return int32s.size();
    case PhysicalType::Int64:
        return int64s.size();
    case PhysicalType::Float:
        return floats.size();
    case PhysicalType::Double:
        return doubles.size();
    default:
        return bytes.size();
    }
}

// Decodes one planned chunk into column. Without a page list the chunk is walked from its start;
// with one, just the listed pages are decoded, after the dictionary if there is one.
bool decodeChunk(const FileMetaData &meta, const ReadPlan &plan, const ChunkPlan &planned,
                 const ByteMap &bytes, ColumnData &column, QString &error)
{
    const ColumnChunk &chunk = meta.rowGroups[static_cast<std::size_t>(plan.rowGroup)].columns[static_cast<std::size_t>(planned.leaf)];
    const SchemaNode &leaf = meta.leafNode(planned.leaf);
    // Points into meta, so the metadata must outlive the column.
    column.leaf = &leaf;
    column.maxDefinition = leaf.maxDefinition;
    column.maxRepetition = leaf.maxRepetition;
    ChunkDecoder decoder(chunk, plan, column);
    const QString path = QString::fromStdString(meta.leaves[static_cast<std::size_t>(planned.leaf)].path);
    auto fail = [&](const QString &why) {
        error = QStringLiteral("column %1: %2").arg(path, why);
        return false;
    };
    QString why;
    if (planned.pages.empty()) {
        const std::uint8_t *data = nullptr;
        if (!findBytes(bytes, chunk.start(), chunk.length(), data))
            return fail(QStringLiteral("its bytes were not read"));
        std::size_t at = 0;
        const std::size_t size = static_cast<std::size_t>(chunk.length());
        // Stops at the end of the bytes, once the wanted rows are read, or when the stated number
        // of entries is reached, whichever comes first.
        while (at < size && !decoder.done() && decoder.levels() < chunk.numValues) {
            std::size_t used = 0;
            if (!decoder.page(data + at, size - at, used, 0, false, why))
                return fail(why);
            at += used;
        }
    } else {
        // A first range that begins at the chunk's start and ahead of the first listed page is
        // where the dictionary lies. It has to be decoded before the pages that use it.
        if (!planned.ranges.empty() && planned.ranges.front().offset == chunk.start()
            && chunk.start() < planned.pages.front().offset) {
            const ByteRange &dict = planned.ranges.front();
            const std::uint8_t *data = nullptr;
            if (!findBytes(bytes, dict.offset, dict.length, data))
                return fail(QStringLiteral("its dictionary was not read"));
            std::size_t used = 0;
            if (!decoder.page(data, static_cast<std::size_t>(dict.length), used, 0, false, why))
                return fail(why);
        }
        for (const PageLocation &page : planned.pages) {
            const std::uint8_t *data = nullptr;
            if (!findBytes(bytes, page.offset, page.compressedPageSize, data))
                return fail(QStringLiteral("a page was not read"));
            std::size_t used = 0;
            // Each listed page begins a row, and its number is given because pages before it may
            // have been left out.
            if (!decoder.page(data, static_cast<std::size_t>(page.compressedPageSize), used,
                              page.firstRowIndex, true, why))
                return fail(why);
        }
    }
    // One closing position after the last row, so row i spans rowLevel[i] to rowLevel[i + 1], and
    // likewise for rowValue. Three flat rows with the middle one null end up with levels 0, 1, 2,
    // 3 and values 0, 1, 1, 2. Without level arrays the entries are the values, so their count is
    // used.
    column.rowLevel.push_back(static_cast<std::uint32_t>(
        column.maxDefinition > 0 ? column.definition.size() : column.values.size(leaf.type)));
    column.rowValue.push_back(static_cast<std::uint32_t>(column.values.size(leaf.type)));
    return true;
}

} // namespace parquet
