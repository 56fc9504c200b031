#include "AsciiScan.h"

namespace AsciiScan {

QString toLower(QStringView text)
{
    QString result(text.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = lower(text[i].unicode());
    return result;
}

qsizetype indexOf(QStringView text, QStringView needle, qsizetype from, Qt::CaseSensitivity cs)
{
    if (needle.isEmpty() || from < 0)
        return -1;
    if (cs == Qt::CaseSensitive)
        return text.indexOf(needle, from, Qt::CaseSensitive);
    // Negative when the needle is longer than the text; the loop then never runs and the answer is
    // -1. It also keeps text[i + j] within bounds.
    const qsizetype last = text.size() - needle.size();
    const char16_t first = lower(needle[0].unicode());
    // Marks mostly begin with punctuation; then the fast exact search finds the candidates.
    const bool firstIsLetter = first >= u'a' && first <= u'z';
    for (qsizetype i = from; i <= last; ++i) {
        if (!firstIsLetter) {
            i = text.indexOf(QChar(first), i);
            if (i < 0 || i > last)
                return -1;
        } else if (lower(text[i].unicode()) != first) {
            continue;
        }
        qsizetype j = 1;
        while (j < needle.size() && lower(text[i + j].unicode()) == lower(needle[j].unicode()))
            ++j;
        if (j == needle.size())
            return i;
    }
    return -1;
}

QString Cursor::cut(QStringView start, QStringView end)
{
    const qsizetype a = indexOf(m_text, start, m_position);
    if (a < 0)
        return {};
    // The position stays past the start mark even when the end mark is missing.
    m_position = a + start.size();
    const qsizetype d = indexOf(m_text, end, m_position);
    if (d < 0)
        return {};
    const QString result = m_text.mid(m_position, d - m_position).toString();
    // Stops on the end mark, not after it: cutting "<" to ">" in "a<b>c" gives "b" and leaves
    // position 3.
    m_position = d;
    return result;
}

} // namespace AsciiScan
