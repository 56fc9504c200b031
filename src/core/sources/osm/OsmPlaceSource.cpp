/*
 * Runs one search against OpenStreetMap's two services: a geocoder turns the location text into an
 * area, and an Overpass query service then returns the named places inside it. The search begins
 * with geocoding, which looks in its own memory, then in the shared cache, and only then asks a
 * server. Both services go through the same fetch code, which retries a busy server and moves
 * along the configured list, and its result tells the caller whether to read, split, stop or fail.
 * An area the query service cannot answer whole is split into quadrants until each part can be
 * read. Geocoding requests first take a turn in the cache, so its pacing holds between programs.
 */
#include "OsmPlaceSource.h"

#include "net/PageDownloader.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/DirectoryFailure.h"
#include "sources/ListPlace.h"
#include "sources/PlaceSourceContext.h"
#include "sources/osm/OsmAnswers.h"
#include "sources/osm/OsmGeocodingCache.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <vector>

// What the directory knows of one of its two services.
struct OsmPlaceSource::Service
{
    QString name; // as the closing text names it
    // Tried in this order, so the first one is the preferred server.
    QStringList servers;
    bool post = false; // the query goes as form data to the address itself
    int readTimeoutMs = 0; // 0: the client's default
};

namespace {

// Upper bound, 86400 seconds, for a wait taken from a Retry-After value, so that a huge number or
// a far-off date cannot yield more than a day.
constexpr qint64 kLongestWaitSeconds = 24 * 3600;

bool isBusyStatus(int status)
{
    // Too Many Requests and Gateway Timeout both mean that the same request may succeed later.
    // fetch() has to test this before its check for 500 and above, or a 504 would go to the next
    // server without a retry.
    return status == 429 || status == 504;
}

// An HTTP date in its one preferred form (RFC 9110, 5.6.7): "Sun, 06 Nov 1994 08:49:37 GMT".
QDateTime imfFixdate(const QString &text)
{
    // Anchored at both ends, so trailing text or another zone gives no match. The weekday is only
    // checked for its spelling, not against the date.
    static const QRegularExpression form(
        QStringLiteral("^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d\\d) "
                       "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\\d{4}) "
                       "(\\d\\d):(\\d\\d):(\\d\\d) GMT$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    static const QStringList months { QStringLiteral("Jan"), QStringLiteral("Feb"),
        QStringLiteral("Mar"), QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
        QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"), QStringLiteral("Oct"),
        QStringLiteral("Nov"), QStringLiteral("Dec") };
    // The position in the list is zero-based, hence the added 1: "Nov" is at 10 and becomes month
    // 11.
    const QDate date(match.captured(3).toInt(), int(months.indexOf(match.captured(2))) + 1,
        match.captured(1).toInt());
    // 60 seconds is allowed for a leap second and read as the next minute.
    const int second = match.captured(6).toInt();
    // QTime refuses a second of 60, so it is built with 59 and the missing second is added at the
    // end: 23:59:60 becomes 00:00:00 of the next day. A 61 would pass as 59 here and is turned
    // down by the check below.
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), std::min(second, 59));
    if (!date.isValid() || !time.isValid() || second > 60)
        return {};
    return QDateTime(date, time, Qt::UTC).addSecs(second == 60 ? 1 : 0);
}

} // namespace

QByteArray osmUserAgent(const QString &contact)
{
    QByteArray agent = "Quorvex/2.22";
    if (!contact.isEmpty())
        agent += " (" + contact.toUtf8() + ')';
    return agent;
}

// Splits a comma-separated setting and drops blank parts, keeping the order: "a, ,b" gives a and
// b. A blank setting gives an empty list, which fetchFromServers() reports as a missing address.
QStringList osmServers(const QString &configured)
{
    QStringList servers;
    for (const QString &part : configured.split(QLatin1Char(','))) {
        const QString server = part.trimmed();
        if (!server.isEmpty())
            servers.append(server);
    }
    return servers;
}

// Reads a Retry-After value, either a number of seconds or a date, and gives -1 when there is
// nothing usable. Results otherwise lie between 1 and 86400: "0" gives 1, "120" gives 120,
// "100000" gives 86400 and "-5" gives -1.
qint64 retryAfterSeconds(const QByteArray &value, const QDateTime &now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : std::clamp<qint64>(seconds, 1, kLongestWaitSeconds);
    QDateTime when = imfFixdate(QString::fromLatin1(text));
    if (!when.isValid())
        when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!when.isValid())
        return -1;
    // A date already past gives a negative distance, which the clamp raises to 1 rather than
    // letting it pass for the -1 of an unusable value.
    return std::clamp<qint64>(now.secsTo(when), 1, kLongestWaitSeconds);
}

// Clears the file at the default path and the memory shared by the caches of this program.
// Locations an existing OsmPlaceSource holds in m_geocoded stay there.
void clearOsmGeocodingMemory()
{
    OsmGeocodingCache::clear();
}

bool OsmPlaceSource::wait(PlaceSourceContext &context, qint64 ms)
{
    return waitUnlessStopped(context, ms);
}

// Runs one cache operation, repeating it while another program holds the file, and gives false
// only when the wait in between was broken off. The operation may run many times, so it must bear
// repeating, and what it writes to captured variables counts only once this returns true.
bool OsmPlaceSource::useCache(PlaceSourceContext &context, const std::function<void()> &use)
{
    for (;;) {
        use();
        if (!m_cache.busy()) {
            m_cacheHeld.invalidate();
            return true;
        }
        // The clock starts at the first busy call and runs on through later ones until a call
        // finds the file free, so the patience is shared by a row of operations instead of
        // starting afresh with each.
        if (!m_cacheHeld.isValid())
            m_cacheHeld.start();
        if (m_cacheHeld.elapsed() >= m_cacheHeldWaitMs) {
            m_cache.setAlone();
            context.setStatusText(0,
                QStringLiteral(
                    "Geocoding cache in use by another program: pacing this program alone."));
            // With the file given up, this last run works on the program's own memory and cannot
            // be busy, so the caller still gets a proper result.
            use();
            return true;
        }
        if (!wait(context, kCacheRetryMs))
            return false;
    }
}

// Asks for a turn until it gets one. With an interval of 1000 ms and a last request 400 ms ago,
// waitMs is 600; after that wait the turn must be claimed again, since another program may have
// taken it meanwhile.
bool OsmPlaceSource::waitForGeocodingTurn(PlaceSourceContext &context)
{
    for (;;) {
        qint64 waitMs = 0;
        bool claimed = false;
        if (!useCache(context, [&] { claimed = m_cache.claimTurn(m_secondMs, waitMs); }))
            return false;
        if (claimed)
            return !context.shouldStop();
        if (!wait(context, waitMs))
            return false;
    }
}

// Sends one request to one server, repeating it while the server says it is busy. Kept means that
// no request was needed because the answer is now in m_keptMeanwhile and m_keptPlace;
// FailedTryNext and Busy let fetchFromServers() go on to another server, and the other results end
// the round.
OsmPlaceSource::Fetched OsmPlaceSource::fetch(PlaceSourceContext &context, const Service &service,
    const QString &url, const QString &request, QString &answer, QString &cause)
{
    PageDownloader::RequestOptions options;
    options.userAgent = osmUserAgent(context.services().osmContact);
    options.readTimeoutMs = service.readTimeoutMs;
    QString target = url;
    if (service.post) {
        options.post = true;
        // Percent-encoding keeps characters such as & and + in the query from being read as form
        // syntax.
        options.formData = "data=" + QUrl::toPercentEncoding(request);
    } else {
        target = nominatimRequestUrl(url, request);
    }
    const bool geocoding = !service.post;
    PageDownloader &http = context.IdHTTP1();
    for (int retry = 0;; ++retry) {
        if (geocoding) {
            if (!waitForGeocodingTurn(context))
                return Fetched::Stopped;
            // Another program may have stored this very location while this one waited for its
            // turn, so the cache is read again before each request goes out.
            if (!useCache(context, [&] { m_keptMeanwhile = m_cache.lookup(request, m_keptPlace); }))
                return Fetched::Stopped;
            if (m_keptMeanwhile != OsmGeocodingCache::Kept::None)
                return Fetched::Kept;
        }
        const bool done = http.DownloadURL(target, answer, true, options);
        // Comes before any look at the outcome, so that a failed or stopped request also moves the
        // start of the next interval.
        if (geocoding && !useCache(context, [this] { m_cache.requestEnded(); }))
            return Fetched::Stopped;
        if (context.shouldStop())
            return Fetched::Stopped;
        if (done)
            return Fetched::Answer;
        const int status = http.lastHttpStatus();
        if (status == 0) {
            cause = failedRequestCause(status) + QLatin1Char('.');
            return Fetched::FailedTryNext;
        }
        if (!isBusyStatus(status)) {
            cause = failedRequestCause(status) + QLatin1Char('.');
            // A server error may be that server's own trouble, so the next one is tried. A status
            // such as 400 would probably meet the same request elsewhere, so it ends the round.
            return status >= 500 ? Fetched::FailedTryNext : Fetched::Failed;
        }
        switch (waitForBusyService(context, retry, http.lastRetryAfter(), m_secondMs, cause)) {
        case BusyWait::TriesUsedUp:
            return Fetched::Busy;
        case BusyWait::Stopped:
            return Fetched::Stopped;
        case BusyWait::Waited:
            break;
        }
    }
}

// Tries the servers in order until one gives a result that settles the matter. Busy is returned
// only when each server was busy; one busy and one failed give FailedTryNext. The difference
// matters to search(), which answers Busy by splitting the area and a failure by ending.
OsmPlaceSource::Fetched OsmPlaceSource::fetchFromServers(PlaceSourceContext &context,
    const Service &service, const QString &request, QString &answer, QString &cause)
{
    if (service.servers.isEmpty()) {
        cause = QStringLiteral("has no address in services.ini.");
        return Fetched::Failed;
    }
    Fetched fetched = Fetched::Failed;
    bool allBusy = true;
    for (const QString &server : service.servers) {
        fetched = fetch(context, service, server, request, answer, cause);
        if (fetched != Fetched::FailedTryNext && fetched != Fetched::Busy)
            return fetched;
        allBusy = allBusy && fetched == Fetched::Busy;
    }
    return allBusy ? Fetched::Busy : Fetched::FailedTryNext;
}

// Fills area and found from the nearest source that knows the location. A stopped search also
// returns an empty end, with found left as it was, so the caller must check shouldStop() before
// relying on found.
SearchEnd OsmPlaceSource::geocode(
    PlaceSourceContext &context, const QString &Location, NominatimPlace &area, bool &found)
{
    const auto remembered = m_geocoded.constFind(Location);
    if (m_rememberLocations && remembered != m_geocoded.cend()) {
        found = remembered->found;
        area = remembered->area;
        return {};
    }
    const Service geocoder { QStringLiteral("geocoder"),
        osmServers(context.services().nominatimUrl) };
    OsmGeocodingCache::Kept kept = OsmGeocodingCache::Kept::None;
    if (!useCache(context, [&] { kept = m_cache.lookup(Location, area); }))
        return {};
    if (kept == OsmGeocodingCache::Kept::None) {
        QString answer, cause;
        switch (fetchFromServers(context, geocoder, Location, answer, cause)) {
        case Fetched::Kept:
            kept = m_keptMeanwhile;
            area = m_keptPlace;
            break;
        case Fetched::Stopped:
            return {};
        case Fetched::Failed:
        case Fetched::FailedTryNext:
        case Fetched::Busy:
            return directoryFailed(geocoder.name, cause);
        case Fetched::Answer:
            break;
        }
        // Still None means that fetch() brought a fresh answer to parse; a place found in the
        // cache during the wait skips this.
        if (kept == OsmGeocodingCache::Kept::None) {
            switch (parseNominatimAnswer(answer.toUtf8(), area)) {
            case NominatimOutcome::Found:
                if (!useCache(context, [&] { m_cache.keep(Location, &area); }))
                    return {};
                kept = OsmGeocodingCache::Kept::Found;
                break;
            case NominatimOutcome::NotFound:
                // A location without a result is stored too, so that asking for it again costs no
                // request while the entry lasts.
                if (!useCache(context, [&] { m_cache.keep(Location, nullptr); }))
                    return {};
                kept = OsmGeocodingCache::Kept::NotFound;
                break;
            case NominatimOutcome::Unreadable:
                return directoryFailed(
                    geocoder.name, QStringLiteral("gave an answer that cannot be read."));
            }
        }
    }
    found = kept == OsmGeocodingCache::Kept::Found;
    // Stops and failures have returned by now, so only settled outcomes are remembered and the
    // others are asked for again.
    if (m_rememberLocations)
        m_geocoded.insert(Location, { found, area });
    return {};
}

bool OsmPlaceSource::startSearch(
    PlaceSourceContext &context, const QString &Location, NominatimPlace &area, SearchEnd &end)
{
    // Every run looks at the file again: whoever held it may be done by now.
    beginSearch();
    bool found = false;
    end = geocode(context, Location, area, found);
    // Checked before found, because a stopped geocoding leaves it false and would otherwise be
    // reported as a location that does not exist.
    if (end.failed || context.shouldStop())
        return false;
    if (!found) {
        end = QStringLiteral("Location not found: ") + Location;
        return false;
    }
    context.setRunRegion(area.countryCode);
    context.setStatusText(1, QStringLiteral("Page: 1"));
    return true;
}

SearchEnd OsmPlaceSource::search(
    PlaceSourceContext &context, const QString &Category, const QString &Location, int Radius)
{
    // The server ends a query at its [timeout:]; the answer may still take a while to arrive.
    const Service querying { QStringLiteral("query service"),
        osmServers(context.services().overpassUrl), true,
        (kOverpassQueryTimeoutSeconds + 30) * 1000 };

    NominatimPlace area;
    SearchEnd notStarted;
    if (!startSearch(context, Location, area, notStarted))
        return notStarted;
    // An area the server cannot answer whole is read in tiles: the tiles still to read, in the
    // order their places are listed. A tile that is cut again gives way to its quadrants.
    std::vector<OsmTile> tiles { osmSearchTile(area, Radius) };
    bool tiled = false;
    // A place on the edge of two tiles comes in both answers.
    QSet<QString> listedHere;
    int placesExpected = 0;
    QString lastRemark;
    // Listing is quick next to a download: the window gets its events every frame or so, not
    // after every row.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (size_t next = 0; next < tiles.size();) {
        if (tiled) {
            context.setStatusText(0,
                QStringLiteral("Area %1 of %2")
                    .arg(QString::number(next + 1), QString::number(tiles.size())));
        }
        QString answer, cause;
        // Until the first cut the query covers the area itself, and the only tile serves just to
        // measure and split it.
        const QString query = overpassQuery(Category, area, Radius, tiled ? &tiles[next] : nullptr);
        OverpassAnswer result;
        bool cut = false;
        switch (fetchFromServers(context, querying, query, answer, cause)) {
        case Fetched::Kept: // only a geocoding answer is kept
        case Fetched::Stopped:
            return {};
        case Fetched::Failed:
        case Fetched::FailedTryNext:
            return directoryFailed(querying.name, cause);
        case Fetched::Busy:
            // Servers that stay busy through the retries are treated like a cut answer: smaller
            // queries may get through where the large one did not.
            cut = true;
            break;
        case Fetched::Answer:
            if (!parseOverpassAnswer(answer.toUtf8(), result))
                return directoryFailed(
                    querying.name, QStringLiteral("gave an answer that cannot be read."));
            cut = isCutOverpassRemark(result.remark);
            if (cut)
                cause = QStringLiteral("cut its answer even for an area of %1 m: ")
                            .arg(QString::number(qRound(osmTileSpanMetres(tiles[next]))))
                    + result.remark;
            break;
        }
        if (cut) {
            // Quadrants have about half the side, so this keeps them from falling below the
            // smallest size. If that were 1000 m, a tile of 2000 m would still be split and one of
            // 1999 m would end the search with the cause.
            if (osmTileSpanMetres(tiles[next]) < 2 * m_smallestTileMetres)
                return directoryFailed(querying.name, cause);
            const std::array<OsmTile, 4> quadrants = osmQuadrants(tiles[next]);
            // The quadrants take the place of their tile and next stays put, so the first of them
            // is read now. With tiles A and B and B cut, the list becomes A, B1, B2, B3, B4. The
            // partial elements of the cut answer are dropped, as the quadrants bring them again.
            tiles.erase(tiles.begin() + qsizetype(next));
            tiles.insert(tiles.begin() + qsizetype(next), quadrants.begin(), quadrants.end());
            tiled = true;
            continue;
        }
        if (!result.remark.isEmpty())
            lastRemark = result.remark;
        ++next;

        // The tiles' answers add up as they come; a place in two tiles is passed over once.
        placesExpected += int(result.elements.size());
        // Counts elements, not distinct places: two tiles of 40 and 30 give 70 even if they share
        // 5, and those 5 are passed over below, so the tally still comes out.
        context.placesExpected(placesExpected);
        for (const OsmElement &element : std::as_const(result.elements)) {
            if (context.shouldStop())
                return {};
            LeadRow row;
            if (!osmRow(Category, Location, element, row)) {
                context.placePassedOver();
                continue;
            }
            if (tiled) {
                if (listedHere.contains(row[PlaceIdValue])) {
                    context.placePassedOver();
                    continue;
                }
                // Has to happen before the row is moved into claimAndList(). The id includes the
                // element's type, so a node and a way with the same number stay apart.
                listedHere.insert(row[PlaceIdValue]);
            }
            claimAndList(context, std::move(row));
            if (context.shouldStop())
                return {};
            if (sinceEvents.elapsed() >= 15) {
                // Handling events can bring in a request to stop, which the check at the top of
                // the next round picks up.
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
        }
    }
    if (!lastRemark.isEmpty())
        return QStringLiteral("Process Completed! ") + lastRemark;
    return {};
}
