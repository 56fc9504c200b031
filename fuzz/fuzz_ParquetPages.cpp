// The pages of one column chunk of any shape under a footer that is sound: byte 0 picks the
// column's schema (flat of each physical type, a list of strings, a list of structs), byte 1 the
// codec, byte 2 the rows; the rest is the chunk, page headers and all. Reaches the page headers,
// levels, encodings, codecs and record assembly far more often than a whole file can.
#include "../tests/core/parquet/ParquetBuilder.h"
#include "parquet/ParquetReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace parquet;
namespace pb = parquetbuild;

namespace {

std::vector<pb::Column> schemaOf(int kind)
{
    const pb::Column root{"schema", 0, -1, 1};
    switch (kind) {
    case 0:
        return {root, {"v", 1, 1}};
    case 1:
        return {root, {"v", 2, 0}};
    case 2:
        return {root, {"s", 6, 1, 0, 0}};
    case 3:
        return {root, {"f", 4, 1}};
    case 4:
        return {root, {"d", 5, 0}};
    case 5:
        return {root, {"b", 0, 1}};
    case 6:
        return {root, {"x", 7, 1, 0, -1, 4}};
    case 7:
        return {root, {"a", 0, 1, 1, 3}, {"list", 0, 2, 1}, {"element", 6, 1, 0, 0}};
    default:
        return {root, {"ls", 0, 1, 1, 3}, {"list", 0, 2, 1}, {"element", 0, 1, 1}, {"k", 1, 1}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    pb::Chunk chunk;
    chunk.codec = data[1] % 8;
    chunk.raw.assign(reinterpret_cast<const char *>(data + 3), size - 3);
    chunk.numValues = static_cast<std::int64_t>(size) * 8;
    const std::int64_t numRows = data[2];
    const QByteArray file = pb::file(schemaOf(data[0] % 9), {chunk}, numRows);
    FileMetaData meta;
    std::int64_t need = 0;
    QString error;
    if (parseFooter(file, file.size(), meta, need, error) != FooterResult::Parsed)
        std::abort(); // the footer is ours and sound
    ReadPlan plan;
    if (!planRead(meta, file.size(), 0, {0}, {}, {}, plan, error))
        std::abort();
    DecodedRows rows;
    if (!decodeRows(meta, plan, ByteMap{{0, file}}, rows, error))
        return 0;
    if (rows.size() != numRows)
        std::abort();
    for (std::int64_t i = 0; i < rows.size(); ++i) {
        Value record;
        if (!rows.assemble(i, record, error))
            break;
        rows.number(0, i);
    }
    // The same rows again, a few of them.
    if (numRows > 2) {
        ReadPlan some;
        if (!planRead(meta, file.size(), 0, {0}, {{1, 2}}, {}, some, error))
            std::abort();
        DecodedRows one;
        if (decodeRows(meta, some, ByteMap{{0, file}}, one, error) && one.size() != 1)
            std::abort();
    }
    return 0;
}
