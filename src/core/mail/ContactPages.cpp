#include "ContactPages.h"

#include "text/AsciiScan.h"

#include <QSet>

namespace {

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

// CutBetween with a shift of 0 on the working text that starts at position.
QString cut(QStringView text, qsizetype &position, MarkFinder &start, qsizetype startLength,
    MarkFinder &end)
{
    const qsizetype a = start.from(position);
    if (a < 0)
        return {};
    position = a + startLength;
    const qsizetype d = end.from(position);
    if (d < 0)
        return {};
    const QString result = text.mid(position, d - position).toString();
    position = d;
    return result;
}

bool holdsKeyword(const QString &lowered, const QStringList &loweredKeywords)
{
    for (const QString &keyword : loweredKeywords) {
        if (AsciiScan::indexOf(lowered, keyword, 0, Qt::CaseSensitive) >= 0)
            return true;
    }
    return false;
}

QStringList lowered(const QStringList &list)
{
    QStringList result;
    for (const QString &entry : list)
        result.append(AsciiScan::toLower(entry));
    return result;
}

} // namespace

void FindContactPages(const QString &ASource, const QStringList &lAnchors, const QStringList &lURLs,
    const QString &WebsiteUrl, QStringList &ContactPagesList)
{
    const QStringView text(ASource);
    const QString doubleMark = QStringLiteral("href=\"");
    const QString singleMark = QStringLiteral("href='");
    MarkFinder doubleStart(text, doubleMark);
    MarkFinder singleStart(text, singleMark);
    MarkFinder doubleQuote(text, u"\"");
    MarkFinder singleQuote(text, u"'");
    MarkFinder tagEnd(text, u">");
    MarkFinder tagStart(text, u"<");
    const QStringList anchorKeywords = lowered(lAnchors);
    const QStringList urlKeywords = lowered(lURLs);

    QSet<QString> held;
    for (const QString &entry : std::as_const(ContactPagesList))
        held.insert(AsciiScan::toLower(entry));
    const auto add = [&](const QString &address) {
        QString key = AsciiScan::toLower(address);
        if (held.contains(key))
            return;
        held.insert(std::move(key));
        ContactPagesList.append(address);
    };

    qsizetype position = 0;
    for (;;) {
        const qsizetype atDouble = doubleStart.from(position);
        const qsizetype atSingle = singleStart.from(position);
        if (atDouble < 0 && atSingle < 0)
            break;
        const bool useDouble = atSingle < 0 || (atDouble >= 0 && atDouble < atSingle);
        const QString address = useDouble
            ? cut(text, position, doubleStart, doubleMark.size(), doubleQuote)
            : cut(text, position, singleStart, singleMark.size(), singleQuote);
        const QString anchor
            = address.isEmpty() ? QString() : cut(text, position, tagEnd, 1, tagStart);
        // Each keyword list adds the address at most once, and the list ignores repeats anyway.
        if (holdsKeyword(AsciiScan::toLower(anchor), anchorKeywords))
            add(address);
        if (holdsKeyword(AsciiScan::toLower(address), urlKeywords))
            add(address);
    }

    for (QString &entry : ContactPagesList) {
        if (entry.isEmpty())
            continue;
        QString page = entry;
        if (page.startsWith(QLatin1Char('/')))
            page.remove(0, 1);
        const QString lower = AsciiScan::toLower(page);
        if (!lower.contains(QLatin1String("http://")) && !lower.contains(QLatin1String("https://")))
            page = WebsiteUrl + QLatin1Char('/') + page;
        entry = page;
    }
}
