#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parquet {

// A reader of the Thrift compact protocol over a bounded buffer. A malformed input (a varint
// past the end, a length past the end, nesting past the limit, an unknown type) sets failed()
// and every later read returns zeros, so callers check once at the end.
class ThriftReader final
{
public:
    enum Type : std::uint8_t {
        Stop = 0,
        BoolTrue = 1,
        BoolFalse = 2,
        Byte = 3,
        I16 = 4,
        I32 = 5,
        I64 = 6,
        Double = 7,
        Binary = 8,
        List = 9,
        Set = 10,
        Map = 11,
        Struct = 12
    };

    // Deeper structures than this are refused: a file nesting a thousand structs costs nothing.
    static constexpr int kMaxDepth = 64;

    ThriftReader(const std::uint8_t *data, std::size_t size) : p_(data), end_(data + size), begin_(data) {}

    bool failed() const { return failed_; }
    const char *error() const { return error_; }
    std::size_t position() const { return static_cast<std::size_t>(p_ - begin_); }

    // Walks a struct: call beginStruct, then nextField until it returns false (the stop field or
    // a failure), reading or skipping each field, then endStruct.
    void beginStruct();
    bool nextField(std::int16_t &id, std::uint8_t &type);
    void endStruct();

    std::int64_t readInt(std::uint8_t type); // Byte, I16, I32, I64
    std::int32_t readI32() { return static_cast<std::int32_t>(readInt(I32)); }
    std::int64_t readI64() { return readInt(I64); }
    bool readBool(std::uint8_t type); // a field's type (BoolTrue / BoolFalse) or a list element's
    double readDouble();
    std::string_view readBinary();
    std::string readString() { return std::string(readBinary()); }
    // A list or set header: its element type and size (at most the bytes left, each element
    // taking at least one byte, so a claimed size cannot outgrow the input).
    bool readList(std::uint8_t &elementType, std::int64_t &size);
    void skip(std::uint8_t type);

    void fail(const char *why);

private:
    std::uint64_t readVarint();
    std::uint8_t readByte();

    const std::uint8_t *p_;
    const std::uint8_t *end_;
    const std::uint8_t *begin_;
    bool failed_ = false;
    const char *error_ = "";
    int depth_ = 0;
    std::int16_t lastField_[kMaxDepth + 1] = {};
};

} // namespace parquet
