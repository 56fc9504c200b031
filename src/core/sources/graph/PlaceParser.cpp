#include "PlaceParser.h"

#include "mail/EmailScanner.h"
#include "net/PageDownloader.h"
#include "settings/Settings.h"
#include "sources/PlaceSourceContext.h"
#include "text/UUtilities.h"

namespace {

// Each field is cut from the whole object, so fields may stand in any order.
QString field(const QString &item, const QString &start, const QString &end)
{
    // CutBetween consumes the string it is given, so each cut works on its own copy and a later
    // field can still find a mark that stands earlier.
    QString W = item;
    return CutBetween(W, start, end);
}

// A quoted value behind a mark that must stand in exactly this letter case; blanks between the
// colon and the opening quote are passed over, escaped slashes come back as slashes.
QString quotedValue(const QString &item, const QString &mark)
{
    if (!item.contains(mark, Qt::CaseSensitive))
        return {};
    QString W = item;
    const QString quote = QStringLiteral("\"");
    // This cut stops in front of the opening quote, which the next cut then needs as its start
    // mark.
    CutBetween(W, mark, quote);
    return RemoveBackslashes(CutBetween(W, quote, quote));
}

QString tidyWebsite(QString web)
{
    if (!web.isEmpty() && !web.startsWith(QLatin1String("http://"))
        && !web.startsWith(QLatin1String("https://")))
        web.prepend(QLatin1String("http://"));
    web = trimControls(web);
    const qsizetype blank = web.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        web.truncate(blank);
    return web;
}

QString detailsLink(QString link)
{
    // An empty link must stay empty, because ParseInitialProfile takes that as the sign that there
    // is no page to fetch.
    if (link.isEmpty())
        return link;
    link += QLatin1String("?sk=info");
    link.replace(QLatin1String("http:"), QLatin1String("https:"));
    return link;
}

// The address as the row shows it, its escapes decoded: the link searches for the letters, not
// for "\u00e3". Blanks become "+"; of the rest only what would end the query text or change what
// it says is encoded.
QString mapLink(QString address)
{
    address.replace(QLatin1Char('%'), QLatin1String("%25"));
    address.replace(QLatin1Char('+'), QLatin1String("%2B"));
    address.replace(QLatin1Char('&'), QLatin1String("%26"));
    address.replace(QLatin1Char('#'), QLatin1String("%23"));
    address.replace(QLatin1Char(' '), QLatin1Char('+'));
    return QStringLiteral("http://maps.google.com/maps?q=") + address;
}

} // namespace

PlaceRecord parsePlaceFields(const QString &SourceItem)
{
    const QString quote = QStringLiteral("\"");
    const QString comma = QStringLiteral(",");
    PlaceRecord p;
    p.FBID = field(SourceItem, QStringLiteral("id\":\""), quote);
    p.BBusinessName = field(SourceItem, QStringLiteral("name\":\""), quote);
    p.BCheckins = field(SourceItem, QStringLiteral("checkins\":"), comma);
    p.BDetails = detailsLink(quotedValue(SourceItem, QStringLiteral("\"link\":")));
    p.BPhone = field(SourceItem, QStringLiteral("phone\":\""), quote);
    p.BWeb = tidyWebsite(quotedValue(SourceItem, QStringLiteral("\"website\":")));
    p.BFAddress = field(SourceItem, QStringLiteral("single_line_address\":\""), quote);
    p.BAddress = field(SourceItem, QStringLiteral("street\":\""), quote);
    p.BCity = field(SourceItem, QStringLiteral("city\":\""), quote);
    p.BState = field(SourceItem, QStringLiteral("state\":\""), quote);
    p.BZip = field(SourceItem, QStringLiteral("zip\":\""), quote);
    p.BCountry = field(SourceItem, QStringLiteral("country\":\""), quote);
    p.BLat = field(SourceItem, QStringLiteral("latitude\":"), comma);
    p.BLong = field(SourceItem, QStringLiteral("longitude\":"), comma);
    p.BTalkingAbout = field(SourceItem, QStringLiteral("rating_count\":"), QStringLiteral("}"));
    if (!p.BFAddress.isEmpty())
        p.BMapLink = mapLink(DecodeUnicode(p.BFAddress));
    return p;
}

QString emailsFromDetailsPage(QStringList &EmailList, QString page, const QString &delimiter)
{
    EmailList.clear();
    // The page may write the at sign as this entity, and the scan for addresses needs the plain
    // character.
    page.replace(QLatin1String("&#064;"), QLatin1String("@"));
    ExtractEmailsFromPage(EmailList, page);
    SortUnique(EmailList);
    return joinEmails(EmailList, delimiter);
}

void ParseInitialProfile(PlaceSourceContext &session, const QString &SourceItem, PlaceRecord &place)
{
    place = parsePlaceFields(SourceItem);
    if (place.BDetails.isEmpty())
        return;
    QString page;
    if (!session.IdHTTP1().DownloadURL(place.BDetails, page, false))
        return;
    QStringList EmailList;
    place.BEmail = emailsFromDetailsPage(EmailList, page, session.settings().eDelimiter);
}
