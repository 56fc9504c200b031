/*
 * Turns the compressed bytes of one page into exactly the number of bytes the page claims, or
 * fails with a reason in error. decompress is the way in: it bounds the claimed size, weighs it
 * against the input where the codec allows that, sizes out, and only then decodes. The decoders
 * write straight into out and take its size as the result they must reach, so out has to be
 * resized before they run. After a failure out may hold partial data and must not be used.
 */
#include "parquet/Compression.h"

#include "parquet/ParquetReader.h"

#include <brotli/decode.h>
#include <lz4.h>
#include <snappy.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>

namespace parquet {

namespace {

// Succeeds only when the stream ends with out filled to the last byte. It sets error itself,
// unlike the two LZ4 helpers, whose caller words the message.
bool gunzip(const std::uint8_t *data, std::size_t size, std::string &out, QString &error)
{
    // Zeroed fields make zlib use its own allocator and must be set before inflateInit2.
    z_stream z{};
    // 32: a zlib header is taken as well as a gzip one.
    if (inflateInit2(&z, 15 + 32) != Z_OK) {
        error = QStringLiteral("the gzip decoder cannot start");
        return false;
    }
    // zlib declares its input pointer non-const, but inflate does not write through it.
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    bool ok = false;
    for (;;) {
        const int rc = inflate(&z, Z_NO_FLUSH);
        // inflateReset keeps the input and output positions, so the next member continues where
        // the last one stopped. With a page of 100 bytes in members of 60 and 40, avail_out is 40
        // after the first and 0 after the second.
        if (rc == Z_STREAM_END) {
            // Several gzip members one after the other are one page.
            if (z.avail_in > 0 && inflateReset(&z) == Z_OK)
                continue;
            ok = z.avail_out == 0;
            if (!ok)
                error = QStringLiteral("a gzip page is smaller than its header says");
            break;
        }
        if (rc == Z_OK)
            continue;
        // All input is handed over at once, so Z_BUF_ERROR means no further progress is possible.
        // With out full there is more data than claimed; with room left the input was cut short.
        if (rc == Z_BUF_ERROR && z.avail_out == 0)
            error = QStringLiteral("a gzip page is larger than its header says");
        else
            error = QStringLiteral("a gzip page is damaged");
        break;
    }
    // Every way out of the loop is a break, so the inflate state is released on failure too.
    inflateEnd(&z);
    return ok;
}

// The Hadoop framing of the older LZ4 codec: blocks of a big-endian decompressed size and a
// big-endian compressed size, then the LZ4 block.
bool hadoopLz4(const std::uint8_t *data, std::size_t size, std::string &out)
{
    std::size_t in = 0, produced = 0;
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16)
            | (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
    };
    while (in < size) {
        // A block needs its full 8-byte header; fewer bytes left over mean that this is not the
        // framing or that it is cut off.
        if (size - in < 8)
            return false;
        const std::uint32_t rawSize = be32(in);
        const std::uint32_t packedSize = be32(in + 4);
        in += 8;
        // Both sizes are compared with what remains rather than added to the positions, so a huge
        // value cannot wrap around. If out holds 250 bytes and 100 are produced, a block may claim
        // at most 150.
        if (packedSize > size - in || rawSize > out.size() - produced)
            return false;
        const int got = LZ4_decompress_safe(reinterpret_cast<const char *>(data + in),
                                            out.data() + produced, static_cast<int>(packedSize),
                                            static_cast<int>(rawSize));
        if (got < 0 || static_cast<std::uint32_t>(got) != rawSize)
            return false;
        in += packedSize;
        produced += rawSize;
    }
    // Blocks that end early leave part of out unwritten, which counts as failure.
    return produced == out.size();
}

bool rawLz4(const std::uint8_t *data, std::size_t size, std::string &out)
{
    // LZ4 takes its sizes as int, and a larger value would not survive the cast.
    if (size > static_cast<std::size_t>(INT32_MAX))
        return false;
    const int got = LZ4_decompress_safe(reinterpret_cast<const char *>(data), out.data(),
                                        static_cast<int>(size), static_cast<int>(out.size()));
    return got >= 0 && static_cast<std::size_t>(got) == out.size();
}

} // namespace

bool decompress(Codec codec, const std::uint8_t *data, std::size_t size,
                std::int64_t uncompressedSize, std::string &out, QString &error)
{
    // Must come before the cast to size_t, which would turn a negative size into an enormous one.
    if (uncompressedSize < 0 || uncompressedSize > kMaxPageBytes) {
        error = QStringLiteral("a page claims %1 bytes (more than the %2 MB a page may have)")
                    .arg(uncompressedSize)
                    .arg(kMaxPageBytes >> 20);
        return false;
    }
    const std::size_t want = static_cast<std::size_t>(uncompressedSize);
    if (codec == Codec::Uncompressed) {
        if (size != want) {
            error = QStringLiteral("an uncompressed page differs from its stated size");
            return false;
        }
        out.assign(reinterpret_cast<const char *>(data), size);
        return true;
    }
    // What a stream says of its own size, or the most its codec can expand, is checked before
    // the page's claimed size is allocated: a few bytes claiming 256 MB take nothing.
    const auto tooLarge = [&](const char *name) {
        error = QStringLiteral("a %1 page claims more bytes than it can hold").arg(QLatin1StringView(name));
        return false;
    };
    switch (codec) {
    case Codec::Snappy: {
        std::size_t length = 0;
        // RawUncompress is given no output size and writes as many bytes as the stream states, so
        // this equality is what keeps it inside out.
        if (!snappy::GetUncompressedLength(reinterpret_cast<const char *>(data), size, &length)
            || length != want) {
            error = QStringLiteral("a snappy page differs from its stated size");
            return false;
        }
        break;
    }
    case Codec::Zstd: {
        const unsigned long long stated = ZSTD_getFrameContentSize(data, size);
        if (stated == ZSTD_CONTENTSIZE_ERROR) {
            error = QStringLiteral("a zstd page is damaged");
            return false;
        }
        // A smaller stated size passes, since it covers the first frame only and ZSTD_decompress
        // also decodes frames that follow. The total is compared after decoding.
        if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated > want)
            return tooLarge("zstd");
        break;
    }
    case Codec::Lz4:
    case Codec::Lz4Raw:
        if (want > size * 255 + 64) // an LZ4 block expands at most about 255 times
            return tooLarge("lz4");
        break;
    case Codec::Gzip:
        if (want > size * 1032 + 64) // deflate expands at most 1032 times
            return tooLarge("gzip");
        break;
    // Brotli is bounded by the page limit alone; an unknown codec is turned down in the second
    // switch.
    default:
        break;
    }
    out.resize(want);
    switch (codec) {
    case Codec::Snappy: {
        if (!snappy::RawUncompress(reinterpret_cast<const char *>(data), size, out.data())) {
            error = QStringLiteral("a snappy page is damaged");
            return false;
        }
        return true;
    }
    case Codec::Gzip:
        return gunzip(data, size, out, error);
    case Codec::Zstd: {
        const std::size_t got = ZSTD_decompress(out.data(), out.size(), data, size);
        if (ZSTD_isError(got)) {
            error = QStringLiteral("a zstd page is damaged (%1)")
                        .arg(QLatin1StringView(ZSTD_getErrorName(got)));
            return false;
        }
        if (got != want) {
            error = QStringLiteral("a zstd page differs from its stated size");
            return false;
        }
        return true;
    }
    case Codec::Lz4Raw:
        if (!rawLz4(data, size, out)) {
            error = QStringLiteral("an lz4 page is damaged");
            return false;
        }
        return true;
    case Codec::Lz4:
        // This codec value is tried with the framing first and then as a bare block. The second
        // try starts again at the beginning of out and must fill it all, so nothing a failed first
        // try wrote remains.
        if (!hadoopLz4(data, size, out) && !rawLz4(data, size, out)) {
            error = QStringLiteral("an lz4 page is damaged");
            return false;
        }
        return true;
    case Codec::Brotli: {
        // Holds the room in out on the way in and the bytes written on the way back, hence the
        // comparison with want.
        std::size_t length = out.size();
        const BrotliDecoderResult rc = BrotliDecoderDecompress(
            size, data, &length, reinterpret_cast<std::uint8_t *>(out.data()));
        if (rc != BROTLI_DECODER_RESULT_SUCCESS || length != want) {
            error = QStringLiteral("a brotli page is damaged or differs from its stated size");
            return false;
        }
        return true;
    }
    default:
        error = QStringLiteral("the file uses a compression this program cannot read (codec %1)")
                    .arg(static_cast<int>(codec));
        return false;
    }
}

} // namespace parquet
