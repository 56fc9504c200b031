#include "ResultCompare.h"

#include "ResultColumns.h"

#include <limits>
#include <span>
#include <type_traits>

namespace {
char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

int order(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Calls f with the code units of the text: one byte each for Latin-1 (as the rows keep most
// values), UTF-16 otherwise.
template <typename F> auto withUnits(QAnyStringView text, F &&f)
{
    return text.visit([&f](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QLatin1StringView>) {
            return f(std::span<const uchar>(
                reinterpret_cast<const uchar *>(view.data()), size_t(view.size())));
        } else if constexpr (std::is_same_v<View, QStringView>) {
            return f(std::span<const char16_t>(view.utf16(), size_t(view.size())));
        } else {
            const QString wide = view.toString();
            return f(std::span<const char16_t>(
                reinterpret_cast<const char16_t *>(wide.constData()), size_t(wide.size())));
        }
    });
}

template <typename A, typename B> int compareUnits(std::span<const A> a, std::span<const B> b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const char16_t ca = foldAscii(char16_t(a[i]));
        const char16_t cb = foldAscii(char16_t(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return order(qint64(a.size()), qint64(b.size()));
}

template <typename Unit> qint64 numberOf(std::span<const Unit> value)
{
    size_t i = 0;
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
        const char16_t c = char16_t(value[i]);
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

// One byte per code unit, most significant first: 0 past the end (a prefix sorts first), the
// folded unit plus one for units below U+00FE, and 0xFF for any other unit, which ends the key;
// the rest is filled with 0xFF so that two keys cut there compare equal.
template <typename Unit> SortKey textKey(std::span<const Unit> value)
{
    unsigned char bytes[16];
    bool cut = false;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (cut) {
            bytes[i] = 0xFF;
        } else if (i >= value.size()) {
            bytes[i] = 0;
        } else {
            const char16_t c = foldAscii(char16_t(value[i]));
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
} // namespace

int compareIgnoringAsciiCase(QAnyStringView a, QAnyStringView b)
{
    return withUnits(a, [&b](auto unitsA) {
        return withUnits(b, [&unitsA](auto unitsB) { return compareUnits(unitsA, unitsB); });
    });
}

qint64 sortNumber(QAnyStringView value)
{
    return withUnits(value, [](auto units) { return numberOf(units); });
}

bool sortsAsNumber(int column)
{
    return column == ColReviews || column == ColCheckins;
}

int lvwResultsCompare(
    QAnyStringView Item1, QAnyStringView Item2, int SortedColumn1, bool Descending1)
{
    const int result = sortsAsNumber(SortedColumn1) ? order(sortNumber(Item1), sortNumber(Item2))
                                                    : compareIgnoringAsciiCase(Item1, Item2);
    return Descending1 ? -result : result;
}

SortKey sortKey(QAnyStringView value, int column)
{
    if (sortsAsNumber(column)) {
        // Flipping the sign bit turns the signed order into the unsigned one.
        return { quint64(sortNumber(value)) ^ (quint64(1) << 63), 0 };
    }
    return withUnits(value, [](auto units) { return textKey(units); });
}
