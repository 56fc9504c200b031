#include "ResultCompare.h"

#include "ResultColumns.h"

#include <QCollator>
#include <QLocale>
#include <QMutex>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace {
char16_t foldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

int order(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Where a code unit goes in the text order: first by its primary weight, then, between texts
// whose primary weights are all the same, by its secondary weight. An ASCII unit weighs twice
// its folded code, an accented letter that the locale puts beside a capital L weighs as L does
// (and one placed between L and the next letter one more), every other unit 0x100 plus its code.
struct Weight
{
    quint32 primary = 0;
    quint16 secondary = 0;
};

constexpr char16_t kLatinEnd = 0x250; // U+00C0 to U+024F: Latin-1 Supplement, Extended-A and B
constexpr char16_t kAdditionalFirst = 0x1E00; // U+1E00 to U+1EFF: Latin Extended Additional
constexpr char16_t kAdditionalEnd = 0x1F00;

class TextOrder
{
public:
    explicit TextOrder(const QLocale &locale);

    Weight weight(char16_t unit) const
    {
        if (unit < 0x80)
            return { quint32(2 * foldAscii(unit)), 0 };
        if (unit < kLatinEnd)
            return m_latin[unit];
        if (unit >= kAdditionalFirst && unit < kAdditionalEnd)
            return m_additional[unit - kAdditionalFirst];
        return { quint32(0x100) + unit, 0 };
    }
    quint32 primary(char16_t unit) const
    {
        return unit < 0x80 ? quint32(2 * foldAscii(unit)) : weight(unit).primary;
    }

private:
    Weight &slot(char16_t unit)
    {
        return unit < kLatinEnd ? m_latin[unit] : m_additional[unit - kAdditionalFirst];
    }

    std::array<Weight, kLatinEnd> m_latin {};
    std::array<Weight, kAdditionalEnd - kAdditionalFirst> m_additional {};
};

TextOrder::TextOrder(const QLocale &locale)
{
    for (char16_t u = 0; u < kLatinEnd; ++u)
        m_latin[u] = { quint32(0x100) + u, 0 };
    for (char16_t u = kAdditionalFirst; u < kAdditionalEnd; ++u)
        m_additional[u - kAdditionalFirst] = { quint32(0x100) + u, 0 };

    QCollator collator(locale);
    const auto text = [](char16_t unit) { return QString(QChar(unit)); };
    // Whether x goes after or before y on the first level of the locale's order (accents and
    // letter case left aside): a letter behind each tells it, since it counts only where x
    // and y weigh the same there.
    const auto after = [&](const QString &x, const QString &y) {
        return collator.compare(x + u'A', y + u'Z') > 0;
    };
    const auto before = [&](const QString &x, const QString &y) {
        return collator.compare(x + u'Z', y + u'A') < 0;
    };
    const auto byLocale = [&](char16_t x, char16_t y) {
        const int c = collator.compare(text(x), text(y));
        return c != 0 ? c < 0 : x < y;
    };

    // The letters to place, by their place among the capitals: 2L beside L, 2L+1 after it;
    // elsewhere: after "Z" or before "A".
    std::map<quint32, std::vector<char16_t>> beside;
    std::vector<char16_t> elsewhere;
    const auto place = [&](char16_t u) {
        if (!QChar(u).isLetter())
            return;
        const QString letter = text(u);
        int first = 0; // the first capital that the letter does not go after
        int last = 26;
        while (first < last) {
            const int mid = (first + last) / 2;
            if (after(letter, text(char16_t(u'A' + mid))))
                first = mid + 1;
            else
                last = mid;
        }
        if (first < 26 && !before(letter, text(char16_t(u'A' + first))))
            beside[2 * quint32(u'A' + first)].push_back(u);
        else if (first > 0 && first < 26)
            beside[2 * quint32(u'A' + first - 1) + 1].push_back(u);
        else
            elsewhere.push_back(u);
    };
    for (char16_t u = 0x80; u < kLatinEnd; ++u)
        place(u);
    for (char16_t u = kAdditionalFirst; u < kAdditionalEnd; ++u)
        place(u);

    for (auto &[primary, letters] : beside) {
        std::sort(letters.begin(), letters.end(), byLocale);
        // Beside an ASCII letter the secondary weight tells them from it.
        const bool alone = letters.size() == 1 && primary % 2 == 1;
        for (size_t k = 0; k < letters.size(); ++k)
            slot(letters[k]) = { primary, quint16(alone ? 0 : k + 1) };
    }

    // The letters outside the capitals keep the codes they have among themselves, given out
    // again in the locale's order; letters that weigh the same on the first level share one.
    std::vector<char16_t> codes = elsewhere;
    std::sort(elsewhere.begin(), elsewhere.end(), byLocale);
    for (size_t k = 0; k < elsewhere.size();) {
        size_t end = k + 1;
        while (end < elsewhere.size() && !after(text(elsewhere[end]), text(elsewhere[k]))
            && !before(text(elsewhere[end]), text(elsewhere[k])))
            ++end;
        for (size_t i = k; i < end; ++i)
            slot(elsewhere[i])
                = { quint32(0x100) + codes[k], quint16(end - k == 1 ? 0 : i - k + 1) };
        k = end;
    }
}

std::atomic<const TextOrder *> g_textOrder { nullptr };

const TextOrder &textOrderOf(const QLocale &locale)
{
    // One order per locale for the program's life: comparisons in flight keep theirs.
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<TextOrder>> orders;
    const QMutexLocker lock(&mutex);
    std::unique_ptr<TextOrder> &order = orders[locale.name()];
    if (!order)
        order = std::make_unique<TextOrder>(locale);
    return *order;
}

const TextOrder &textOrder()
{
    const TextOrder *order = g_textOrder.load(std::memory_order_acquire);
    if (!order) {
        order = &textOrderOf(QLocale());
        const TextOrder *expected = nullptr;
        if (!g_textOrder.compare_exchange_strong(expected, order))
            order = expected;
    }
    return *order;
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

// The plain order: code units after folding a to z.
template <typename A, typename B> int compareFolded(std::span<const A> a, std::span<const B> b)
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

// The length of the common start of two texts of one kind of unit, eight bytes at a time.
template <typename Unit> size_t commonStart(std::span<const Unit> a, std::span<const Unit> b)
{
    const size_t common = std::min(a.size(), b.size());
    constexpr size_t step = 8 / sizeof(Unit);
    size_t i = 0;
    for (; i + step <= common; i += step) {
        quint64 wa;
        quint64 wb;
        std::memcpy(&wa, a.data() + i, 8);
        std::memcpy(&wb, b.data() + i, 8);
        if (wa != wb)
            break;
    }
    while (i < common && a[i] == b[i])
        ++i;
    return i;
}

template <typename A, typename B> int compareUnits(std::span<const A> a, std::span<const B> b)
{
    const TextOrder &weights = textOrder();
    const size_t common = std::min(a.size(), b.size());
    size_t start = 0;
    if constexpr (std::is_same_v<A, B>) {
        // Sorting compares equal values often: they end here.
        start = commonStart(a, b);
        if (start == common && a.size() == b.size())
            return 0;
    }
    for (size_t i = start; i < common; ++i) {
        if (char16_t(a[i]) == char16_t(b[i]))
            continue;
        const quint32 pa = weights.primary(char16_t(a[i]));
        const quint32 pb = weights.primary(char16_t(b[i]));
        if (pa != pb)
            return pa < pb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    bool weighed = false;
    for (size_t i = start; i < common; ++i) {
        if (char16_t(a[i]) == char16_t(b[i]))
            continue;
        const quint16 sa = weights.weight(char16_t(a[i])).secondary;
        const quint16 sb = weights.weight(char16_t(b[i])).secondary;
        if (sa != sb)
            return sa < sb ? -1 : 1;
        weighed = weighed || sa != 0;
    }
    // The same weights throughout: ASCII letter case alone, or letters the locale does not
    // tell apart.
    return weighed ? compareFolded(a, b) : 0;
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
// unit's primary weight plus one for weights up to 0xFC, and 0xFF for any other unit, which
// ends the key; the rest is filled with 0xFF so that two keys cut there compare equal. A text
// shorter than the key whose secondary weights count sets the last byte to 1: it sorts after
// the text of the same primary weights without them, and is never taken for whole.
template <typename Unit> SortKey textKey(std::span<const Unit> value)
{
    const TextOrder &weights = textOrder();
    unsigned char bytes[16];
    bool cut = false;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (cut) {
            bytes[i] = 0xFF;
        } else if (i >= value.size()) {
            bytes[i] = 0;
        } else {
            const char16_t unit = char16_t(value[i]);
            const quint32 primary
                = unit < 0x80 ? quint32(2 * foldAscii(unit)) : weights.primary(unit);
            cut = primary > 0xFC;
            bytes[i] = cut ? 0xFF : (unsigned char)(primary + 1);
        }
    }
    if (!cut && value.size() < sizeof bytes) {
        for (const Unit unit : value) {
            if (unit >= 0x80 && weights.weight(char16_t(unit)).secondary != 0) {
                bytes[sizeof bytes - 1] = 1;
                break;
            }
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

void useTextOrderOf(const QLocale &locale)
{
    g_textOrder.store(&textOrderOf(locale), std::memory_order_release);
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
