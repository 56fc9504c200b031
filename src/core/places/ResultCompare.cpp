#include "ResultCompare.h"

#include "ResultColumns.h"

#include <limits>

namespace {
char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

int order(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}
} // namespace

int compareIgnoringAsciiCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t ca = foldAscii(pa[i]);
        const char16_t cb = foldAscii(pb[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return order(a.size(), b.size());
}

qint64 sortNumber(QStringView value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) {
        negative = value[i] == u'-';
        ++i;
    }
    if (i == value.size())
        return 0;
    // Accumulate as a negative number so that the most negative value fits too.
    qint64 result = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c < u'0' || c > u'9')
            return 0;
        const int digit = c - u'0';
        if (result < (lowest + digit) / 10)
            return 0;
        result = result * 10 - digit;
    }
    if (!negative) {
        if (result == lowest)
            return 0;
        return -result;
    }
    return result;
}

bool sortsAsNumber(int column)
{
    return column == ColReviews || column == ColCheckins;
}

int lvwResultsCompare(QStringView Item1, QStringView Item2, int SortedColumn1, bool Descending1)
{
    const int result = sortsAsNumber(SortedColumn1) ? order(sortNumber(Item1), sortNumber(Item2))
                                                    : compareIgnoringAsciiCase(Item1, Item2);
    return Descending1 ? -result : result;
}

SortKey sortKey(QStringView value, int column)
{
    if (sortsAsNumber(column)) {
        // Flipping the sign bit turns the signed order into the unsigned one.
        return { quint64(sortNumber(value)) ^ (quint64(1) << 63), 0 };
    }
    // One byte per code unit, most significant first: 0 past the end (a prefix sorts first),
    // the folded unit plus one for units below U+00FE, and 0xFF for any other unit, which ends
    // the key; the rest is filled with 0xFF so that two keys cut there compare equal.
    unsigned char bytes[16];
    size_t i = 0;
    bool cut = false;
    for (; i < sizeof bytes; ++i) {
        if (cut) {
            bytes[i] = 0xFF;
        } else if (i >= size_t(value.size())) {
            bytes[i] = 0;
        } else {
            const char16_t c = foldAscii(value.utf16()[i]);
            cut = c >= 0xFE;
            bytes[i] = cut ? 0xFF : (unsigned char)(c + 1);
        }
    }
    SortKey key;
    for (size_t k = 0; k < 8; ++k) {
        key.high = (key.high << 8) | bytes[k];
        key.low = (key.low << 8) | bytes[k + 8];
    }
    return key;
}
