/*
 * Turns plain descriptions of columns, pages and chunks into the bytes of a complete Parquet file
 * in memory. The caller puts page bodies together with the level and value encoders at the end;
 * file() sets a header before each body, notes where every chunk landed and then writes those
 * offsets and sizes into the footer. One compact-protocol writer serves headers, footer and run
 * headers, and its output string is public so that raw bytes can go in between its calls. Sizes
 * and counts go out as given, consistent or not.
 */
#pragma once

// Small hand-made Parquet files for what the independent writers never emit (older list forms,
// INT96, BIT_PACKED levels, PLAIN_DICTIONARY pages) and for damaged and hostile files. Every
// structure is written field by field in the Thrift compact protocol, so a test can leave out,
// add or bend any of them.
#include <QByteArray>

#include <cstdint>
#include <string>
#include <vector>

namespace parquetbuild {

// Field ids are written as steps from the previous id of the same struct, so the writer keeps one
// last id per open struct on a stack. Each beginStruct or beginStructElement needs its endStruct;
// the outermost struct is ended by stop() and keeps its entry.
class Thrift
{
public:
    std::string out;

    // Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes ac
    // 02.
    void varint(std::uint64_t v)
    {
        while (v >= 0x80) {
            out += static_cast<char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        out += static_cast<char>(v);
    }
    // Keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3.
    void zigzag(std::int64_t v) { varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
    // A step of 1 to 15 shares one byte with the type: id 3 after id 1 as an i32 is 0x25. A larger
    // step, or an id that does not rise, writes the type alone and then the whole id.
    void field(int id, int type)
    {
        const int delta = id - last_.back();
        if (delta > 0 && delta <= 15) {
            out += static_cast<char>((delta << 4) | type);
        } else {
            out += static_cast<char>(type);
            zigzag(id);
        }
        last_.back() = id;
    }
    void i32(int id, std::int64_t v) { field(id, 5), zigzag(v); }
    void i64(int id, std::int64_t v) { field(id, 6), zigzag(v); }
    // A boolean field has no value bytes; the type code itself says true or false.
    void boolean(int id, bool v) { field(id, v ? 1 : 2); }
    void binary(int id, const std::string &v) { field(id, 8), varint(v.size()), out += v; }
    void beginStruct(int id) { field(id, 12), last_.push_back(0); }
    void beginStructElement() { last_.push_back(0); }
    void endStruct() { out += '\0', last_.pop_back(); }
    // Writes the header only, so the caller must append exactly size elements. In the upper half
    // of the byte, 15 means that the size follows as a varint.
    void list(int id, int elementType, std::size_t size)
    {
        field(id, 9);
        if (size < 15) {
            out += static_cast<char>((size << 4) | elementType);
        } else {
            out += static_cast<char>(0xf0 | elementType);
            varint(size);
        }
    }
    void stop() { out += '\0'; }

private:
    std::vector<int> last_{0};
};

// One schema element. A negative repetition or converted, or a typeLength of 0, leaves that field
// out of the footer, and a group's type is left out as well.
struct Column
{
    std::string name;
    int type = 1; // INT32
    int repetition = 1; // OPTIONAL
    int numChildren = 0; // a group when > 0
    int converted = -1;
    int typeLength = 0;
};

// numValues counts level entries, nulls and empty lists included, or the entries of a dictionary
// page (type 2). The two sizes change only what the header claims, never the body.
struct Page
{
    int type = 0; // DATA_PAGE
    std::string body; // as stored (uncompressed unless codec says otherwise)
    std::int64_t numValues = 0;
    int encoding = 0;
    int levelEncoding = 3; // RLE
    std::int64_t uncompressedSize = -1; // -1: the body's size
    std::int64_t compressedSize = -1;
};

// The codec is just a number for the footer: nothing is compressed here, so the bodies must
// already be in that form.
struct Chunk
{
    std::vector<Page> pages;
    int codec = 0;
    std::int64_t numValues = -1; // -1: the pages' sum
    std::string raw = {}; // bytes after the pages, as they are (headers included)
    std::string statistics = {}; // the fields of the chunk's Statistics, when any
};

inline std::string pageHeader(const Page &page)
{
    Thrift t;
    t.i32(1, page.type);
    t.i32(2, page.uncompressedSize >= 0 ? page.uncompressedSize : static_cast<std::int64_t>(page.body.size()));
    t.i32(3, page.compressedSize >= 0 ? page.compressedSize : static_cast<std::int64_t>(page.body.size()));
    if (page.type == 2) {
        t.beginStruct(7);
        t.i32(1, page.numValues);
        t.i32(2, page.encoding);
        t.endStruct();
    } else {
        t.beginStruct(5);
        t.i32(1, page.numValues);
        t.i32(2, page.encoding);
        t.i32(3, page.levelEncoding);
        t.i32(4, page.levelEncoding);
        t.endStruct();
    }
    t.stop();
    return t.out;
}

// A file of one row group: schema elements in depth-first order (the root first), one chunk per
// leaf. extraFooterFields is written into FileMetaData before its end (unknown fields).
inline QByteArray file(const std::vector<Column> &schema, const std::vector<Chunk> &chunks,
                       std::int64_t numRows, const std::string &extraFooterFields = {})
{
    std::string data = "PAR1";
    struct Placed
    {
        std::int64_t offset, size, values;
    };
    std::vector<Placed> placed;
    for (const Chunk &chunk : chunks) {
        Placed p{static_cast<std::int64_t>(data.size()), 0, 0};
        for (const Page &page : chunk.pages) {
            data += pageHeader(page);
            data += page.body;
            // A dictionary's entries are not values of the column and stay out of the chunk's
            // count.
            if (page.type != 2)
                p.values += page.numValues;
        }
        data += chunk.raw;
        p.size = static_cast<std::int64_t>(data.size()) - p.offset;
        if (chunk.numValues >= 0)
            p.values = chunk.numValues;
        placed.push_back(p);
    }
    Thrift t;
    t.i32(1, 1);
    t.list(2, 12, schema.size());
    for (const Column &c : schema) {
        t.beginStructElement();
        if (c.numChildren == 0)
            t.i32(1, c.type);
        if (c.typeLength)
            t.i32(2, c.typeLength);
        if (c.repetition >= 0)
            t.i32(3, c.repetition);
        t.binary(4, c.name);
        if (c.numChildren > 0)
            t.i32(5, c.numChildren);
        if (c.converted >= 0)
            t.i32(6, c.converted);
        t.endStruct();
    }
    t.i64(3, numRows);
    t.list(4, 12, 1);
    t.beginStructElement();
    t.list(1, 12, chunks.size());
    // Pairs each leaf with the next chunk, so chunks must come in the order of the leaves, at
    // least one for each.
    std::size_t leaf = 0;
    for (const Column &c : schema) {
        if (c.numChildren > 0 || &c == &schema.front())
            continue;
        const Placed &p = placed[leaf];
        t.beginStructElement();
        // The same offset goes out again as the data page offset (field 9). With a dictionary page
        // both point at the dictionary, as no dictionary offset is written.
        t.i64(2, p.offset);
        t.beginStruct(3);
        t.i32(1, c.type);
        t.list(2, 5, 1);
        t.zigzag(0);
        t.list(3, 8, 1);
        t.varint(c.name.size());
        t.out += c.name;
        t.i32(4, chunks[leaf].codec);
        t.i64(5, p.values);
        t.i64(6, p.size);
        t.i64(7, p.size);
        t.i64(9, p.offset);
        if (!chunks[leaf].statistics.empty()) {
            t.beginStruct(12);
            // These fields were encoded from id 0, which is also where the struct just opened
            // starts, so their bytes fit unchanged.
            t.out += chunks[leaf].statistics;
            t.endStruct();
        }
        t.endStruct();
        t.endStruct();
        ++leaf;
    }
    t.i64(2, static_cast<std::int64_t>(data.size()));
    t.i64(3, numRows);
    t.endStruct();
    // These bytes were encoded from id 0 but follow field 4. A first id above 15 is written in
    // full and reads correctly here; a smaller one would be a step from 0 that is read as a step
    // from 4.
    t.out += extraFooterFields;
    t.stop();
    const std::uint32_t length = static_cast<std::uint32_t>(t.out.size());
    data += t.out;
    for (int i = 0; i < 4; ++i)
        data += static_cast<char>((length >> (8 * i)) & 0xff);
    data += "PAR1";
    return QByteArray::fromStdString(data);
}

// Levels in the RLE / bit-packing hybrid as bit-packed runs of 8, with the 4-byte length of v1.
inline std::string levels(const std::vector<int> &values, int width)
{
    // A single header covers all groups of eight, and the last group is filled up with zeros.
    // Levels 2, 2, 0, 1 at width 2 give 03 4a 00: one group, then two bytes packed from the lowest
    // bit.
    std::string runs;
    const std::size_t groups = (values.size() + 7) / 8;
    Thrift header;
    header.varint((groups << 1) | 1);
    runs += header.out;
    std::string packed(groups * static_cast<std::size_t>(width), '\0');
    for (std::size_t i = 0; i < values.size(); ++i)
        for (int b = 0; b < width; ++b)
            if (values[i] >> b & 1) {
                const std::size_t bit = i * static_cast<std::size_t>(width) + static_cast<std::size_t>(b);
                packed[bit / 8] = static_cast<char>(packed[bit / 8] | (1 << (bit % 8)));
            }
    runs += packed;
    std::string out;
    const std::uint32_t length = static_cast<std::uint32_t>(runs.size());
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xff);
    return out + runs;
}

// Levels as RLE runs of (count, value), with the 4-byte length of v1.
inline std::string rleRuns(const std::vector<std::pair<std::uint64_t, int>> &runs, int width)
{
    // A run's header is its count shifted left, the low bit 0 marking RLE; the value takes as few
    // whole bytes as the width needs. Three times 1 at width 1 is 06 01.
    Thrift t;
    for (const auto &[count, value] : runs) {
        t.varint(count << 1);
        for (int i = 0; i < (width + 7) / 8; ++i)
            t.out += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    std::string out;
    const std::uint32_t length = static_cast<std::uint32_t>(t.out.size());
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((length >> (8 * i)) & 0xff);
    return out + t.out;
}

inline std::string int32s(const std::vector<std::int32_t> &values)
{
    std::string out;
    for (std::int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xff);
    return out;
}

inline std::string byteArrays(const std::vector<std::string> &values)
{
    std::string out;
    for (const std::string &v : values)
        out += int32s({static_cast<std::int32_t>(v.size())}) + v;
    return out;
}

} // namespace parquetbuild
