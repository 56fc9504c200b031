#include "WrittenOutEmails.h"

#include "mail/EmailScanner.h"
#include "mail/PublicSuffix.h"
#include "text/AsciiScan.h"

#include <QHash>
#include <QSet>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#define QUORVEX_SSE2_CANDIDATES
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <array>
#include <iterator>
#include <limits>
#include <vector>

namespace {

// An address is at most 254 characters; its written-out form, with words for the dots, is read
// no further than this from its at-sign.
constexpr qsizetype kMaxDomainReach = 1024;
// A local part is at most 64 characters; with words for its dots, this much is read back.
constexpr qsizetype kMaxLocalReach = 160;
// The longest bracketed word or instruction looked at.
constexpr qsizetype kMaxBracketed = 48;

// The ASCII characters of a local part (1) and of a domain's label (2): one look in a table for
// the loops that read every character of a candidate.
constexpr std::array<uint8_t, 128> kAddressChars = [] {
    std::array<uint8_t, 128> t {};
    for (int c = 0; c < 128; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-')
            t[size_t(c)] = 3;
    }
    t['.'] = 1;
    return t;
}();

bool isLocalChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 && (kAddressChars[u] & 1) != 0;
}

bool isLabelChar(QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 && (kAddressChars[u] & 2) != 0;
}

bool isBlank(QChar c)
{
    // One test for the four ASCII blanks: a bit each in a mask of the first 33 characters.
    constexpr uint64_t kBlanks = uint64_t(1) << ' ' | uint64_t(1) << '\t' | uint64_t(1) << '\r'
        | uint64_t(1) << '\n';
    const char16_t u = c.unicode();
    return u <= u' ' ? (kBlanks >> u) & 1 : u == 0xA0;
}

// Letter case ignored, for the ASCII letters and the few others the words hold ("ä").
inline bool sameWord(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y || AsciiScan::lower(x) == AsciiScan::lower(y))
            continue;
        if (x >= 0xC0 && x <= 0xDE && x + 0x20 == y)
            continue;
        return false;
    }
    return true;
}

// The words for the at-sign that stand for it only in brackets, then those that also do between
// blanks.
constexpr std::array<QStringView, 2> kBracketOnlyAtWords = { u"a", u"@" };
constexpr std::array<QStringView, 7> kAtWords
    = { u"at", u"\u00e4t", u"arroba", u"arobase", u"chiocciola", u"apenstaartje", u"snabel-a" };
constexpr std::array<QStringView, 5> kDotWords = { u"dot", u"punkt", u"punt", u"point", u"punto" };

// Words that stand in front of an English "at" in a sentence ("write to us at ..."), and words
// that follow one ("at the ..."): neither is a local part or a domain.
// ("contact", "mail" and the like are left out: "contact at shop dot com" is a role box.)
constexpr std::array<QStringView, 37> kSentenceWordsBeforeAt = { u"us", u"me", u"you", u"him",
    u"her", u"them", u"it", u"we", u"they", u"i", u"is", u"are", u"was", u"were", u"be", u"been",
    u"or", u"and", u"but", u"look", u"looked", u"laughed", u"meet", u"met", u"see", u"visit",
    u"find", u"reach", u"call", u"write", u"online", u"here", u"there", u"open", u"located",
    u"available", u"arrive" };
constexpr std::array<QStringView, 24> kSentenceWordsAfterAt = { u"the", u"a", u"an", u"this",
    u"that", u"these", u"those", u"my", u"our", u"your", u"his", u"her", u"its", u"their", u"all",
    u"any", u"some", u"each", u"every", u"one", u"least", u"most", u"first", u"last" };

// The words of a list by the last five bits of their first letter, a bit each: a letter and its
// capital (ASCII and Latin-1 alike) fall in one bucket.
template <size_t N>
constexpr std::array<uint64_t, 32> firstLetterBuckets(const std::array<QStringView, N> &words)
{
    static_assert(N <= 64);
    std::array<uint64_t, 32> buckets {};
    for (size_t k = 0; k < N; ++k)
        buckets[words[k][0].unicode() & 31] |= uint64_t(1) << k;
    return buckets;
}

template <const auto &Words> bool isOneOf(QStringView word)
{
    static constexpr std::array<uint64_t, 32> kBuckets = firstLetterBuckets(Words);
    if (word.isEmpty())
        return false;
    // The first letter's bucket, then the length, rule out nearly every word before a full
    // comparison: the lists are read at nearly every word of a page.
    const char16_t first = AsciiScan::lower(word[0].unicode());
    const char16_t firstFolded = first >= 0xC0 && first <= 0xDE ? char16_t(first + 0x20) : first;
    for (uint64_t bits = kBuckets[first & 31]; bits != 0; bits &= bits - 1) {
        const QStringView w = Words[size_t(__builtin_ctzll(bits))];
        if (w.size() == word.size() && (w[0].unicode() == first || w[0].unicode() == firstFolded)
            && sameWord(word, w))
            return true;
    }
    return false;
}

bool isAtWord(QStringView word)
{
    return isOneOf<kAtWords>(word);
}

bool isDotWord(QStringView word)
{
    return isOneOf<kDotWords>(word);
}

QChar closerOf(QChar open)
{
    switch (open.unicode()) {
    case u'[':
        return QLatin1Char(']');
    case u'(':
        return QLatin1Char(')');
    case u'{':
        return QLatin1Char('}');
    case u'<':
        return QLatin1Char('>');
    default:
        return {};
    }
}

QChar openerOf(QChar close)
{
    switch (close.unicode()) {
    case u']':
        return QLatin1Char('[');
    case u')':
        return QLatin1Char('(');
    case u'}':
        return QLatin1Char('{');
    default:
        return {};
    }
}

// The text between the bracket at text[open] and its closer, and the index behind the closer;
// none when no closer follows within kMaxBracketed characters or another bracket comes first.
bool bracketedContent(QStringView text, qsizetype open, QStringView *content, qsizetype *behind)
{
    if (open >= text.size())
        return false;
    const QChar close = closerOf(text[open]);
    if (close.isNull())
        return false;
    const qsizetype limit = std::min(text.size(), open + 1 + kMaxBracketed);
    for (qsizetype i = open + 1; i < limit; ++i) {
        const QChar c = text[i];
        if (c == close) {
            qsizetype start = open + 1;
            qsizetype end = i;
            while (start < end && isBlank(text[start]))
                ++start;
            while (end > start && isBlank(text[end - 1]))
                --end;
            *content = text.mid(start, end - start);
            *behind = i + 1;
            return true;
        }
        if (!closerOf(c).isNull() || !openerOf(c).isNull() || c == QLatin1Char('>'))
            return false;
    }
    return false;
}

// bracketedContent with the last two answers kept: the look for a dot behind a label reads the
// bracket that the look for an at-sign behind the next local part reads again.
class BracketReader
{
public:
    bool read(QStringView text, qsizetype open, QStringView *content, qsizetype *behind)
    {
        // An answer reads text no further than its reach, so a shorter view of the same text
        // gives the same one wherever both reach as far.
        const qsizetype reach = std::min(text.size(), open + 1 + kMaxBracketed);
        for (const Answer &a : m_answers) {
            if (a.open == open && a.data == text.data() && a.reach == reach) {
                *content = a.content;
                *behind = a.behind;
                return a.found;
            }
        }
        Answer &a = m_answers[m_next];
        m_next = (m_next + 1) % std::size(m_answers);
        a.data = text.data();
        a.open = open;
        a.reach = reach;
        a.found = bracketedContent(text, open, &a.content, &a.behind);
        *content = a.content;
        *behind = a.behind;
        return a.found;
    }

private:
    struct Answer
    {
        const QChar *data = nullptr;
        qsizetype open = -1;
        qsizetype reach = -1;
        bool found = false;
        QStringView content;
        qsizetype behind = 0;
    };
    Answer m_answers[2];
    size_t m_next = 0;
};

// A few characters copied without the library call, which costs more than the copy of a label.
// Four at a time (one move of eight bytes), then the rest.
inline QChar *copyShort(const QChar *from, const QChar *to, QChar *out)
{
    for (; to - from >= 4; from += 4, out += 4)
        std::memcpy(static_cast<void *>(out), from, 4 * sizeof(QChar));
    while (from < to)
        *out++ = *from++;
    return out;
}

// Equality without the library call (addresses are short; most differ early).
inline bool sameText(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

bool isPlainDot(QStringView content)
{
    return content.size() == 1 && content[0] == QLatin1Char('.');
}

// QStringView::trimmed without the call: the same white space taken off either end.
QStringView trimmedBySpace(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].isSpace())
        ++start;
    while (end > start && text[end - 1].isSpace())
        --end;
    return text.mid(start, end - start);
}

bool containsWord(QStringView text, QStringView word)
{
    return AsciiScan::indexOf(text, word) >= 0;
}

// An instruction that stands where the at-sign goes.
bool isAtInstruction(QStringView content)
{
    if (content.size() < 3)
        return false;
    bool atSign = false;
    for (const QChar c : content) {
        atSign = atSign || c == QLatin1Char('@');
        if (!(c.isLetter() || isBlank(c) || c == QLatin1Char('@') || c == QLatin1Char('-')
                || c == QLatin1Char('\'')))
            return false;
    }
    if (atSign)
        return true;
    // Shorter than the shortest name ("at sign"): most bracketed words end here.
    if (content.size() < 7)
        return false;
    for (const QStringView name : { QStringView(u"at sign"), QStringView(u"at-sign"),
             QStringView(u"at symbol"), QStringView(u"at-symbol"), QStringView(u"at-zeichen"),
             QStringView(u"at zeichen") }) {
        if (containsWord(content, name))
            return true;
    }
    return false;
}

// An instruction to take the bracketed text out ("remove this", "nospam").
bool isRemoval(QStringView content)
{
    if (content.size() < 5)
        return false;
    for (const QChar c : content) {
        if (!(c.isLetter() || isBlank(c) || c == QLatin1Char('-') || c == QLatin1Char('\'')))
            return false;
    }
    for (const QStringView word : { QStringView(u"remove"), QStringView(u"delete"),
             QStringView(u"nospam"), QStringView(u"no spam"), QStringView(u"no-spam"),
             QStringView(u"antispam"), QStringView(u"entfernen") }) {
        if (containsWord(content, word))
            return true;
    }
    return false;
}

qsizetype skipBlanks(QStringView text, qsizetype at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

enum class AtKind {
    Bracketed, // a word or instruction in brackets, or a removal beside a real at-sign
    Word, // a word between blanks that means nothing else
    EnglishWord, // "at" between blanks
};

struct AtMark
{
    qsizetype end = -1; // where the domain may begin (blanks skipped)
    AtKind kind = AtKind::Bracketed;
};

// One of the words, between blanks, at text[at]: the index behind it, or -1.
template <size_t N>
qsizetype wordBetweenBlanks(QStringView text, qsizetype at, const std::array<QStringView, N> &words)
{
    if (at >= text.size())
        return -1;
    const char16_t first = AsciiScan::lower(text[at].unicode());
    for (const QStringView word : words) {
        if (word[0].unicode() != first && !(first == 0xC4 && word[0].unicode() == 0xE4))
            continue;
        const qsizetype behind = at + word.size();
        if (behind < text.size() && isBlank(text[behind])
            && sameWord(text.mid(at, word.size()), word))
            return behind;
    }
    return -1;
}

// The at-sign written out at text[from], right behind a local part.
AtMark atMarkAt(QStringView text, qsizetype from, BracketReader &brackets)
{
    AtMark mark;
    if (from >= text.size())
        return mark;
    QStringView content;
    qsizetype behind = 0;
    // A real at-sign with an instruction to remove the text behind it.
    if (text[from] == QLatin1Char('@')) {
        if (brackets.read(text, skipBlanks(text, from + 1), &content, &behind)
            && isRemoval(content))
            mark.end = skipBlanks(text, behind);
        return mark;
    }
    const qsizetype open = skipBlanks(text, from);
    if (brackets.read(text, open, &content, &behind)) {
        if (text[open] == QLatin1Char('<')) {
            // Only the page's own "&lt;at&gt;"; any other "<" is markup.
            if (sameWord(content, u"at"))
                mark.end = skipBlanks(text, behind);
        } else if (isBracketedAtWord(content) || isAtInstruction(content)) {
            mark.end = skipBlanks(text, behind);
        } else if (isRemoval(content)) {
            const qsizetype at = skipBlanks(text, behind);
            if (at < text.size() && text[at] == QLatin1Char('@'))
                mark.end = skipBlanks(text, at + 1);
        }
        return mark;
    }
    // A word between blanks.
    if (open == from)
        return mark;
    const qsizetype behindWord = wordBetweenBlanks(text, open, kAtWords);
    if (behindWord < 0)
        return mark;
    mark.end = skipBlanks(text, behindWord);
    mark.kind = sameWord(text.mid(open, 2), u"at") && behindWord == open + 2 ? AtKind::EnglishWord
                                                                             : AtKind::Word;
    return mark;
}

struct DotMark
{
    qsizetype end = -1; // where the next label begins
    bool written = false; // a word, not a plain dot
    qsizetype dotBracket = -1; // the opening bracket of a dot written in brackets, if read
};

// A dot at text[from], right behind a label; a label must follow it.
DotMark dotMarkAt(QStringView text, qsizetype from, bool wordsToo, BracketReader &brackets)
{
    DotMark mark;
    if (from >= text.size())
        return mark;
    if (text[from] == QLatin1Char('.')) {
        // A plain dot only when a label follows at once: a full stop ends the address.
        if (from + 1 < text.size() && isLabelChar(text[from + 1]))
            mark.end = from + 1;
        return mark;
    }
    const qsizetype open = skipBlanks(text, from);
    QStringView content;
    qsizetype behind = 0;
    qsizetype next = -1;
    if (open < text.size() && text[open] != QLatin1Char('<')
        && brackets.read(text, open, &content, &behind)) {
        if (isDotWord(content) || isPlainDot(content)) {
            next = skipBlanks(text, behind);
            mark.dotBracket = open;
        }
    } else if (wordsToo && open > from) {
        const qsizetype behindWord = wordBetweenBlanks(text, open, kDotWords);
        if (behindWord >= 0)
            next = skipBlanks(text, behindWord);
    }
    if (next >= 0 && next < text.size() && isLabelChar(text[next])) {
        mark.end = next;
        mark.written = true;
    }
    return mark;
}

// The start of the dot written out in brackets that ends at text[end - 1] (blanks in front of
// end skipped), or -1.
qsizetype bracketedDotEndingAt(QStringView text, qsizetype end, qsizetype floor)
{
    qsizetype close = end;
    while (close > floor && isBlank(text[close - 1]))
        --close;
    if (close <= floor)
        return -1;
    const QChar opener = openerOf(text[close - 1]);
    if (opener.isNull())
        return -1;
    const qsizetype from = std::max(floor, close - 1 - 8);
    for (qsizetype open = close - 2; open >= from; --open) {
        if (text[open] == opener) {
            const QStringView content = trimmedBySpace(text.mid(open + 1, close - open - 2));
            return isDotWord(content) || isPlainDot(content) ? open : -1;
        }
    }
    return -1;
}

// The start of a dot word between blanks that ends at text[end - 1] (blanks in front of end
// skipped), or -1.
qsizetype dotWordEndingAt(QStringView text, qsizetype end, qsizetype floor)
{
    qsizetype wordEnd = end;
    while (wordEnd > floor && isBlank(text[wordEnd - 1]))
        --wordEnd;
    if (wordEnd == end)
        return -1;
    qsizetype wordStart = wordEnd;
    while (wordStart > floor && wordEnd - wordStart < 6 && text[wordStart - 1].isLetter())
        --wordStart;
    if (wordStart <= floor || !isBlank(text[wordStart - 1])
        || !isDotWord(text.mid(wordStart, wordEnd - wordStart)))
        return -1;
    return wordStart;
}

// The local part that ends at text[end - 1], not reaching back to floor, into out: its parts
// (one run of address characters, or several joined by dots written out) in text order. False
// when there is none.
bool localPartEndingAt(QStringView text, qsizetype end, qsizetype floor, bool dotWords, QString &out)
{
    floor = std::max(floor, end - kMaxLocalReach);
    // The parts from the last to the first; a local part has few.
    // Left uninitialised: it is filled from the front as far as it is read.
    struct Part
    {
        qsizetype first;
        qsizetype second;
    };
    Part parts[16];
    constexpr size_t kParts = std::size(parts);
    size_t count = 0;
    qsizetype at = end;
    while (count < kParts) {
        qsizetype start = at;
        while (start > floor && isLocalChar(text[start - 1]))
            --start;
        if (start == at)
            break;
        parts[count++] = { start, at };
        qsizetype mark = bracketedDotEndingAt(text, start, floor);
        if (mark < 0 && dotWords)
            mark = dotWordEndingAt(text, start, floor);
        if (mark < 0)
            break;
        qsizetype before = mark;
        while (before > floor && isBlank(text[before - 1]))
            --before;
        if (before <= floor || !isLocalChar(text[before - 1]) || text[before - 1] == QLatin1Char('.'))
            break;
        at = before;
    }
    // Sized once and written in place: the library's appends cost a call each.
    qsizetype length = count > 0 ? qsizetype(count) - 1 : 0;
    for (size_t k = 0; k < count; ++k)
        length += parts[k].second - parts[k].first;
    out.resize(length);
    QChar *written = out.data();
    const QChar *source = text.data();
    for (size_t k = count; k > 0; --k) {
        if (k < count)
            *written++ = QLatin1Char('.');
        written = copyShort(source + parts[k - 1].first, source + parts[k - 1].second, written);
    }
    return count > 0;
}

} // namespace

bool isBracketedAtWord(QStringView content)
{
    qsizetype start = 0;
    qsizetype end = content.size();
    while (start < end && isBlank(content[start]))
        ++start;
    while (end > start && isBlank(content[end - 1]))
        --end;
    // The words are one to twelve characters long.
    if (end - start < 1 || end - start > 12)
        return false;
    const QStringView word = content.mid(start, end - start);
    return isAtWord(word) || isOneOf<kBracketOnlyAtWords>(word);
}

namespace {

enum CharClass : uint8_t { LocalClass = 1, StartClass = 2 };

// Which ASCII characters belong to a local part, and after which a written-out at-sign may
// begin: a blank, a bracket, an at-sign.
constexpr std::array<uint8_t, 128> kClasses = [] {
    std::array<uint8_t, 128> t {};
    for (int c = 0; c < 128; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.')
            t[size_t(c)] |= LocalClass;
    }
    for (const char c : { ' ', '\t', '\r', '\n', '[', '(', '{', '<', '@' })
        t[size_t(c)] |= StartClass;
    return t;
}();

bool isStart(char16_t c)
{
    return c < 128 ? (kClasses[c] & StartClass) != 0 : c == 0xA0;
}

bool isLocal(char16_t c)
{
    return c < 128 && (kClasses[c] & LocalClass) != 0;
}

#ifdef QUORVEX_SSE2_CANDIDATES
// The positions i to i + 7 that isStart and isLocal (of the character before) let through, two
// bits a position; i >= 1 and i + 8 <= the text's size.
inline unsigned candidateBits(const char16_t *data, qsizetype i)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i - 1));
    const auto is = [](__m128i v, char16_t x) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(short(x))); };
    // low <= v <= high, unsigned.
    const auto within = [](__m128i v, char16_t low, char16_t high) {
        const __m128i shifted = _mm_sub_epi16(v, _mm_set1_epi16(short(low)));
        return _mm_cmpeq_epi16(
            _mm_subs_epu16(shifted, _mm_set1_epi16(short(high - low))), _mm_setzero_si128());
    };
    const __m128i start = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(is(c, u' '), is(c, u'\t')), _mm_or_si128(is(c, u'\r'), is(c, u'\n'))),
        _mm_or_si128(_mm_or_si128(_mm_or_si128(is(c, u'['), is(c, u'(')), _mm_or_si128(is(c, u'{'), is(c, u'<'))),
            _mm_or_si128(is(c, u'@'), is(c, char16_t(0xA0)))));
    const __m128i local = _mm_or_si128(
        _mm_or_si128(within(p, u'a', u'z'), within(p, u'A', u'Z')),
        _mm_or_si128(_mm_or_si128(within(p, u'0', u'9'), within(p, u'-', u'.')), is(p, u'_')));
    return unsigned(_mm_movemask_epi8(_mm_and_si128(start, local)));
}
#endif

// The positions, in text order, where a written-out at-sign may go on behind a local part
// (isStart, and isLocal before it). Eight positions are judged in one step and the answer kept
// for the next call: most characters of a page are passed over here.
class Candidates
{
public:
    Candidates(const char16_t *data, qsizetype n)
        : m_data(data)
        , m_n(n)
    { }

    // The first at or after i (i >= 1, never less than the last call's); n when none is left.
    qsizetype from(qsizetype i)
    {
#ifdef QUORVEX_SSE2_CANDIDATES
        if (i >= m_base + 8) {
            m_base = i;
            m_bits = i + 8 <= m_n ? candidateBits(m_data, i) : 0;
        }
        while (m_base + 8 <= m_n) {
            const unsigned bits = m_bits & (~0u << (2 * (i - m_base)));
            if (bits != 0)
                return m_base + __builtin_ctz(bits) / 2;
            m_base += 8;
            i = m_base;
            if (m_base + 8 <= m_n)
                m_bits = candidateBits(m_data, m_base);
        }
#endif
        for (; i < m_n; ++i) {
            if (isStart(m_data[i]) && isLocal(m_data[i - 1]))
                return i;
        }
        return m_n;
    }

private:
    const char16_t *m_data;
    qsizetype m_n;
#ifdef QUORVEX_SSE2_CANDIDATES
    qsizetype m_base = std::numeric_limits<qsizetype>::min() / 2;
    unsigned m_bits = 0;
#endif
};

// The characters with which a written-out at-sign can begin once blanks are skipped: a bracket,
// or the first letter (either case) of a word for it.
// Read at nearly every blank of running text: one look in a table of the first 256 characters
// (every word's first letter and its capital lie there).
constexpr std::array<bool, 256> kAtMarkStarts = [] {
    std::array<bool, 256> t {};
    for (const char c : { '[', '(', '{', '<' })
        t[size_t(c)] = true;
    for (const QStringView word : kAtWords) {
        const char16_t first = word[0].unicode();
        t[first] = true;
        if (first >= u'a' && first <= u'z')
            t[first - (u'a' - u'A')] = true;
        else if (first >= 0xE0 && first <= 0xFE)
            t[first - 0x20] = true;
    }
    return t;
}();

bool mayBeginAtMark(char16_t c)
{
    return c < kAtMarkStarts.size() && kAtMarkStarts[c];
}

// The last label of a domain can end an address: two to 24 letters, or punycode.
bool isTopLabel(QStringView label)
{
    if (label.size() > 4 && AsciiScan::equalsIgnoringCase(label.first(4), u"xn--"))
        return true;
    return label.size() >= 2 && label.size() <= 24
        && std::all_of(label.begin(), label.end(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
           });
}

} // namespace

QStringList writtenOutEmails(QStringView text)
{
    QStringList found;
    // Every address met, whether it is one.
    QHash<QString, bool> verdicts;
    // A page may write one address many times: each domain is looked up in the list once.
    QHash<QString, bool> underSuffix;
    struct Label
    {
        qsizetype start;
        qsizetype end;
        bool writtenDot;
    };
    std::vector<Label> labels;
    // Buffers whose room is kept from one address to the next.
    QString local;
    QString address;
    QString lastAddress;
    bool lastGood = false;
    BracketReader brackets;
    // The last dots in brackets read behind a label: the blank in front of one is passed over
    // as the place of an at-sign, since no word for the dot stands for the at-sign as well.
    qsizetype dotBrackets[4] = { -1, -1, -1, -1 };
    size_t nextDotBracket = 0;
    // Where the last address ended: its domain is not read again as the next one's local part.
    qsizetype previousEnd = 0;
    const char16_t *data = text.utf16();
    const qsizetype n = text.size();
    // A written-out address goes on behind a local part with a blank, a bracket or an at-sign:
    // the rest is passed over.
    Candidates candidates(data, n);
    for (qsizetype i = candidates.from(1); i < n;
         i = candidates.from(std::max(i + 1, previousEnd + 1))) {
        // Behind the blanks, only a bracket or the first letter of a word for the at-sign can
        // make one: most words of running text are passed over here.
        if (data[i] != u'@') {
            const qsizetype open = skipBlanks(text, i);
            if (open >= n || !mayBeginAtMark(data[open])
                || std::find(std::begin(dotBrackets), std::end(dotBrackets), open)
                    != std::end(dotBrackets))
                continue;
        }
        const AtMark at = atMarkAt(text, i, brackets);
        if (at.end < 0 || at.end >= n || !isLabelChar(text[at.end]))
            continue;
        const bool english = at.kind == AtKind::EnglishWord;
        const bool wordForm = at.kind != AtKind::Bracketed;

        // The labels behind the at-sign, each with where it ends and whether a written-out dot
        // led to it.
        labels.clear();
        const qsizetype limit = std::min(n, at.end + kMaxDomainReach);
        const QStringView reach = text.first(limit);
        qsizetype pos = at.end;
        bool writtenDot = false;
        while (pos < limit) {
            const qsizetype start = pos;
            while (pos < limit && isLabelChar(text[pos]))
                ++pos;
            if (pos == start)
                break;
            labels.push_back({ start, pos, writtenDot });
            const DotMark dot = dotMarkAt(reach, pos, wordForm, brackets);
            if (dot.dotBracket >= 0)
                dotBrackets[nextDotBracket++ % std::size(dotBrackets)] = dot.dotBracket;
            if (dot.end < 0)
                break;
            writtenDot = dot.written;
            pos = dot.end;
        }
        if (labels.size() < 2
            || (english
                && isOneOf<kSentenceWordsAfterAt>(
                    text.mid(labels[0].start, labels[0].end - labels[0].start))))
            continue;
        // The longest run of labels that makes an address (a few labels dropped at most): words
        // after the address can look like one more label.
        const size_t shortest = labels.size() > 5 ? labels.size() - 3 : 2;
        bool localRead = false;
        for (size_t count = labels.size(); count >= shortest; --count) {
            const Label &top = labels[count - 1];
            if (!isTopLabel(text.mid(top.start, top.end - top.start)))
                continue;
            // A plain " at " with plain dots is running text ("meet us at cafe-roma.it").
            if (english
                && std::none_of(labels.begin(), labels.begin() + qsizetype(count),
                    [](const Label &l) { return l.writtenDot; }))
                break;
            if (!localRead) {
                localRead = true;
                if (!localPartEndingAt(text, i, previousEnd, wordForm, local)
                    || (english && isOneOf<kSentenceWordsBeforeAt>(QStringView(local)))) {
                    local.clear();
                    break;
                }
            }
            if (local.isEmpty())
                break;
            // Sized once and written in place, as the local part.
            const qsizetype domainStart = local.size() + 1;
            qsizetype length = domainStart + qsizetype(count) - 1;
            for (size_t k = 0; k < count; ++k)
                length += labels[k].end - labels[k].start;
            address.resize(length);
            QChar *written = copyShort(local.cbegin(), local.cend(), address.data());
            *written++ = QLatin1Char('@');
            for (size_t k = 0; k < count; ++k) {
                if (k > 0)
                    *written++ = QLatin1Char('.');
                written = copyShort(text.data() + labels[k].start, text.data() + labels[k].end,
                    written);
            }
            // A page may write one address many times: it is judged once. The one judged
            // last is compared first: a page repeats an address in a row.
            if (!sameText(address, lastAddress)) {
                auto verdict = verdicts.constFind(address);
                if (verdict == verdicts.constEnd()) {
                    bool good = isWholeAddress(address) && !isJunkAddress(address);
                    if (good) {
                        const QString domain = address.mid(domainStart);
                        auto known = underSuffix.constFind(domain);
                        if (known == underSuffix.constEnd())
                            known
                                = underSuffix.insert(domain, !registrableDomain(domain).isEmpty());
                        good = *known;
                    }
                    verdict = verdicts.insert(address, good);
                    if (good)
                        found.append(address);
                }
                // Swapped, not copied: the next address is written over the older buffer.
                lastAddress.swap(address);
                lastGood = *verdict;
            }
            if (!lastGood)
                continue;
            previousEnd = top.end;
            i = previousEnd - 1;
            break;
        }
    }
    return found;
}
