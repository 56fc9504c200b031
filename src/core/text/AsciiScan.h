#pragma once

#include <QString>
#include <QStringView>

#if defined(__SSE2__) && defined(__GNUC__)
#include <emmintrin.h>
#endif

#include <algorithm>

// Index-based forms of the cutting routine for scanners that walk long texts: a cut moves a
// position instead of copying the rest of the working text, so a whole page is read in one pass.
// Letter case is folded for the ASCII letters only, as everywhere in the program.
namespace AsciiScan {

// Inline: the scanners call these for nearly every character of a page.
constexpr char16_t lower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}
QString toLower(QStringView text);
inline bool equalsIgnoringCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i].unicode()) != lower(b[i].unicode()))
            return false;
    }
    return true;
}
// Position of c at or after from, or -1. Where marks stand close together (a tag every few
// characters) the library search costs more to call than it saves, so the first characters are
// looked at here, eight at a time where the processor compares them at once.
inline qsizetype indexOfChar(QStringView text, char16_t c, qsizetype from)
{
    if (from < 0)
        from = 0;
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
#if defined(__SSE2__) && defined(__GNUC__)
    const qsizetype near = std::min(size, from + 64);
    qsizetype i = from;
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i + 8 <= near; i += 8) {
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i)), wanted)));
        if (hits != 0)
            return i + __builtin_ctz(hits) / 2;
    }
#else
    const qsizetype near = std::min(size, from + 16);
    qsizetype i = from;
#endif
    for (; i < near; ++i) {
        if (data[i] == c)
            return i;
    }
    return near >= size ? -1 : text.indexOf(QChar(c), near);
}

// Leftmost position of needle in text at or after from, or -1; an empty needle is never found.
qsizetype indexOf(QStringView text, QStringView needle, qsizetype from = 0,
    Qt::CaseSensitivity cs = Qt::CaseInsensitive);

// The working text of CutBetween (with a shift of 0) as a view of a whole text and a position.
class Cursor
{
public:
    explicit Cursor(QStringView text, qsizetype position = 0)
        : m_text(text)
        , m_position(position)
    { }

    // Same result and same working text afterwards as CutBetween(W, S, E) on the rest.
    QString cut(QStringView start, QStringView end);
    qsizetype position() const { return m_position; }
    void setPosition(qsizetype position) { m_position = position; }

private:
    QStringView m_text;
    qsizetype m_position;
};

// Finds one mark again and again from a position that only moves forward; the last answer is
// reused while it still lies ahead, so a page is searched for each mark only once in all.
class MarkFinder
{
public:
    MarkFinder(QStringView text, QStringView mark)
        : m_text(text)
        , m_mark(mark)
    { }

    qsizetype from(qsizetype position)
    {
        if (m_searched && position >= m_from && (m_found < 0 || m_found >= position))
            return m_found;
        m_searched = true;
        m_from = position;
        m_found = AsciiScan::indexOf(m_text, m_mark, position);
        return m_found;
    }

private:
    QStringView m_text;
    QStringView m_mark;
    bool m_searched = false;
    qsizetype m_from = 0;
    qsizetype m_found = -1;
};

// The next position of one character at or after a position that only moves forward: the exact
// search looks at many characters at a time, and each character is searched for once in all.
class CharFinder
{
public:
    CharFinder(QStringView text, char16_t c)
        : m_text(text)
        , m_c(c)
    { }
    // text.size() when none is left.
    qsizetype from(qsizetype position)
    {
        if (m_next != kUnsearched && m_next < position)
            m_next = kUnsearched;
        if (m_next == kUnsearched) {
            m_next = indexOfChar(m_text, m_c, position);
            if (m_next < 0)
                m_next = m_text.size();
        }
        return m_next;
    }

private:
    static constexpr qsizetype kUnsearched = -2;
    QStringView m_text;
    char16_t m_c;
    qsizetype m_next = kUnsearched;
};

} // namespace AsciiScan
