#include "ContactPages.h"

#include "text/AsciiScan.h"

#include <QSet>

namespace {

// CutBetween with a shift of 0 on the working text that starts at position.
QString cut(QStringView text, qsizetype &position, AsciiScan::MarkFinder &start, qsizetype startLength,
    AsciiScan::MarkFinder &end)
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
    AsciiScan::MarkFinder doubleStart(text, doubleMark);
    AsciiScan::MarkFinder singleStart(text, singleMark);
    AsciiScan::MarkFinder doubleQuote(text, u"\"");
    AsciiScan::MarkFinder singleQuote(text, u"'");
    AsciiScan::MarkFinder tagEnd(text, u">");
    AsciiScan::MarkFinder tagStart(text, u"<");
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
