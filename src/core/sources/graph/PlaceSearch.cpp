#include "PlaceSearch.h"

#include "mail/SiteContacts.h"
#include "net/PageDownloader.h"
#include "places/ResultModel.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/DirectoryFailure.h"
#include "sources/PlaceSourceContext.h"
#include "sources/graph/PlaceParser.h"
#include "text/AsciiScan.h"
#include "text/UUtilities.h"

#include <QCoreApplication>

namespace {

const QString &placeStart()
{
    static const QString mark = QStringLiteral("{\"id\":\"");
    return mark;
}

LeadRow rowOf(const QString &Category, const QString &Location, const PlaceRecord &p)
{
    LeadRow row;
    row[ColCategory] = Category;
    row[ColLocation] = Location;
    row[ColBusinessName] = p.BBusinessName;
    row[ColReviews] = p.BTalkingAbout;
    row[ColCheckins] = p.BCheckins;
    row[ColFullAddress] = p.BFAddress;
    row[ColAddress] = p.BAddress;
    row[ColCity] = p.BCity;
    row[ColState] = p.BState;
    row[ColZipCode] = p.BZip;
    row[ColCountry] = p.BCountry;
    row[ColPhone] = p.BPhone;
    row[ColEmail] = p.BEmail;
    row[ColWebsite] = p.BWeb;
    row[ColLatitude] = p.BLat;
    row[ColLongitude] = p.BLong;
    row[ColMapLink] = p.BMapLink;
    row[ColDetailsLink] = p.BDetails;
    row[PlaceIdValue] = p.FBID;
    return row;
}

void processPlace(PlaceSourceContext &session, const QString &Category, const QString &Location,
    const QString &item)
{
    PlaceRecord p;
    ParseInitialProfile(session, item, p);
    if (!session.claimPlace(p.FBID))
        return;
    // A place without a name is not listed, but its web site is read all the same, as it
    // always was: the requests a search makes do not depend on what a place is called.
    const bool harvest
        = p.BEmail.isEmpty() && session.settings().cExtractEmails && !p.BWeb.isEmpty();
    p.BBusinessName = DecodeUnicode(p.BBusinessName);
    p.BFAddress = DecodeUnicode(p.BFAddress);
    p.BAddress = DecodeUnicode(p.BAddress);
    p.BCity = DecodeUnicode(p.BCity);
    p.BState = DecodeUnicode(p.BState);
    session.harvestThenList(rowOf(Category, Location, p), harvest ? p.BWeb : QString(),
        [harvest](LeadRow &row, const SiteHarvest &site) {
            if (harvest) {
                row[ColEmail] = site.emails;
                row[ColEmailSource] = site.emailSources;
                addSiteContacts(row, site);
            }
            return !row[ColBusinessName].isEmpty();
        });
}

} // namespace

QString firstPageUrl(const QString &endpoint, const QString &Category, const QString &Latitude,
    const QString &Longitude, const QString &token, int Radius)
{
    QString url = endpoint + QStringLiteral("?limit=100&type=place&center=") + Latitude
        + QLatin1Char(',') + Longitude + QStringLiteral("&q=") + EncodeURLParam(Category)
        + QStringLiteral("&access_token=") + token;
    // The distance is left out altogether for 0 or less, not sent as zero.
    if (Radius > 0)
        url += QStringLiteral("&distance=") + QString::number(Radius);
    // parsePlaceFields cuts by these field names and placeItems ends an item at rating_count, so a
    // change to this list has to be matched there.
    url += QStringLiteral("&fields=id,name,checkins,link,phone,website,single_line_address,"
                          "location,rating_count,overall_start_rating");
    return url;
}

QStringList placeItems(const QString &page)
{
    const QStringView text(page);
    const QString &start = placeStart();
    const QString rating = QStringLiteral("rating_count");
    QStringList items;
    AsciiScan::Cursor W(text);
    AsciiScan::MarkFinder ratings(text, rating);
    while (AsciiScan::indexOf(text, start, W.position(), Qt::CaseSensitive) >= 0) {
        const qsizetype a = AsciiScan::indexOf(text, start, W.position());
        const qsizetype body = a + start.size();
        const qsizetype nextRating = ratings.from(body);
        const qsizetype nextPlace = AsciiScan::indexOf(text, start, body, Qt::CaseSensitive);
        // Without this test an object lacking rating_count would run on to the next one's and
        // swallow that place. In {"id":"1","name":"A"},{"id":"2","rating_count":5} the first item
        // ends where the second object starts, and both are returned.
        if (nextRating < 0 || (nextPlace >= 0 && nextPlace < nextRating)) {
            // No rating_count before the next place object: this object ends there.
            const qsizetype end = nextPlace >= 0 ? nextPlace : text.size();
            items.append(start + text.mid(body, end - body).toString());
            W.setPosition(end);
            continue;
        }
        // The cuts leave out the marks themselves, so the item is put together again from its
        // parts: for the second object above, A is 2"," and B is ":5.
        const QString A = W.cut(start, rating);
        const QString B = W.cut(rating, u"}");
        items.append(start + A + rating + B + QLatin1Char('}'));
    }
    return items;
}

bool pageCursor(const QString &page, QString &cursor)
{
    const QString mark = QStringLiteral("\"after\":");
    // The missing mark is what ends the paging in MakeSearch; the cursor is then left as the
    // caller had it.
    if (!page.contains(mark, Qt::CaseSensitive))
        return false;
    QString W = page;
    const QString quote = QStringLiteral("\"");
    CutBetween(W, mark, quote);
    cursor = CutBetween(W, quote, quote);
    return true;
}

SearchEnd MakeSearch(PlaceSourceContext &session, const QString &Category, const QString &Location,
    const QString &Latitude, const QString &Longitude, int Radius)
{
    const QString first = firstPageUrl(
        session.services().graphUrl, Category, Latitude, Longitude, session.FBToken, Radius);
    QString current = first;
    int pageNumber = 0;
    bool hadCursor = true;
    while (hadCursor && !session.shouldStop()) {
        ++pageNumber;
        session.setStatusText(1, QStringLiteral("Page: ") + QString::number(pageNumber));
        QString page;
        if (!session.IdHTTP1().DownloadURL(current, page, true)) {
            // Pages that never came are places never listed: the run did not finish.
            if (pageNumber == 1 || session.shouldStop())
                return {};
            return directoryFailed(QStringLiteral("place search"),
                failedRequestCause(session.IdHTTP1().lastHttpStatus())
                    + QStringLiteral(" on page %1.").arg(QString::number(pageNumber)));
        }
        const QStringList items = placeItems(page);
        for (const QString &item : items) {
            if (session.shouldStop())
                break;
            processPlace(session, Category, Location, item);
            QCoreApplication::processEvents();
        }
        QString cursor;
        hadCursor = pageCursor(page, cursor);
        current = first + QStringLiteral("&after=") + cursor;
    }
    return {};
}
