// Geocoding answers of any shape. An output whose block is missing keeps what it had; every other
// output is a bare text, without line breaks or blanks at either end.
#include "sources/graph/Geocoder.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString kUnset = QStringLiteral("unset");

bool bare(const QString &value)
{
    if (value == kUnset)
        return true;
    if (value.contains(u'\r') || value.contains(u'\n'))
        return false;
    return value.isEmpty() || (value.front().unicode() > 32 && value.back().unicode() > 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString a = kUnset, b = kUnset, c = kUnset, d = kUnset, e = kUnset, f = kUnset;
    ExtractLatLong(text, a, b, c, d, e, f);
    for (const QString *value : { &a, &b, &c, &d, &e, &f }) {
        if (!bare(*value))
            std::abort();
    }
    const auto kept = [&text](const char *mark, const QString &x, const QString &y) {
        return text.contains(QLatin1String(mark), Qt::CaseSensitive)
            || (x == kUnset && y == kUnset);
    };
    if (!kept("\"northeast\" :", a, b) || !kept("\"southwest\" :", c, d)
        || !kept("\"location\" :", e, f))
        std::abort();
    return 0;
}
