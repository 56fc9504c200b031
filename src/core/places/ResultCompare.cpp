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
