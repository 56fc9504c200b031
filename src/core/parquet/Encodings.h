#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The value and level encodings of data pages. Every decoder reads from a bounded buffer and
// fails (returns false) rather than reading past it; counts are the caller's, checked against
// what the bytes can hold.
namespace parquet {

// The RLE / bit-packing hybrid (levels, dictionary indices, booleans) without a length prefix.
class RleDecoder final
{
public:
    RleDecoder(const std::uint8_t *data, std::size_t size, int bitWidth)
        : p_(data), end_(data + size), width_(bitWidth)
    {}
    // Reads count values; false when the runs end first or a header is damaged.
    bool read(std::uint32_t *out, std::size_t count);
    bool read(std::uint8_t *out, std::size_t count);

private:
    bool nextRun();
    template<typename T> bool readInto(T *out, std::size_t count);

    const std::uint8_t *p_;
    const std::uint8_t *end_;
    int width_;
    std::uint64_t runLeft_ = 0;
    bool packed_ = false;
    std::uint32_t value_ = 0;
    const std::uint8_t *packedData_ = nullptr;
    std::size_t packedBytes_ = 0;
    std::uint64_t packedIndex_ = 0;
};

// The deprecated BIT_PACKED level encoding (most significant bit first).
bool readBitPackedLegacy(const std::uint8_t *data, std::size_t size, int bitWidth,
                         std::uint8_t *out, std::size_t count);

// DELTA_BINARY_PACKED: reads the values of one encoded run from [p, end); p is left after the
// last byte used. maxCount bounds the header's value count.
bool readDeltaBinaryPacked(const std::uint8_t *&p, const std::uint8_t *end, bool int32,
                           std::size_t maxCount, std::vector<std::int64_t> &out);

// Unsigned little-endian bits [bit, bit + width) of a buffer (width <= 64); the caller has
// checked that the bits lie inside it.
std::uint64_t extractBits(const std::uint8_t *data, std::size_t size, std::uint64_t bit, int width);

int bitWidthOf(std::uint64_t maxValue);

} // namespace parquet
