// Geocoding answers of any shape.
#include "sources/graph/Geocoder.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString a, b, c, d, e, f;
    ExtractLatLong(text, a, b, c, d, e, f);
    return 0;
}
