// DecodeUnicode on any UTF-16 text: it must never fail, never leave a double quote, and leave a
// text without backslashes as it was, apart from its double quotes.
#include "text/UUtilities.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t units = size / 2;
    QString text(qsizetype(units), Qt::Uninitialized);
    std::memcpy(text.data(), data, units * 2);
    if (size % 2) {
        // An odd length selects a mostly-ASCII text, where escapes are common.
        for (QChar &c : text)
            c = QChar(char16_t(c.unicode() % 128));
    }
    const QString decoded = DecodeUnicode(text);
    if (decoded.contains(u'"'))
        std::abort();
    if (!text.contains(u'\\')) {
        QString expected = text;
        expected.remove(u'"');
        if (decoded != expected)
            std::abort();
    }
    // Decoding only ever shortens: an escape yields at most two code units (backslash and quote,
    // whose quote is removed), never more than it took.
    if (decoded.size() > text.size())
        std::abort();
    return 0;
}
