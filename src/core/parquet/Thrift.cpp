/*
 * Decodes Thrift's compact protocol from a byte range, moving p_ towards end_. A caller brackets a
 * struct with beginStruct() and endStruct(), loops on nextField() in between, and passes each
 * field's type to the matching read method or to skip(), so that the cursor lands on the next
 * header. Errors are sticky: after fail() the readers return zero, false or empty values, so a
 * caller can read on and check for failure later.
 */
#include "parquet/Thrift.h"

#include <cstring>

namespace parquet {

void ThriftReader::fail(const char *why)
{
    // The first error is kept, since those that follow are usually its consequences. Moving p_ to
    // the end leaves later reads no bytes, which also stops loops over elements.
    if (!failed_) {
        failed_ = true;
        error_ = why;
    }
    p_ = end_;
}

std::uint8_t ThriftReader::readByte()
{
    if (p_ >= end_) {
        fail("the metadata ends early");
        return 0;
    }
    return *p_++;
}

std::uint64_t ThriftReader::readVarint()
{
    std::uint64_t value = 0;
    // Seven bits per byte, lowest group first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300. Ten bytes at
    // most, as shift runs from 0 to 63.
    for (int shift = 0; shift < 70; shift += 7) {
        if (p_ >= end_) {
            fail("the metadata ends early");
            return 0;
        }
        const std::uint8_t byte = *p_++;
        // The tenth byte has room for bit 63 only; higher payload bits would be lost in the shift.
        if (shift == 63 && (byte & 0x7e)) {
            fail("a number in the metadata is too long");
            return 0;
        }
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
    fail("a number in the metadata is too long");
    return 0;
}

void ThriftReader::beginStruct()
{
    if (depth_ >= kMaxDepth) {
        fail("the metadata nests too deep");
        return;
    }
    ++depth_;
    // Field numbers are stored as deltas within their own struct, so each depth keeps its last
    // number and a nested struct leaves its parent's intact.
    lastField_[depth_] = 0;
}

void ThriftReader::endStruct()
{
    if (depth_ > 0)
        --depth_;
}

// False means either the end of the struct or an error; only the failure state tells them apart.
bool ThriftReader::nextField(std::int16_t &id, std::uint8_t &type)
{
    if (failed_)
        return false;
    const std::uint8_t header = readByte();
    if (failed_)
        return false;
    type = header & 0x0f;
    if (type == Stop)
        return false;
    // The high four bits hold the step from the previous field number: 0x25 after field 3 is field
    // 5 of type 5. A step of 0 means that the full number follows as a zigzag varint.
    const int delta = header >> 4;
    if (delta == 0) {
        const std::uint64_t raw = readVarint();
        // Zigzag: the lowest bit is the sign, so raw 4 gives 2 and raw 3 gives 1 ^ -1 = -2.
        const std::int64_t value = static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
        if (value < INT16_MIN || value > INT16_MAX) {
            fail("a field number in the metadata is out of range");
            return false;
        }
        id = static_cast<std::int16_t>(value);
    } else {
        id = static_cast<std::int16_t>(lastField_[depth_] + delta);
    }
    lastField_[depth_] = id;
    if (type > Struct) {
        fail("the metadata has a field of an unknown type");
        return false;
    }
    return !failed_;
}

// type comes from the field or list header. A Byte is one raw signed byte; the wider types are
// zigzag varints, checked against the range of the declared type.
std::int64_t ThriftReader::readInt(std::uint8_t type)
{
    if (type == Byte)
        return static_cast<std::int8_t>(readByte());
    if (type != I16 && type != I32 && type != I64) {
        fail("a field of the metadata has the wrong type");
        return 0;
    }
    const std::uint64_t raw = readVarint();
    const std::int64_t value = static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
    if ((type == I16 && (value < INT16_MIN || value > INT16_MAX))
        || (type == I32 && (value < INT32_MIN || value > INT32_MAX))) {
        fail("a number in the metadata is out of range");
        return 0;
    }
    return value;
}

bool ThriftReader::readBool(std::uint8_t type)
{
    // A boolean field has its value in the type itself, so no byte is consumed.
    if (type == BoolTrue)
        return true;
    if (type == BoolFalse)
        return false;
    if (type == 0xff) // an element of a list of booleans: one byte each, 1 for true
        return readByte() == 1;
    fail("a field of the metadata has the wrong type");
    return false;
}

double ThriftReader::readDouble()
{
    if (end_ - p_ < 8) {
        fail("the metadata ends early");
        return 0;
    }
    // The eight bytes are little-endian; building the integer from the last byte down gives the
    // same bits on any host.
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p_[i];
    p_ += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view ThriftReader::readBinary()
{
    const std::uint64_t length = readVarint();
    if (failed_)
        return {};
    // Comparing with the bytes left, rather than adding length to p_, avoids a pointer overflow on
    // a huge length.
    if (length > static_cast<std::uint64_t>(end_ - p_)) {
        fail("a text or binary field runs past the end of the metadata");
        return {};
    }
    // The view points into the input buffer without copying, so it is valid only as long as that
    // buffer.
    std::string_view value(reinterpret_cast<const char *>(p_), static_cast<std::size_t>(length));
    p_ += length;
    return value;
}

bool ThriftReader::readList(std::uint8_t &elementType, std::int64_t &size)
{
    const std::uint8_t header = readByte();
    if (failed_)
        return false;
    elementType = header & 0x0f;
    std::uint64_t count = header >> 4;
    // Sizes up to 14 fit in the header; 15 announces a varint with the real size.
    if (count == 15)
        count = readVarint();
    if (failed_)
        return false;
    // Either boolean code may mark a list of booleans; callers then need to test for BoolTrue
    // only.
    if (elementType == BoolFalse)
        elementType = BoolTrue;
    if (elementType == Stop || elementType > Struct) {
        fail("the metadata has a list of an unknown type");
        return false;
    }
    // An element takes at least one byte, so a count above the bytes left cannot be genuine. This
    // also bounds what a caller might reserve from size.
    if (count > static_cast<std::uint64_t>(end_ - p_)) {
        fail("a list runs past the end of the metadata");
        return false;
    }
    size = static_cast<std::int64_t>(count);
    return true;
}

void ThriftReader::skip(std::uint8_t type)
{
    switch (type) {
    case BoolTrue:
    case BoolFalse:
        return;
    case 0xff:
    case Byte:
        readByte();
        return;
    case I16:
    case I32:
    case I64:
        readVarint();
        return;
    case Double:
        if (end_ - p_ < 8)
            fail("the metadata ends early");
        else
            p_ += 8;
        return;
    case Binary:
        readBinary();
        return;
    case List:
    case Set: {
        std::uint8_t element = 0;
        std::int64_t size = 0;
        if (!readList(element, size))
            return;
        // Lists and maps share the depth limit with structs, because each level recurses and would
        // otherwise use up the stack.
        if (depth_ >= kMaxDepth) {
            fail("the metadata nests too deep");
            return;
        }
        ++depth_;
        // Boolean elements occupy a byte each, unlike boolean fields; 0xff makes skip() consume
        // it.
        const std::uint8_t as = element == BoolTrue ? 0xff : element;
        for (std::int64_t i = 0; i < size && !failed_; ++i)
            skip(as);
        --depth_;
        return;
    }
    case Map: {
        const std::uint64_t size = readVarint();
        // An empty map is the size alone, with no byte of key and value types after it.
        if (failed_ || size == 0)
            return;
        const std::uint8_t kinds = readByte();
        // Also covers a failed readByte(): p_ is then at the end, and size is at least 1.
        if (size > static_cast<std::uint64_t>(end_ - p_)) {
            fail("a map runs past the end of the metadata");
            return;
        }
        std::uint8_t key = kinds >> 4, value = kinds & 0x0f;
        if (key == BoolTrue || key == BoolFalse)
            key = 0xff;
        if (value == BoolTrue || value == BoolFalse)
            value = 0xff;
        if (key == Stop || value == Stop || (key > Struct && key != 0xff)
            || (value > Struct && value != 0xff)) {
            fail("the metadata has a map of an unknown type");
            return;
        }
        if (depth_ >= kMaxDepth) {
            fail("the metadata nests too deep");
            return;
        }
        ++depth_;
        for (std::uint64_t i = 0; i < size && !failed_; ++i) {
            skip(key);
            skip(value);
        }
        --depth_;
        return;
    }
    case Struct: {
        beginStruct();
        std::int16_t id;
        std::uint8_t fieldType;
        // Nested fields are skipped recursively until the stop byte or an error.
        while (nextField(id, fieldType))
            skip(fieldType);
        endStruct();
        return;
    }
    default:
        fail("the metadata has a field of an unknown type");
    }
}

} // namespace parquet
