#include "HiddenEmails.h"

#include "EmailScanner.h"
#include "WrittenOutEmails.h"
#include "text/AsciiScan.h"
#include "text/WorkingText.h"

#include <QHash>
#include <QSet>
#include <QUrl>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace {

// No address is longer than this (254 characters, 255 bytes in protected form); a longer stretch
// is never read in full, so that a page of nothing but marks still costs one pass.
constexpr qsizetype kMaxEncoded = 1024;

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isLocalChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u'-' || u == u'.';
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\n') || c == QChar(0xA0);
}

bool startsWithIgnoringCase(QStringView text, qsizetype at, QStringView mark)
{
    return at + mark.size() <= text.size()
        && AsciiScan::equalsIgnoringCase(text.mid(at, mark.size()), mark);
}

// A number of up to maxDigits digits of the given base at text[at]; the count of digits read.
qsizetype readNumber(QStringView text, qsizetype at, int base, qsizetype maxDigits, char32_t *value)
{
    qsizetype n = 0;
    char32_t v = 0;
    while (at + n < text.size() && n < maxDigits) {
        const int d = hexValue(text[at + n]);
        if (d < 0 || d >= base)
            break;
        v = v * char32_t(base) + char32_t(d);
        ++n;
    }
    *value = v;
    return n;
}

// What a reference or an escape stands for: one character, or the two halves of one beyond
// the first 65 536. No text is made for it: a page can hold millions of references.
struct DecodedChar
{
    std::array<char16_t, 2> units {};
    int size = 0;
    QStringView view() const { return QStringView(units.data(), size); }
};

bool setCodePoint(DecodedChar &out, char32_t c)
{
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    if (c < 0x10000) {
        out.units[0] = char16_t(c);
        out.size = 1;
    } else {
        out.units[0] = QChar::highSurrogate(c);
        out.units[1] = QChar::lowSurrogate(c);
        out.size = 2;
    }
    return true;
}

// A character reference at text[at] (an "&"): its length, with what it stands for in out; 0
// when it is none.
qsizetype decodeReference(QStringView text, qsizetype at, DecodedChar &out)
{
    const QChar second = at + 1 < text.size() ? text[at + 1] : QChar();
    const bool numeric = second == QLatin1Char('#');
    const bool hex = numeric && at + 2 < text.size()
        && (text[at + 2] == QLatin1Char('x') || text[at + 2] == QLatin1Char('X'));
    if (hex) {
        char32_t c = 0;
        const qsizetype digits = readNumber(text, at + 3, 16, 6, &c);
        if (digits == 0 || !setCodePoint(out, c))
            return 0;
        const qsizetype end = at + 3 + digits;
        return end - at + (end < text.size() && text[end] == QLatin1Char(';') ? 1 : 0);
    }
    if (numeric) {
        char32_t c = 0;
        const qsizetype digits = readNumber(text, at + 2, 10, 7, &c);
        if (digits == 0 || !setCodePoint(out, c))
            return 0;
        const qsizetype end = at + 2 + digits;
        return end - at + (end < text.size() && text[end] == QLatin1Char(';') ? 1 : 0);
    }
    if (!second.isLetter())
        return 0;
    static constexpr struct
    {
        QStringView name;
        char16_t c;
    } named[] = {
        { u"&commat;", u'@' },
        { u"&period;", u'.' },
        { u"&amp;", u'&' },
        { u"&lt;", u'<' },
        { u"&gt;", u'>' },
        { u"&quot;", u'"' },
        { u"&nbsp;", u' ' },
    };
    for (const auto &entry : named) {
        // Named references are case-sensitive in HTML. Only the names that begin with the
        // letter are compared.
        if (entry.name[1] == second && text.mid(at, entry.name.size()) == entry.name) {
            out.units[0] = entry.c;
            out.size = 1;
            return entry.name.size();
        }
    }
    return 0;
}

// A script escape at text[at] (a backslash): \uXXXX or \xXX.
qsizetype decodeEscape(QStringView text, qsizetype at, DecodedChar &out)
{
    if (at + 1 >= text.size())
        return 0;
    const QChar kind = text[at + 1];
    const qsizetype digits = kind == QLatin1Char('u') ? 4 : kind == QLatin1Char('x') ? 2 : 0;
    if (digits == 0)
        return 0;
    char32_t c = 0;
    if (readNumber(text, at + 2, 16, digits, &c) != digits || !setCodePoint(out, c))
        return 0;
    return 2 + digits;
}

// The stretch of an attribute value or text at text[at]: up to a quote, a blank, "<" or ">",
// at most kMaxEncoded characters.
qsizetype valueEnd(QStringView text, qsizetype at)
{
    const qsizetype limit = std::min(text.size(), at + kMaxEncoded);
    qsizetype end = at;
    while (end < limit) {
        const QChar c = text[end];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || isBlank(c))
            break;
        ++end;
    }
    return end;
}

// The list being filled and what it holds, in lower case: a page with thousands of addresses is
// still read in time in proportion to its length.
class Found
{
public:
    explicit Found(QStringList &list)
        : m_list(list)
    {
        m_held.reserve(list.size());
        for (const QString &entry : std::as_const(list))
            m_held.insert(AsciiScan::toLower(entry));
    }
    void add(const QString &address)
    {
        QString key = AsciiScan::toLower(address);
        if (m_held.contains(key))
            return;
        m_held.insert(std::move(key));
        m_list.append(address);
    }

private:
    QStringList &m_list;
    QSet<QString> m_held;
};

void addIfAddress(Found &list, const QString &candidate)
{
    const QString address = candidate.trimmed();
    if (isWholeAddress(address) && !isJunkAddress(address))
        list.add(address);
}

// The next occurrence of mark at or after from, letter case ignored. One character of the mark
// that is no letter is searched for exactly, many places at a time; the rest of the mark is
// then compared around it.
// How common a character is on pages, for the choice of the one a mark is searched by: the
// rarer, the fewer places to compare the rest of the mark at.
int commonness(QChar c)
{
    switch (c.unicode()) {
    case u'_':
    case u'#':
        return 0;
    case u'-':
        return 2;
    case u'/':
    case u':':
        return 3;
    case u'=':
        return 4;
    case u'(':
    case u'"':
    case u'\'':
    case u' ':
        return 5;
    default:
        return c.isDigit() ? 1 : 4;
    }
}

qsizetype findMark(QStringView text, QStringView mark, qsizetype from)
{
    // The mark's rarest character that is no letter (a letter would need both cases) is
    // searched for exactly.
    qsizetype anchor = mark.size() - 1;
    while (anchor > 0 && mark[anchor].isLetter())
        --anchor;
    for (qsizetype i = anchor - 1; i >= 0; --i) {
        if (!mark[i].isLetter() && commonness(mark[i]) < commonness(mark[anchor]))
            anchor = i;
    }
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    const qsizetype length = mark.size();
    const char16_t wanted = mark[anchor].unicode();
    qsizetype start = std::max<qsizetype>(from, 0);
#if defined(__SSE2__) && defined(__GNUC__)
    // Marks can stand a few characters apart (a script full of "="), and the anchor alone can
    // be common: a second character of the mark, as far from it as it goes, is compared along
    // with it (an ASCII letter in either case), eight places at a time.
    const qsizetype other = anchor == 0 ? length - 1 : 0;
    const char16_t second = mark[other].unicode();
    const bool letter = (second >= u'a' && second <= u'z') || (second >= u'A' && second <= u'Z');
    const __m128i anchors = _mm_set1_epi16(short(wanted));
    const __m128i seconds = _mm_set1_epi16(short(letter ? second | 0x20 : second));
    const __m128i fold = _mm_set1_epi16(short(letter ? 0x20 : 0));
    for (; start + 7 + length <= size; start += 8) {
        const __m128i atAnchor
            = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + start + anchor));
        const __m128i atOther = _mm_or_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + start + other)), fold);
        unsigned hits = unsigned(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi16(atAnchor, anchors), _mm_cmpeq_epi16(atOther, seconds))));
        while (hits != 0) {
            const int bit = __builtin_ctz(hits);
            const qsizetype at = start + bit / 2;
            if (AsciiScan::equalsIgnoringCase(text.mid(at, length), mark))
                return at;
            hits &= ~(3u << bit);
        }
    }
#endif
    for (; start + length <= size; ++start) {
        if (data[start + anchor] == wanted
            && AsciiScan::equalsIgnoringCase(text.mid(start, length), mark))
            return start;
    }
    return -1;
}

// Every occurrence of mark (letter case ignored), and the value behind it, which never reaches
// into the next occurrence: a page of nothing but marks is still read once.
template <typename OnValue> void forEachMarked(QStringView text, QStringView mark, OnValue onValue)
{
    qsizetype at = findMark(text, mark, 0);
    while (at >= 0) {
        const qsizetype start = at + mark.size();
        const qsizetype next = findMark(text, mark, start);
        const qsizetype end = valueEnd(text.first(next < 0 ? text.size() : next), start);
        onValue(text.mid(start, end - start));
        at = next;
    }
}

// The same for an attribute ("href=") whose value is quoted either way: the value inside the
// quotes, read no further than the attribute's next occurrence.
template <typename OnValue> void forEachQuoted(QStringView text, QStringView name, OnValue onValue)
{
    qsizetype at = findMark(text, name, 0);
    while (at >= 0) {
        const qsizetype quote = at + name.size();
        const qsizetype next = findMark(text, name, quote);
        if (quote < text.size()
            && (text[quote] == QLatin1Char('"') || text[quote] == QLatin1Char('\''))) {
            const qsizetype end = valueEnd(text.first(next < 0 ? text.size() : next), quote + 1);
            onValue(text.mid(quote + 1, end - quote - 1));
        }
        at = next;
    }
}

} // namespace

namespace {

bool isAddressCharOrAt(QChar c)
{
    return c == QLatin1Char('@') || isLocalChar(c);
}

// The next "&" or backslash at or after i; size when there is none. Both are looked for
// together, eight characters at a time where the processor compares them at once: references
// can stand a few characters apart, or megabytes.
qsizetype nextReferenceOrEscape(const char16_t *data, qsizetype i, qsizetype size)
{
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i ampersand = _mm_set1_epi16(short(u'&'));
    const __m128i backslash = _mm_set1_epi16(short(u'\\'));
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi16(block, ampersand), _mm_cmpeq_epi16(block, backslash))));
        if (hits != 0)
            return i + __builtin_ctz(hits) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == u'&' || data[i] == u'\\')
            return i;
    }
    return size;
}

// The decoded view into out; false when the page holds nothing to decode (out then stays
// empty). *rescan tells whether the view can hold matches that the page does not: a reference
// whose "&" and ";" stood around it separates addresses just as its character does unless that
// character belongs to an address, while a script escape's letters and digits run into them.
bool decodeInto(QStringView page, QString &out, bool *rescan)
{
    *rescan = false;
    const char16_t *source = page.utf16();
    const qsizetype size = page.size();
    qsizetype copied = 0;
    // The view is written in place: a reference or escape is never shorter than what it
    // stands for, so the view never outgrows the page.
    char16_t *written = nullptr;
    char16_t *start = nullptr;
    for (qsizetype i = nextReferenceOrEscape(source, 0, size); i < size;
         i = nextReferenceOrEscape(source, i + 1, size)) {
        const bool reference = source[i] == u'&';
        DecodedChar decoded;
        const qsizetype length
            = reference ? decodeReference(page, i, decoded) : decodeEscape(page, i, decoded);
        if (length == 0)
            continue;
        if (!written) {
            out = uninitializedText(size);
            start = written = reinterpret_cast<char16_t *>(out.data());
        }
        *rescan = *rescan || !reference || source[i + length - 1] != u';'
            || std::any_of(decoded.units.cbegin(), decoded.units.cbegin() + decoded.size,
                [](char16_t c) { return isAddressCharOrAt(QChar(c)); });
        written = std::copy(source + copied, source + i, written);
        for (int k = 0; k < decoded.size; ++k)
            *written++ = decoded.units[std::size_t(k)];
        i += length - 1;
        copied = i + 1;
    }
    if (!written)
        return false;
    written = std::copy(source + copied, source + size, written);
    out.resize(written - start);
    return true;
}

// The characters with which each hidden form begins or is marked. A page without any of them
// (most of the long runs that make scanners slow) is passed over in one pass.
enum Feature : unsigned {
    Reference = 1, // "&"
    Escape = 2, // "\\"
    Colon = 4, // "mailto:"
    Hash = 8, // "/cdn-cgi/l/email-protection#"
    Quote = 16, // "data-cfemail=" and its quote
    Bracket = 32, // "[at]", "(at)", "{at}", "<at>"
    AllFeatures = 63
};

unsigned featureOf(char16_t c)
{
    switch (c) {
    case u'&':
        return Reference;
    case u'\\':
        return Escape;
    case u':':
        return Colon;
    case u'#':
        return Hash;
    case u'"':
    case u'\'':
        return Quote;
    case u'[':
    case u'(':
    case u'{':
    case u'<':
        return Bracket;
    default:
        return 0;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The start of the first block of 32 characters from i on that may hold one of the characters
// (or a few others: "$", "%", ")", ";"), tested against the ranges that hold them; n - n % 32
// when none does. Taken only where the processor has AVX2.
__attribute__((target("avx2"))) qsizetype skipPlainAvx2(
    const char16_t *data, qsizetype i, qsizetype n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i quoteLow = _mm256_set1_epi16(short(u'"'));
    const __m256i quoteSpan = _mm256_set1_epi16(6); // " # $ % & ' (
    const __m256i colonLow = _mm256_set1_epi16(short(u':'));
    const __m256i colonSpan = _mm256_set1_epi16(2); // : ; <
    const __m256i bracketLow = _mm256_set1_epi16(short(u'['));
    const __m256i bracketSpan = _mm256_set1_epi16(1); // "[" and the backslash
    const __m256i brace = _mm256_set1_epi16(short(u'{'));
#define QUORVEX_IN_RANGE(block, low, span)                                                         \
    _mm256_cmpeq_epi16(_mm256_subs_epu16(_mm256_sub_epi16(block, low), span), zero)
#define QUORVEX_HITS(block)                                                                        \
    _mm256_or_si256(_mm256_or_si256(QUORVEX_IN_RANGE(block, quoteLow, quoteSpan),                  \
                        QUORVEX_IN_RANGE(block, colonLow, colonSpan)),                             \
        _mm256_or_si256(                                                                           \
            QUORVEX_IN_RANGE(block, bracketLow, bracketSpan), _mm256_cmpeq_epi16(block, brace)))
    for (; i + 32 <= n; i += 32) {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + 16));
        if (_mm256_movemask_epi8(_mm256_or_si256(QUORVEX_HITS(first), QUORVEX_HITS(second))) != 0)
            return i;
    }
#undef QUORVEX_HITS
#undef QUORVEX_IN_RANGE
    return i;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// The features of the rest of a text that found does not hold yet: only their characters are
// looked for, sixteen at a time, so that a page dense with marks of one kind is not read
// character by character.
__attribute__((target("avx2"))) unsigned missingFeaturesOf(QStringView rest, unsigned found)
{
    static constexpr struct
    {
        Feature feature;
        char16_t c;
    } kMarks[] = { { Reference, u'&' }, { Escape, u'\\' }, { Colon, u':' }, { Hash, u'#' },
        { Quote, u'"' }, { Quote, u'\'' }, { Bracket, u'[' }, { Bracket, u'(' }, { Bracket, u'{' },
        { Bracket, u'<' } };
    const char16_t *data = rest.utf16();
    const qsizetype n = rest.size();
    qsizetype i = 0;
    while (found != AllFeatures) {
        __m256i wanted[std::size(kMarks)];
        int count = 0;
        for (const auto &mark : kMarks) {
            if (!(found & mark.feature))
                wanted[count++] = _mm256_set1_epi16(short(mark.c));
        }
        for (; i + 16 <= n; i += 16) {
            const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
            __m256i hit = _mm256_cmpeq_epi16(block, wanted[0]);
            for (int k = 1; k < count; ++k)
                hit = _mm256_or_si256(hit, _mm256_cmpeq_epi16(block, wanted[k]));
            if (_mm256_movemask_epi8(hit) != 0)
                break;
        }
        if (i + 16 > n) {
            for (; i < n; ++i)
                found |= featureOf(data[i]);
            break;
        }
        // A block with a character of a missing feature: the feature is found.
        for (qsizetype j = i; j < i + 16; ++j)
            found |= featureOf(data[j]);
        i += 16;
    }
    return found;
}
#endif

unsigned featuresOf(QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    unsigned found = 0;
    qsizetype i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2()) {
        // After this many blocks with a hit, the page is dense with marks.
        int hitBlocks = 0;
        for (i = skipPlainAvx2(data, 0, n); i + 32 <= n; i = skipPlainAvx2(data, i + 32, n)) {
            for (qsizetype j = i; j < i + 32; ++j)
                found |= featureOf(data[j]);
            if (found == AllFeatures)
                return found;
            if (++hitBlocks == 64)
                return missingFeaturesOf(text.sliced(i + 32), found);
        }
    }
#endif
#ifdef __SSE2__
    // Sixteen characters at a time, tested against the ranges that hold the characters (and a
    // few others: "$", "%", ")", ";"); only a block with a hit is looked at one by one.
    const auto inRange = [](__m128i block, char16_t low, char16_t count) {
        const __m128i shifted = _mm_sub_epi16(block, _mm_set1_epi16(short(low)));
        return _mm_cmpeq_epi16(
            _mm_subs_epu16(shifted, _mm_set1_epi16(short(count - 1))), _mm_setzero_si128());
    };
    const auto hits = [&inRange](__m128i block) {
        return _mm_or_si128(_mm_or_si128(inRange(block, u'"', 7), inRange(block, u':', 3)),
            _mm_or_si128(
                inRange(block, u'[', 2), _mm_cmpeq_epi16(block, _mm_set1_epi16(short(u'{')))));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 8));
        if (_mm_movemask_epi8(_mm_or_si128(hits(first), hits(second))) == 0)
            continue;
        for (qsizetype j = i; j < i + 16; ++j)
            found |= featureOf(data[j]);
        if (found == AllFeatures)
            return found;
    }
#endif
    for (; i < n; ++i)
        found |= featureOf(data[i]);
    return found;
}


// Every address the scanner finds in a decoded text, junk left out.
void addMatches(Found &list, QStringView text)
{
    forEachEmailMatch(text, [&](QStringView match) {
        const QStringView address = listedAddress(text, match.data() - text.data(), match);
        if (!address.isEmpty())
            list.add(address.toString());
    });
}

// The quoted text at text[at] (blanks in front skipped): quoted by ' or ", by their character
// references or by their percent-escapes, as a mail link's script call is written in its
// different forms. Empty when none stands there.
QStringView quotedArgument(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    static const QStringView quotes[] = { u"'", u"\"", u"%27", u"%22", u"&#39;", u"&#039;",
        u"&quot;", u"\\'", u"\\\"" };
    for (const QStringView quote : quotes) {
        if (!startsWithIgnoringCase(text, at, quote))
            continue;
        const qsizetype start = at + quote.size();
        const qsizetype limit = std::min(text.size(), start + kMaxEncoded);
        for (qsizetype end = start; end < limit; ++end) {
            if (startsWithIgnoringCase(text, end, quote))
                return text.mid(start, end - start);
            if (text[end] == QLatin1Char('<') || text[end] == QLatin1Char('>'))
                break;
        }
        return {};
    }
    return {};
}

// TYPO3 shifts each character within its own range, wrapping around at the ends.
QString typo3Shift(QStringView text, int offset)
{
    QString out;
    out.reserve(text.size());
    static const struct
    {
        char16_t low;
        char16_t high;
    } ranges[] = { { u'+', u':' }, { u'@', u'Z' }, { u'a', u'z' } };
    for (const QChar c : text) {
        char16_t u = c.unicode();
        for (const auto &range : ranges) {
            if (u < range.low || u > range.high)
                continue;
            const int span = range.high - range.low + 1;
            const int shifted = ((u - range.low + offset) % span + span) % span;
            u = char16_t(range.low + shifted);
            break;
        }
        out += QChar(u);
    }
    return out;
}

char16_t rot13(char16_t u)
{
    if (u >= u'a' && u <= u'z')
        return char16_t(u'a' + (u - u'a' + 13) % 26);
    if (u >= u'A' && u <= u'Z')
        return char16_t(u'A' + (u - u'A' + 13) % 26);
    return u;
}

// Whether the position lies inside a class attribute's value of the tag around it.
bool insideClassValue(QStringView text, qsizetype at)
{
    const qsizetype from = std::max<qsizetype>(0, at - 200);
    for (qsizetype i = at - 1; i >= from; --i) {
        const QChar c = text[i];
        if (c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && i >= 6
            && text[i - 1] == QLatin1Char('=')
            && AsciiScan::equalsIgnoringCase(text.mid(i - 6, 5), u"class"))
            return true;
    }
    return false;
}

// A tag name of up to six ASCII characters in small letters as one number (0 for any other),
// so that a name is matched by one comparison per tag.
constexpr uint64_t packedTagName(QStringView name)
{
    if (name.isEmpty() || name.size() > 6)
        return 0;
    uint64_t packed = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        if (u >= 128)
            return 0;
        packed = packed << 8 | AsciiScan::lower(u);
    }
    return packed;
}

// Tags whose edges run through a word: the text on either side is one word on screen.
bool isInlineTag(QStringView name)
{
    // Read at every tag of the stretches around written-out marks.
    switch (packedTagName(name)) {
    case packedTagName(u"a"):
    case packedTagName(u"abbr"):
    case packedTagName(u"b"):
    case packedTagName(u"bdi"):
    case packedTagName(u"bdo"):
    case packedTagName(u"code"):
    case packedTagName(u"em"):
    case packedTagName(u"font"):
    case packedTagName(u"i"):
    case packedTagName(u"mark"):
    case packedTagName(u"q"):
    case packedTagName(u"s"):
    case packedTagName(u"small"):
    case packedTagName(u"span"):
    case packedTagName(u"strong"):
    case packedTagName(u"sub"):
    case packedTagName(u"sup"):
    case packedTagName(u"tt"):
    case packedTagName(u"u"):
    case packedTagName(u"wbr"):
        return true;
    default:
        return false;
    }
}

} // namespace

QString textWithoutTags(QStringView page)
{
    // Written in place: a tag leaves at most one blank, so the text never outgrows the page.
    QString out = uninitializedText(page.size());
    QChar *written = out.data();
    const QChar *source = page.data();
    const auto copy = [&](qsizetype from, qsizetype to) {
        // Between tags there is often a word or less: the library's copy costs a call.
        if (to - from <= 16) {
            for (qsizetype k = from; k < to; ++k)
                *written++ = source[k];
        } else {
            written = std::copy(source + from, source + to, written);
        }
    };
    qsizetype i = 0;
    while (i < page.size()) {
        const qsizetype open = AsciiScan::indexOfChar(page, u'<', i);
        if (open < 0) {
            copy(i, page.size());
            break;
        }
        copy(i, open);
        // A tag begins with a letter, "/" or "!"; any other "<" is text.
        const QChar next = open + 1 < page.size() ? page[open + 1] : QChar();
        if (!(next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!'))) {
            *written++ = QLatin1Char('<');
            i = open + 1;
            continue;
        }
        const qsizetype close = AsciiScan::indexOfChar(page, u'>', open + 1);
        if (close < 0) {
            copy(open, page.size());
            break;
        }
        const qsizetype nameStart = open + (next == QLatin1Char('/') ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < close && page[nameEnd].isLetterOrNumber())
            ++nameEnd;
        if (!isInlineTag(page.mid(nameStart, nameEnd - nameStart)))
            *written++ = QLatin1Char(' ');
        i = close + 1;
    }
    out.resize(written - out.data());
    return out;
}

QString decodeTypo3Mailto(QStringView encrypted)
{
    if (encrypted.isEmpty() || encrypted.size() > kMaxEncoded)
        return {};
    // The offset is the site's own; the one that gives "mailto:" is it.
    for (int offset = -26; offset <= 26; ++offset) {
        if (!typo3Shift(encrypted.left(7), offset).startsWith(QLatin1String("mailto:")))
            continue;
        const QString link = typo3Shift(encrypted, offset).mid(7);
        const QString address = link.left(link.indexOf(QLatin1Char('?')));
        if (isWholeAddress(address))
            return address;
    }
    return {};
}

QString decodeRot13(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out += QChar(rot13(c.unicode()));
    return out;
}

namespace {

// The stretches around every bracketed at-sign ("(at)", "[at]", "{a}", "(ät)"), merged where they meet:
// only there can a written-out address begin, and a page is read once however many there are.
// The first closing bracket (")", "]" or "}") at or after from; text.size() when none. The three
// are looked for in one pass, sixteen characters a step: a page without one kind is not read
// once more for it.
qsizetype nextCloser(QStringView text, qsizetype from)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i round = _mm_set1_epi16(short(u')'));
    const __m128i square = _mm_set1_epi16(short(u']'));
    const __m128i curly = _mm_set1_epi16(short(u'}'));
    const auto hits = [&](__m128i block) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, round), _mm_cmpeq_epi16(block, square)),
            _mm_cmpeq_epi16(block, curly));
    };
    for (; from + 16 <= n; from += 16) {
        const unsigned first = unsigned(_mm_movemask_epi8(
            hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from)))));
        const unsigned second = unsigned(_mm_movemask_epi8(
            hits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from + 8)))));
        const unsigned both = first | second << 16;
        if (both != 0)
            return from + __builtin_ctz(both) / 2;
    }
#endif
    for (; from < n; ++from) {
        if (data[from] == u')' || data[from] == u']' || data[from] == u'}')
            return from;
    }
    return n;
}

std::vector<std::pair<qsizetype, qsizetype>> aroundBracketedAt(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> stretches;
    // Only markup can split an address into elements.
    if (!text.contains(QLatin1Char('<')))
        return stretches;
    // The closing brackets in page order, each with the opener that a word for the at-sign
    // stands behind (the longest is twelve letters; blanks may stand around it). The tags around
    // them are followed forward: each search reads only the 256 characters the rule looks at,
    // and a page of marks is still read once.
    AsciiScan::CharFinder opens(text, u'<');
    AsciiScan::CharFinder closes(text, u'>');
    qsizetype lastOpen = -1;
    for (qsizetype at = nextCloser(text, 1); at < text.size(); at = nextCloser(text, at + 1)) {
        const char16_t close = text[at].unicode();
        const char16_t open = close == u')' ? u'(' : close == u']' ? u'[' : u'{';
        const qsizetype from = std::max<qsizetype>(0, at - 16);
        qsizetype opener = at - 1;
        while (opener >= from && text[opener].unicode() != open)
            --opener;
        if (opener < from || !isBracketedAtWord(text.mid(opener + 1, at - opener - 1)))
            continue;
        // From the tag or blank in front of the local part to well behind the domain.
        qsizetype start = std::max<qsizetype>(0, at - 256);
        for (qsizetype next = opens.from(lastOpen + 1); next <= start; next = opens.from(next + 1))
            lastOpen = next;
        if (lastOpen >= 0 && start - lastOpen < 256)
            start = lastOpen;
        qsizetype end = std::min(text.size(), at + kMaxEncoded);
        const qsizetype tagEnd = closes.from(end);
        if (tagEnd < text.size() && tagEnd - end < 256)
            end = tagEnd + 1;
        if (!stretches.empty() && start <= stretches.back().second)
            stretches.back().second = std::max(stretches.back().second, end);
        else
            stretches.emplace_back(start, end);
    }
    return stretches;
}

bool isIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || u == u'_' || u == u'$';
}

// A cloak's value as it is put together: its room is on the stack and every piece is copied
// in place (the library's appends cost a call each, and a line has several pieces). Two pieces
// of at most kMaxEncoded characters fit: the value is cut off behind each one that makes it too
// long.
class CloakValue
{
public:
    void clear() { m_size = 0; }
    void append(QStringView piece)
    {
        std::copy(piece.utf16(), piece.utf16() + piece.size(), m_chars.data() + m_size);
        m_size += piece.size();
    }
    void append(QChar c) { m_chars[std::size_t(m_size++)] = c.unicode(); }
    qsizetype size() const { return m_size; }
    QStringView view() const { return QStringView(m_chars.data(), m_size); }

private:
    std::array<char16_t, 2 * kMaxEncoded + 2> m_chars;
    qsizetype m_size = 0;
};

// A quoted script literal at text[at]: its text (backslash escapes taken as the character
// behind them) into out, and the index behind the closing quote; -1 when it is none or longer
// than an address can be.
qsizetype readLiteral(QStringView text, qsizetype at, CloakValue &out)
{
    const QChar quote = text[at];
    const qsizetype limit = std::min(text.size(), at + 1 + kMaxEncoded);
    // Runs between escapes are copied whole.
    qsizetype run = at + 1;
    for (qsizetype i = at + 1; i < limit; ++i) {
        const QChar c = text[i];
        if (c == quote) {
            out.append(text.mid(run, i - run));
            return i + 1;
        }
        if (c == QLatin1Char('\\') && i + 1 < limit) {
            out.append(text.mid(run, i - run));
            out.append(text[++i]);
            run = i + 1;
            continue;
        }
        if (c == QLatin1Char('\n'))
            return -1;
    }
    return -1;
}

// The texts of the values already judged, kept in blocks that never move, so that the set of
// them holds views.
class KeptTexts
{
public:
    QStringView keep(QStringView text)
    {
        if (m_blocks.empty() || m_used + text.size() > kBlock) {
            m_blocks.push_back(std::make_unique<char16_t[]>(std::size_t(kBlock)));
            m_used = 0;
        }
        char16_t *at = m_blocks.back().get() + m_used;
        std::copy(text.utf16(), text.utf16() + text.size(), at);
        m_used += text.size();
        return QStringView(at, text.size());
    }

private:
    static constexpr qsizetype kBlock = qsizetype(1) << 16;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    qsizetype m_used = 0;
};

} // namespace

namespace {

// The next "addy" at or after from; -1 when there is none. Its first and last letters are
// compared eight characters at a time: a script is full of "a", and stopping at each costs more
// than the page's length.
qsizetype nextAddy(QStringView text, qsizetype from)
{
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = std::max<qsizetype>(from, 0);
#if defined(__SSE2__) && defined(__GNUC__)
    const __m128i first = _mm_set1_epi16(short(u'a'));
    const __m128i last = _mm_set1_epi16(short(u'y'));
    for (; i + 11 <= n; i += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + 3));
        unsigned mask = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi16(heads, first), _mm_cmpeq_epi16(tails, last))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (data[at + 1] == u'd' && data[at + 2] == u'd')
                return at;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i + 4 <= n; ++i) {
        if (data[i] == u'a' && data[i + 1] == u'd' && data[i + 2] == u'd' && data[i + 3] == u'y')
            return i;
    }
    return -1;
}

// A cloak's value as the decoded view shows it (references and escapes replaced), into out.
// Read straight through: a value is a few dozen characters, too short for the page decoder's
// searches to pay.
void decodeValue(QStringView value, QString &out)
{
    out.resize(0);
    qsizetype run = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('&') && c != QLatin1Char('\\'))
            continue;
        DecodedChar decoded;
        const qsizetype length = c == QLatin1Char('&') ? decodeReference(value, i, decoded)
                                                       : decodeEscape(value, i, decoded);
        if (length == 0)
            continue;
        out.append(value.mid(run, i - run));
        out.append(decoded.view());
        i += length - 1;
        run = i + 1;
    }
    out.append(value.mid(run));
}

} // namespace

QStringList joomlaCloakAddresses(QStringView source)
{
    QStringList found;
    QSet<QString> lowered;
    // The values already judged, as the source writes them: a page repeats its cloaks, and the
    // same value always decodes to the same text. Their characters are bounded, so that a page of
    // ever new values does not keep them all.
    QSet<QStringView> judged;
    KeptTexts judgedTexts;
    qsizetype judgedChars = 0;
    constexpr qsizetype kJudgedChars = qsizetype(1) << 20;
    // The values of the cloak's variables so far, by their names in the source: a later line
    // goes on from an earlier one.
    QHash<QStringView, QString> values;
    // The variable a line assigned last, whose next line is mostly its own again: found
    // without a lookup. Forgotten at every new variable (an insertion can move the values).
    QStringView lastName;
    QString *lastHeld = nullptr;
    CloakValue value;
    QString decoded;
    qsizetype from = 0;
    // Joomla writes the names in small letters.
    for (qsizetype at = nextAddy(source, 0); at >= 0; at = nextAddy(source, from)) {
        from = at + 4;
        if (at > 0 && isIdentifierChar(source[at - 1]))
            continue;
        qsizetype nameEnd = from;
        while (nameEnd < source.size() && isIdentifierChar(source[nameEnd]))
            ++nameEnd;
        if (nameEnd == from)
            continue;
        const QStringView name = source.mid(at, nameEnd - at);
        qsizetype i = nameEnd;
        while (i < source.size() && isBlank(source[i]))
            ++i;
        if (i + 1 >= source.size() || source[i] != QLatin1Char('=') || source[i + 1] == QLatin1Char('='))
            continue;
        // The concatenation of literals and the cloak's own variables up to where it ends.
        value.clear();
        // The variable's own value when the line goes on from it ("addy1 = addy1 + ..."): it is
        // then written back without a second lookup.
        QString *own = nullptr;
        bool known = true;
        ++i;
        while (known) {
            while (i < source.size() && isBlank(source[i]))
                ++i;
            if (i >= source.size()) {
                known = false;
                break;
            }
            const QChar c = source[i];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                i = readLiteral(source, i, value);
                known = i >= 0;
            } else if (source.mid(i, 4) == u"addy") {
                qsizetype end = i;
                while (end < source.size() && isIdentifierChar(source[end]))
                    ++end;
                const QStringView term = source.mid(i, end - i);
                QString *held = term == lastName ? lastHeld : nullptr;
                if (!held) {
                    const auto it = values.find(term);
                    if (it != values.end())
                        held = &*it;
                }
                known = held != nullptr;
                if (known) {
                    value.append(*held);
                    if (term == name)
                        own = held;
                }
                i = end;
            } else {
                known = false;
            }
            if (!known || value.size() > kMaxEncoded) {
                known = false;
                break;
            }
            while (i < source.size() && isBlank(source[i]))
                ++i;
            if (i >= source.size() || source[i] != QLatin1Char('+'))
                break;
            ++i;
        }
        from = std::max(from, i);
        if (!known)
            continue;
        const QStringView text = value.view();
        QString *held = own ? own : name == lastName ? lastHeld : nullptr;
        if (!held) {
            const auto it = values.find(name);
            if (it != values.end())
                held = &*it;
        }
        if (held) {
            // Written into the held value's own room.
            if (*held != text) {
                held->resize(text.size());
                std::copy(text.begin(), text.end(), held->begin());
            }
            lastName = name;
            lastHeld = held;
        } else if (values.size() < 4096) {
            values.insert(name, text.toString());
            lastName = {};
            lastHeld = nullptr;
        }
        // Only a literal at-sign or a reference can make an address of it.
        // One pass over the short value: the library search costs more to set up than it saves.
        if (std::none_of(text.begin(), text.end(),
                [](QChar c) { return c == QLatin1Char('@') || c == QLatin1Char('&'); }))
            continue;
        if (judged.contains(text))
            continue;
        if (judgedChars < kJudgedChars) {
            judgedChars += text.size();
            judged.insert(judgedTexts.keep(text));
        }
        decodeValue(text, decoded);
        QStringView address = QStringView(decoded).trimmed();
        if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
            address = address.sliced(7);
        const qsizetype query = address.indexOf(QLatin1Char('?'));
        if (query >= 0)
            address.truncate(query);
        if (!isWholeAddress(address) || isJunkAddress(address))
            continue;
        QString lower = AsciiScan::toLower(address);
        if (lowered.contains(lower))
            continue;
        lowered.insert(std::move(lower));
        found.append(address.toString());
    }
    return found;
}

namespace {

// Which of a few characters of the marks below a text holds, in one pass that ends once all are
// found: a page without one is not read once more by each search that needs it.
enum Present : unsigned { Underscore = 1, Three = 2, Angle = 4, Hyphen = 8, AllPresent = 15 };

unsigned presentIn(QStringView text)
{
    static constexpr struct
    {
        Present present;
        char16_t c;
    } kChars[] = { { Underscore, u'_' }, { Three, u'3' }, { Angle, u'<' }, { Hyphen, u'-' } };
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    unsigned found = 0;
    qsizetype i = 0;
#ifdef __SSE2__
    __m128i wanted[std::size(kChars)];
    for (size_t k = 0; k < std::size(kChars); ++k)
        wanted[k] = _mm_set1_epi16(short(kChars[k].c));
    for (; i + 8 <= n && found != AllPresent; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        __m128i hits[std::size(kChars)];
        for (size_t k = 0; k < std::size(kChars); ++k)
            hits[k] = _mm_cmpeq_epi16(block, wanted[k]);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3])))
            == 0)
            continue;
        for (size_t k = 0; k < std::size(kChars); ++k) {
            if (_mm_movemask_epi8(hits[k]) != 0)
                found |= kChars[k].present;
        }
    }
#endif
    for (; i < n && found != AllPresent; ++i) {
        for (const auto &entry : kChars) {
            if (data[i] == entry.c)
                found |= entry.present;
        }
    }
    return found;
}

// calls, tokens: whether the view can hold a call ("_" stands in it) and a token attribute (a
// quote and "-" can stand in it, without which no token attribute has a value).
void addTypo3Addresses(Found &list, QStringView view, bool calls, bool tokens)
{
    const auto add = [&list](QStringView encrypted) {
        const QString address
            = decodeTypo3Mailto(QUrl::fromPercentEncoding(encrypted.toUtf8()));
        if (!address.isEmpty() && !isJunkAddress(address))
            list.add(address);
    };
    // Each call's argument is read no further than the next call: a page of nothing but calls
    // is still read once.
    for (qsizetype at = calls ? findMark(view, u"linkTo_UnCryptMailto(", 0) : -1; at >= 0;) {
        const qsizetype next = findMark(view, u"linkTo_UnCryptMailto(", at + 21);
        add(quotedArgument(view.first(next < 0 ? view.size() : next), at + 21));
        at = next;
    }
    if (tokens)
        forEachQuoted(view, u"data-mailto-token=", add);
}

void addRot13Addresses(Found &list, QStringView view)
{
    const QStringView page = view;
    for (qsizetype at = findMark(page, u"rot13", 0); at >= 0;
         at = findMark(page, u"rot13", at + 5)) {
        const qsizetype nextMark = findMark(page, u"rot13", at + 5);
        // Nothing is read beyond the next mark.
        const QStringView view = page.first(nextMark < 0 ? page.size() : nextMark);
        const qsizetype behind = at + 5;
        QStringView encoded;
        if (behind + 1 < view.size() && view[behind] == QLatin1Char('=')
            && at >= 5 && AsciiScan::equalsIgnoringCase(view.mid(at - 5, 5), u"data-")) {
            encoded = quotedArgument(view, behind + 1);
        } else {
            qsizetype open = behind;
            while (open < view.size() && isBlank(view[open]))
                ++open;
            if (open < view.size() && view[open] == QLatin1Char('(')) {
                encoded = quotedArgument(view, open + 1);
            } else if (insideClassValue(view, at)) {
                const qsizetype tagEnd = view.indexOf(QLatin1Char('>'), behind);
                if (tagEnd < 0)
                    continue;
                const qsizetype limit = std::min(view.size(), tagEnd + 1 + kMaxEncoded);
                qsizetype textEnd = tagEnd + 1;
                while (textEnd < limit && view[textEnd] != QLatin1Char('<'))
                    ++textEnd;
                encoded = view.mid(tagEnd + 1, textEnd - tagEnd - 1);
            }
        }
        if (!encoded.isEmpty())
            addMatches(list, decodeRot13(encoded));
    }
}

} // namespace

QString decodedView(QStringView page)
{
    QString out;
    bool rescan = false;
    return decodeInto(page, out, &rescan) ? out : page.toString();
}

QString decodeCloudflareEmail(QStringView hex)
{
    if (hex.size() < 4 || hex.size() % 2 != 0 || hex.size() > kMaxEncoded)
        return {};
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.append(char(high * 16 + low));
    }
    const char key = bytes.at(0);
    QByteArray address = bytes.mid(1);
    for (char &b : address)
        b = char(b ^ key);
    return QString::fromUtf8(address);
}

void ExtractHiddenEmailsFromPage(QStringList &EmailList, const QString &ASource)
{
    const unsigned features = featuresOf(ASource);
    QString decoded;
    bool rescan = false;
    const bool changed = (features & (Reference | Escape)) && decodeInto(ASource, decoded, &rescan);
    const QString view = changed ? decoded : ASource;
    if (rescan)
        ExtractEmailsFromPage(EmailList, view);
    Found found(EmailList);

    // Decoding can make the marks of the view's own forms.
    if (changed || (features & Colon)) {
        forEachMarked(view, u"mailto:", [&](QStringView value) {
            const qsizetype query = value.indexOf(QLatin1Char('?'));
            const QStringView address = query < 0 ? value : value.left(query);
            // Only an escaped or a plain at-sign can make an address of it.
            if (address.contains(QLatin1Char('%'))
                && (address.contains(QLatin1Char('@')) || AsciiScan::indexOf(address, u"%40") >= 0))
                addIfAddress(found, QUrl::fromPercentEncoding(address.toUtf8()));
        });
    }
    const auto protectedAddress = [&](QStringView value) {
        // The key and the six bytes of the shortest address ("a@b.cd").
        if (value.size() < 14)
            return;
        // The protected text may itself hold character references.
        const QString address = decodedView(decodeCloudflareEmail(value));
        addIfAddress(found, address.left(address.indexOf(QLatin1Char('?'))));
    };
    if (features & Hash)
        forEachMarked(ASource, u"/cdn-cgi/l/email-protection#", protectedAddress);
    if (features & Quote) {
        forEachQuoted(ASource, u"data-cfemail=", protectedAddress);
    }

    // Words for the at-sign need no bracket, so every page is read for them.
    for (const QString &address : writtenOutEmails(view))
        found.add(address);

    // A link's query can carry an address percent-escaped (a payment button's "business=").
    if (features & Quote) {
        const auto escapedInLink = [&](QStringView value) {
            if (value.contains(QLatin1Char('%')))
                addMatches(found, QUrl::fromPercentEncoding(value.toUtf8()));
        };
        forEachQuoted(view, u"href=", escapedInLink);
    }
    // A search for a mark is left out where one of its characters stands nowhere in the view.
    const unsigned present = features & (Bracket | Quote) ? presentIn(view) : 0;
    if (features & (Bracket | Quote)) {
        // Decoding can make a quote of a reference.
        addTypo3Addresses(found, view, present & Underscore,
            (changed || (features & Quote)) && (present & Hyphen));
        if (present & Three)
            addRot13Addresses(found, view);
    }
    // Read from the source whether or not a browser would run the script: its literals keep
    // their character references, which the decoded view would have turned into quotes.
    if (features & Quote) {
        for (const QString &address : joomlaCloakAddresses(ASource))
            found.add(address);
    }
    // Parts of a written-out address in elements of their own.
    // Only markup can split an address into elements.
    if ((features & Bracket) && (present & Angle)) {
        for (const auto &[start, end] : aroundBracketedAt(view)) {
            // Without a tag in it, the stretch reads as the whole page did.
            if (!QStringView(view).mid(start, end - start).contains(QLatin1Char('<')))
                continue;
            for (const QString &address :
                writtenOutEmails(textWithoutTags(view.mid(start, end - start))))
                found.add(address);
        }
    }
}

QString firstPhoneLink(QStringView page)
{
    // The first of either quoting.
    const qsizetype doubled = AsciiScan::indexOf(page, u"href=\"tel:");
    const qsizetype single = AsciiScan::indexOf(page, u"href='tel:");
    qsizetype at = doubled;
    QChar quote = QLatin1Char('"');
    if (single >= 0 && (doubled < 0 || single < doubled)) {
        at = single;
        quote = QLatin1Char('\'');
    }
    if (at < 0)
        return {};
    const qsizetype start = at + 10;
    const qsizetype end = page.indexOf(quote, start);
    if (end < 0 || end - start > kMaxEncoded)
        return {};
    return QUrl::fromPercentEncoding(page.mid(start, end - start).toUtf8()).trimmed();
}
