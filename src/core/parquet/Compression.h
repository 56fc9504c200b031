#pragma once

#include "parquet/ParquetMetadata.h"

#include <QString>

#include <cstdint>
#include <string>

namespace parquet {

// Decompresses one page's data, which the page header says is `uncompressedSize` bytes once
// decompressed (checked against the limit before anything is allocated, and again after: a
// stream that yields more or fewer bytes is an error).
bool decompress(Codec codec, const std::uint8_t *data, std::size_t size,
                std::int64_t uncompressedSize, std::string &out, QString &error);

} // namespace parquet
