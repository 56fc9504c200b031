#include "UUtilities.h"

#include "AsciiScan.h"

#include <QCollator>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr qint64 kToEnd = std::numeric_limits<qint64>::max();

// Substring from 1-based position p, n code units long: a p below 1 counts as 1 (n is not
// reduced for it), a p beyond the end or a negative n gives the empty text, an n past the end
// stops at the end. 64-bit arithmetic so that no shift can overflow.
QString substring(const QString &text, qint64 p, qint64 n)
{
    if (n < 0)
        return {};
    if (p < 1)
        p = 1;
    const qint64 length = text.size();
    if (p > length)
        return {};
    const qint64 available = length - p + 1;
    return text.mid(qsizetype(p - 1), qsizetype(std::min(n, available)));
}

// 1-based position of the leftmost occurrence of mark in text with the ASCII letters folded and
// every other code unit compared exactly; 0 when absent. An empty mark is never found.
qint64 findFolded(const QString &text, const QString &mark)
{
    return AsciiScan::indexOf(text, mark) + 1;
}

bool keptInUrl(char16_t c)
{
    return c == u'&' || (c >= u'-' && c <= u'9') || (c >= u'A' && c <= u'Z')
        || (c >= u'a' && c <= u'z');
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The content of one JSON string whose quotes have been stripped: every escape must be one of
// JSON's, and no double quote may stand unescaped. Characters other than these (control
// characters included) are taken as they stand. False when the text is not such a string.
bool decodeJsonStringContent(const QString &content, QString *decoded)
{
    QString out;
    out.reserve(content.size());
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = content.at(i);
        if (c == u'"')
            return false; // the string would end here and text would follow it
        if (c != u'\\') {
            out.append(c);
            continue;
        }
        if (++i >= n)
            return false; // the escape would swallow the closing quote
        switch (content.at(i).unicode()) {
        case u'"':
            out.append(u'"');
            break;
        case u'\\':
            out.append(u'\\');
            break;
        case u'/':
            out.append(u'/');
            break;
        case u'b':
            out.append(u'\b');
            break;
        case u'f':
            out.append(u'\f');
            break;
        case u'n':
            out.append(u'\n');
            break;
        case u'r':
            out.append(u'\r');
            break;
        case u't':
            out.append(u'\t');
            break;
        case u'u': {
            if (n - i - 1 < 4)
                return false;
            int value = 0;
            for (int d = 1; d <= 4; ++d) {
                const int h = hexValue(content.at(i + d).unicode());
                if (h < 0)
                    return false;
                value = value * 16 + h;
            }
            out.append(QChar(char16_t(value)));
            i += 4;
            break;
        }
        default:
            return false;
        }
    }
    *decoded = out;
    return true;
}

} // namespace

QString CutBetween(QString &W, const QString &startMark, const QString &endMark, int k)
{
    // Own copies (cheap, shared): a caller may pass W itself as a mark.
    const QString S = startMark;
    const QString E = endMark;
    const qint64 a = findFolded(W, S);
    if (a == 0)
        return {};
    W = substring(W, a + S.size() + k, kToEnd);
    const qint64 d = findFolded(W, E);
    const QString result = substring(W, 1, d - 1);
    W = substring(W, d + k, kToEnd);
    return result;
}

QString EncodeURLParam(const QString &T)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    QString result;
    result.reserve(T.size() * 3);
    for (const QChar ch : T) {
        const char16_t c = ch.unicode();
        if (keptInUrl(c)) {
            result.append(ch);
            continue;
        }
        result.append(u'%');
        if (c > 0xFFF)
            result.append(QChar(digits[(c >> 12) & 0xF]));
        if (c > 0xFF)
            result.append(QChar(digits[(c >> 8) & 0xF]));
        result.append(QChar(digits[(c >> 4) & 0xF]));
        result.append(QChar(digits[c & 0xF]));
    }
    return result;
}

QString RemoveLineBreaks(const QString &T)
{
    QString text = T;
    text.remove(u'\r');
    text.remove(u'\n');
    return trimControls(text);
}

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString RemoveBackslashes(const QString &T)
{
    QString text = T;
    text.remove(u'\\');
    return text;
}

void SplitText(const QString &T, const QString &D, QStringList &L)
{
    L.clear();
    if (D.isEmpty()) {
        L.append(T);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = T.indexOf(D, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        L.append(T.mid(from, at - from));
        from = at + D.size();
    }
    L.append(T.mid(from));
}

// A QStringList cannot carry the "sorted, duplicates ignored" properties that the list takes on
// here, so they last only until the list is next changed. Every caller sorts again with this
// routine before it reads the list, which gives the same entries in the same order.
void SortUnique(QStringList &L)
{
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps the list's own order among entries that compare equal, so the form
    // that stays is the first one met, not an accident of the sort.
    std::stable_sort(L.begin(), L.end(),
        [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    QStringList unique;
    unique.reserve(L.size());
    for (const QString &entry : std::as_const(L)) {
        if (unique.isEmpty() || collator.compare(unique.constLast(), entry) != 0)
            unique.append(entry);
    }
    L = unique;
}

void Delay(int ms)
{
    QElapsedTimer clock; // monotonic: a change of the wall clock neither shortens nor stretches it
    clock.start();
    QCoreApplication *app = QCoreApplication::instance();
    for (;;) {
        if (app)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 remaining = qint64(ms) - clock.elapsed();
        if (remaining <= 0)
            return;
        if (!app) {
            QThread::msleep(std::min<qint64>(remaining, 10));
            continue;
        }
        // Rather than spin, wait in an event loop that wakes for every event and at the end of
        // the time, so the window stays responsive without keeping a processor busy.
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(remaining));
        // exec() returns at once while the application is quitting; do not spin then.
        if (loop.exec(QEventLoop::AllEvents) < 0)
            QThread::msleep(std::min<qint64>(remaining, 10));
    }
}

QString DecodeUnicode(const QString &AString)
{
    QString result = AString;
    QString decoded;
    if (decodeJsonStringContent(AString, &decoded)) {
        result = QStringLiteral("\"");
        for (const QChar c : std::as_const(decoded)) {
            if (c == u'"')
                result.append(u'\\');
            result.append(c);
        }
        result.append(u'"');
    }
    result.remove(u'"');
    return result;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}
