/*
 * Reads the links of a page and keeps those that match keywords, in two ways built on the same
 * reader. forEachLink walks the page once and passes each address with its anchor text to a
 * callback. FindContactPages keeps the address as written and completes the whole list by joining
 * text at the end, while chooseContactPages resolves each link as a URL, filters it by scheme,
 * site and file type, and sorts it into two groups before cutting to the limit. Keywords and texts
 * are lowered before they are compared.
 */
#include "ContactPages.h"

#include "text/AsciiScan.h"

#include <QSet>
#include <QUrl>

namespace {

// CutBetween with a shift of 0 on the working text that starts at position.
QString cut(QStringView text, qsizetype &position, AsciiScan::MarkFinder &start,
    qsizetype startLength, AsciiScan::MarkFinder &end)
{
    const qsizetype a = start.from(position);
    if (a < 0)
        return {};
    // Moves on even if the end mark is then missing, so the caller does not meet the same start
    // mark again. After a full cut position is at the end mark, not behind it; without a start
    // mark it does not move.
    position = a + startLength;
    const qsizetype d = end.from(position);
    if (d < 0)
        return {};
    const QString result = text.mid(position, d - position).toString();
    position = d;
    return result;
}

// Both sides must be lowered already, as the search is case-sensitive. A keyword also counts
// inside a longer word: "team" is found in "steam".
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

// Every href attribute of a page, as FindContactPages reads them: the address exactly as written
// and the anchor text behind it.
template <typename OnLink> void forEachLink(const QString &ASource, OnLink onLink)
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
    qsizetype position = 0;
    for (;;) {
        const qsizetype atDouble = doubleStart.from(position);
        const qsizetype atSingle = singleStart.from(position);
        if (atDouble < 0 && atSingle < 0)
            break;
        // The nearer mark goes first, which keeps the links in page order: with atSingle 40 and
        // atDouble 90 the single-quoted one is read.
        const bool useDouble = atSingle < 0 || (atDouble >= 0 && atDouble < atSingle);
        const QString address = useDouble
            ? cut(text, position, doubleStart, doubleMark.size(), doubleQuote)
            : cut(text, position, singleStart, singleMark.size(), singleQuote);
        // The anchor is the text between the next ">" and the "<" after it. <a href="/k">Hilfe</a>
        // gives "/k" and "Hilfe"; with a <b> directly behind the link's tag the anchor is empty.
        // An empty address reads no anchor, so position stays where the address ended.
        const QString anchor
            = address.isEmpty() ? QString() : cut(text, position, tagEnd, 1, tagStart);
        onLink(address, anchor);
    }
}

QString withoutWww(const QString &host)
{
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

bool isFileLink(const QUrl &url)
{
    // path() leaves out the query, and only the part behind the last "/" counts: "/v1.2/kontakt"
    // has no extension, "/docs/Info.PDF" has "pdf".
    const QString path = url.path();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QSet<QString> files = { QStringLiteral("css"), QStringLiteral("js"),
        QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
        QStringLiteral("svg"), QStringLiteral("webp"), QStringLiteral("ico"), QStringLiteral("pdf"),
        QStringLiteral("zip"), QStringLiteral("mp4") };
    return files.contains(AsciiScan::toLower(QStringView(name).mid(dot + 1)));
}

bool isNeverFetched(const QString &address)
{
    // Tests the address before it is resolved, since "#top" or an empty one would then become the
    // page itself. The caller trims it first; a leading blank would hide the prefixes.
    const QString lower = AsciiScan::toLower(address);
    return lower.isEmpty() || lower.startsWith(QLatin1Char('#'))
        || lower.startsWith(QLatin1String("mailto:")) || lower.startsWith(QLatin1String("tel:"))
        || lower.startsWith(QLatin1String("javascript:"))
        || lower.startsWith(QLatin1String("data:"));
}

} // namespace

QStringList thoroughContactKeywords()
{
    // Keywords match as parts of words, so "contact" covers "contacts"; "contato" and "contatti"
    // do not contain it and need entries of their own.
    return { QStringLiteral("contact"), QStringLiteral("support"), QStringLiteral("call"),
        QStringLiteral("email"), QStringLiteral("directions"), QStringLiteral("customer service"),
        QStringLiteral("help"), QStringLiteral("client services"), QStringLiteral("support"),
        QStringLiteral("help"), QStringLiteral("affiliates"), QStringLiteral("resellers"),
        QStringLiteral("survey"), QStringLiteral("about"), QStringLiteral("kontakt"),
        QStringLiteral("impressum"), QStringLiteral("imprint"), QStringLiteral("contacto"),
        QStringLiteral("contato"), QStringLiteral("contatti"), QStringLiteral("contactez"),
        QStringLiteral("legal"), QStringLiteral("team") };
}

QStringList chooseContactPages(const QString &page, const QUrl &finalUrl,
    const QStringList &anchorKeywords, const QStringList &urlKeywords)
{
    const QStringList anchorLowered = lowered(anchorKeywords);
    const QStringList urlLowered = lowered(urlKeywords);
    // These decide only the order: a link gets this far by matching the caller's keywords.
    static const QStringList contactWords = { QStringLiteral("contact"), QStringLiteral("kontakt"),
        QStringLiteral("impressum"), QStringLiteral("imprint") };
    const QString site = withoutWww(finalUrl.host().toLower());
    // Links are compared without their fragments, so the page's own address must lose its fragment
    // too.
    const QUrl home = finalUrl.adjusted(QUrl::RemoveFragment);

    QStringList first;
    QStringList rest;
    // The home page is read already.
    QSet<QString> held { AsciiScan::toLower(home.toString(QUrl::FullyEncoded)) };
    forEachLink(page, [&](const QString &written, const QString &anchor) {
        const QString lowerAnchor = AsciiScan::toLower(anchor);
        const QString lowerAddress = AsciiScan::toLower(written);
        if (!holdsKeyword(lowerAnchor, anchorLowered) && !holdsKeyword(lowerAddress, urlLowered))
            return;
        // HTML allows blanks around an address and writes "&" as "&amp;" in attributes.
        QString address = written.trimmed();
        address.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        if (isNeverFetched(address))
            return;
        const QUrl url = finalUrl.resolved(QUrl(address)).adjusted(QUrl::RemoveFragment);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || withoutWww(url.host().toLower()) != site || isFileLink(url))
            return;
        const QString full = url.toString(QUrl::FullyEncoded);
        QString key = AsciiScan::toLower(full);
        if (held.contains(key))
            return;
        held.insert(std::move(key));
        // The key was moved into the set, so the lowered address is made anew.
        const QString lowerFull = AsciiScan::toLower(full);
        (holdsKeyword(lowerFull, contactWords) || holdsKeyword(lowerAnchor, contactWords) ? first
                                                                                          : rest)
            .append(full);
    });
    first += rest;
    // Cutting after the join drops the less likely pages first: 5 in first and 10 in rest make 15,
    // of which the 5 and the first 7 others stay.
    if (first.size() > kMaxThoroughContactPages)
        first.resize(kMaxThoroughContactPages);
    return first;
}

void FindContactPages(const QString &ASource, const QStringList &lAnchors, const QStringList &lURLs,
    const QString &WebsiteUrl, QStringList &ContactPagesList)
{
    const QStringList anchorKeywords = lowered(lAnchors);
    const QStringList urlKeywords = lowered(lURLs);

    // Filled with what the caller's list already holds; repeats are told by the address as
    // written, before the loop below completes it.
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

    forEachLink(ASource, [&](const QString &address, const QString &anchor) {
        // Each keyword list adds the address at most once, and the list ignores repeats anyway.
        if (holdsKeyword(AsciiScan::toLower(anchor), anchorKeywords))
            add(address);
        if (holdsKeyword(AsciiScan::toLower(address), urlKeywords))
            add(address);
    });

    // Runs over the entries the caller passed in as well, not just the new ones; those that
    // already hold a scheme keep their text.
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
