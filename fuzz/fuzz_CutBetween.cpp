// CutBetween against a literal reading of its rules (fold the ASCII letters of both texts, search
// exactly, clamp every substring), on any working text, marks and shift.
#include "text/UUtilities.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QString foldAscii(QString text)
{
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    }
    return text;
}

qint64 position(const QString &text, const QString &mark)
{
    if (mark.isEmpty())
        return 0;
    return foldAscii(text).indexOf(foldAscii(mark), 0, Qt::CaseSensitive) + 1;
}

QString copy(const QString &text, qint64 p, qint64 n)
{
    if (p < 1)
        p = 1;
    if (n < 0 || p > text.size())
        return {};
    return text.mid(qsizetype(p - 1), qsizetype(std::min<qint64>(n, text.size() - p + 1)));
}

QString reference(QString &w, const QString &s, const QString &e, int k)
{
    const qint64 a = position(w, s);
    if (a == 0)
        return {};
    w = copy(w, a + s.size() + k, std::numeric_limits<qint64>::max());
    const qint64 d = position(w, e);
    const QString result = copy(w, 1, d - 1);
    w = copy(w, d + k, std::numeric_limits<qint64>::max());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0 picks the shift: mostly 0, as every caller passes, sometimes any int.
    int k = 0;
    size_t at = 1;
    if (data[0] & 1) {
        if (size < at + 4)
            return 0;
        std::memcpy(&k, data + at, 4);
        at += 4;
    }
    if (size < at + 2)
        return 0;
    const size_t sLength = data[at++] % 8;
    const size_t eLength = data[at++] % 8;
    const size_t units = (size - at) / 2;
    QString all(qsizetype(units), Qt::Uninitialized);
    std::memcpy(all.data(), data + at, units * 2);
    // Narrow most code units into ASCII so that marks are found often.
    if (data[0] & 2) {
        for (QChar &c : all)
            c = QChar(char16_t(c.unicode() % 128));
    }
    const QString s = all.left(qsizetype(sLength));
    const QString e = all.mid(qsizetype(sLength), qsizetype(eLength));
    QString w = all.mid(qsizetype(sLength + eLength));

    QString expectedW = w;
    const QString expected = reference(expectedW, s, e, k);
    const QString result = CutBetween(w, s, e, k);
    if (result != expected || w != expectedW)
        std::abort();
    return 0;
}
