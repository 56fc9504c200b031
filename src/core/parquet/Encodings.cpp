/*
 * Unpacks the compact integer forms found in pages: runs of repeated or bit-packed values, the
 * older high-bit-first packing, and blocks of packed deltas. The variable-length integer readers
 * at the top parse the headers and advance the caller's pointer, and extractBits then takes single
 * values out of the packed bytes. RleDecoder keeps its place inside the current run between calls,
 * so one stream can be read in several pieces. The delta reader leaves its pointer after the last
 * byte it used, so a caller can go on reading from there.
 */
#include "parquet/Encodings.h"

#include <cstring>

namespace parquet {

namespace {

// Seven bits per byte, lowest group first, with the high bit meaning another byte follows: 0xAC
// 0x02 gives 44 + (2 << 7) = 300. On failure p may already have moved.
bool readUleb(const std::uint8_t *&p, const std::uint8_t *end, std::uint64_t &value)
{
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (p >= end)
            return false;
        const std::uint8_t byte = *p++;
        // The tenth byte lands at shift 63, where one bit is left, so larger payloads would
        // overflow and are refused.
        if (shift == 63 && (byte & 0x7e))
            return false;
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool readZigzag(const std::uint8_t *&p, const std::uint8_t *end, std::int64_t &value)
{
    std::uint64_t raw;
    if (!readUleb(p, end, raw))
        return false;
    // The low bit carries the sign, so small magnitudes stay short: raw 0, 1, 2, 3 become 0, -1,
    // 1, -2.
    value = static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
    return true;
}

} // namespace

// Counts the bits needed for values from 0 to maxValue: 0 needs 0, 1 needs 1, 3 needs 2 and 4
// needs 3.
int bitWidthOf(std::uint64_t maxValue)
{
    int width = 0;
    while (maxValue) {
        ++width;
        maxValue >>= 1;
    }
    return width;
}

std::uint64_t extractBits(const std::uint8_t *data, std::size_t size, std::uint64_t bit, int width)
{
    if (width == 0)
        return 0;
    const std::size_t byte = static_cast<std::size_t>(bit >> 3);
    const int shift = static_cast<int>(bit & 7);
    std::uint64_t word = 0;
    // Near the end of the buffer only the bytes left are loaded; the rest of word stays zero.
    if (byte + 8 <= size) {
        std::memcpy(&word, data + byte, 8);
    } else {
        std::memcpy(&word, data + byte, size - byte);
    }
    std::uint64_t value = word >> shift;
    // A wide value at an odd shift reaches into a ninth byte: shift 5 with width 62 needs 67 bits,
    // so the top 3 come from data[byte + 8]. Since width is at most 64, shift is at least 1 here
    // and the shift below stays under 64.
    if (shift + width > 64) {
        const std::uint64_t high = byte + 8 < size ? data[byte + 8] : 0;
        value |= high << (64 - shift);
    }
    return width == 64 ? value : value & ((std::uint64_t(1) << width) - 1);
}

// Reads one run header. An odd header counts groups of eight packed values, an even one counts
// repeats of a single value: 3 is one group, 8 is four repeats. A run of length zero is accepted,
// and readInto then asks for the next.
bool RleDecoder::nextRun()
{
    std::uint64_t header;
    if (!readUleb(p_, end_, header))
        return false;
    if (header & 1) {
        const std::uint64_t groups = header >> 1;
        // With width_ at most 32 this cap keeps the byte and value counts below far from overflow.
        if (groups > (std::uint64_t(1) << 28))
            return false;
        const std::uint64_t bytes = groups * static_cast<std::uint64_t>(width_);
        // A writer may stop the last run's bytes short of its last group: what is there counts.
        const std::size_t available = static_cast<std::size_t>(end_ - p_);
        packedBytes_ = bytes < available ? static_cast<std::size_t>(bytes) : available;
        packedData_ = p_;
        p_ += packedBytes_;
        packed_ = true;
        packedIndex_ = 0;
        // A cut-off run yields just the values its bytes hold: 2 groups of width 3 need 6 bytes,
        // but with 4 left there are 32 / 3 = 10 values instead of 16. Width 0 takes no bytes and
        // must not reach the division.
        runLeft_ = width_ == 0 ? groups * 8 : std::min<std::uint64_t>(groups * 8, packedBytes_ * 8 / width_);
    } else {
        runLeft_ = header >> 1;
        packed_ = false;
        const int bytes = (width_ + 7) / 8;
        if (end_ - p_ < bytes)
            return false;
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
        p_ += bytes;
        // The repeated value is stored in whole bytes, so bits above width_ can be set in damaged
        // data.
        if (width_ < 32 && (v >> width_))
            return false;
        value_ = v;
    }
    return true;
}

// Serves count values from as many runs as needed. What is left of a run stays in runLeft_ and
// packedIndex_ for the next call.
template<typename T> bool RleDecoder::readInto(T *out, std::size_t count)
{
    if (width_ < 0 || width_ > 32)
        return false;
    while (count > 0) {
        if (runLeft_ == 0) {
            if (!nextRun())
                return false;
            continue;
        }
        const std::size_t n = runLeft_ < count ? static_cast<std::size_t>(runLeft_) : count;
        if (packed_) {
            std::uint64_t bit = packedIndex_ * static_cast<std::uint64_t>(width_);
            const std::uint64_t mask = (std::uint64_t(1) << width_) - 1; // width_ <= 32
            std::size_t i = 0;
            // One unaligned 8-byte load per value while it stays inside the run's bytes (a value
            // of at most 32 bits at a shift of at most 7 lies in it), then the careful way.
            for (; i < n; ++i, bit += width_) {
                const std::size_t byte = static_cast<std::size_t>(bit >> 3);
                if (byte + 8 > packedBytes_)
                    break;
                std::uint64_t word;
                std::memcpy(&word, packedData_ + byte, 8);
                out[i] = static_cast<T>((word >> (bit & 7)) & mask);
            }
            for (; i < n; ++i, bit += width_)
                out[i] = static_cast<T>(extractBits(packedData_, packedBytes_, bit, width_));
            packedIndex_ += n;
        } else {
            const T v = static_cast<T>(value_);
            if (sizeof(T) == 1 && value_ > 255)
                return false;
            for (std::size_t i = 0; i < n; ++i)
                out[i] = v;
        }
        out += n;
        count -= n;
        runLeft_ -= n;
    }
    return true;
}

bool RleDecoder::read(std::uint32_t *out, std::size_t count)
{
    return readInto(out, count);
}

bool RleDecoder::read(std::uint8_t *out, std::size_t count)
{
    if (width_ > 8)
        return false;
    return readInto(out, count);
}

// Builds each value from the high bit down: with width 2, a byte starting 0110 gives 1, then 2.
// Width 0 reads nothing and writes zeros.
bool readBitPackedLegacy(const std::uint8_t *data, std::size_t size, int bitWidth,
                         std::uint8_t *out, std::size_t count)
{
    if (bitWidth < 0 || bitWidth > 8)
        return false;
    if ((static_cast<std::uint64_t>(count) * bitWidth + 7) / 8 > size)
        return false;
    std::uint64_t bit = 0;
    for (std::size_t i = 0; i < count; ++i) {
        unsigned v = 0;
        for (int b = 0; b < bitWidth; ++b, ++bit)
            v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
        out[i] = static_cast<std::uint8_t>(v);
    }
    return true;
}

// Appends to out. Each value is the one before plus the block's minDelta plus a packed delta:
// after 7, with minDelta -2 and deltas 0, 0, 3, come 5, 3, 4. Sums are unsigned so they wrap; for
// int32 they are cut to 32 bits at each step.
bool readDeltaBinaryPacked(const std::uint8_t *&p, const std::uint8_t *end, bool int32,
                           std::size_t maxCount, std::vector<std::int64_t> &out)
{
    std::uint64_t blockSize, miniblocks, total;
    std::int64_t first;
    if (!readUleb(p, end, blockSize) || !readUleb(p, end, miniblocks) || !readUleb(p, end, total)
        || !readZigzag(p, end, first))
        return false;
    if (blockSize == 0 || blockSize % 128 != 0 || blockSize > (1u << 20) || miniblocks == 0
        || blockSize % miniblocks != 0 || (blockSize / miniblocks) % 32 != 0)
        return false;
    // Checked before the reserve, so a damaged header cannot ask for a huge allocation.
    if (total > maxCount)
        return false;
    const std::size_t start = out.size();
    out.reserve(start + static_cast<std::size_t>(total));
    if (total == 0)
        return true;
    std::uint64_t last = static_cast<std::uint64_t>(first);
    if (int32)
        last = static_cast<std::uint32_t>(last);
    out.push_back(int32 ? static_cast<std::int32_t>(last) : static_cast<std::int64_t>(last));
    std::uint64_t left = total - 1;
    const std::uint64_t perMiniblock = blockSize / miniblocks;
    std::uint8_t widths[256];
    if (miniblocks > sizeof widths)
        return false;
    while (left > 0) {
        std::int64_t minDelta;
        if (!readZigzag(p, end, minDelta))
            return false;
        if (static_cast<std::uint64_t>(end - p) < miniblocks)
            return false;
        std::memcpy(widths, p, static_cast<std::size_t>(miniblocks));
        p += miniblocks;
        // Widths are stored for the whole block, but miniblocks after the last value have no bytes
        // read for them.
        for (std::uint64_t m = 0; m < miniblocks && left > 0; ++m) {
            const int width = widths[m];
            // Wider than the type is against the format, yet one writer packs 32-bit deltas in 33
            // bits; the sum wraps the same way.
            if (width > 64)
                return false;
            // The last miniblock used must be there at full length even when fewer values remain;
            // perMiniblock is a multiple of 32, so the division is exact.
            const std::uint64_t bytes = perMiniblock * width / 8;
            if (static_cast<std::uint64_t>(end - p) < bytes)
                return false;
            const std::uint64_t n = left < perMiniblock ? left : perMiniblock;
            std::uint64_t bit = 0;
            for (std::uint64_t i = 0; i < n; ++i, bit += width) {
                const std::uint64_t delta = extractBits(p, static_cast<std::size_t>(bytes), bit, width);
                last = last + static_cast<std::uint64_t>(minDelta) + delta;
                if (int32) {
                    last = static_cast<std::uint32_t>(last);
                    out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(last)));
                } else {
                    out.push_back(static_cast<std::int64_t>(last));
                }
            }
            p += bytes;
            left -= n;
        }
    }
    return true;
}

} // namespace parquet
