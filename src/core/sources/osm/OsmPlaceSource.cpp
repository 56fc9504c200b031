#include "OsmPlaceSource.h"

#include "net/PageDownloader.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/PlaceSourceContext.h"
#include "sources/osm/OsmAnswers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

struct GeocodingMemory
{
    QHash<QString, NominatimPlace> found; // by location text as typed
    QSet<QString> notFound;
    QElapsedTimer lastRequest; // invalid until the first request
};

GeocodingMemory &geocodingMemory()
{
    static GeocodingMemory memory;
    return memory;
}

// Retry-After as seconds: a number, or an HTTP date. -1 when absent or unreadable.
qint64 retryAfterSeconds(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return seconds < 0 ? -1 : qMin<qint64>(seconds, 24 * 3600);
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!when.isValid())
        return -1;
    return std::clamp<qint64>(QDateTime::currentDateTimeUtc().secsTo(when), 0, 24 * 3600);
}

} // namespace

QByteArray osmUserAgent(const QString &contact)
{
    QByteArray agent = "Quorvex/2.22";
    if (!contact.isEmpty())
        agent += " (" + contact.toUtf8() + ')';
    return agent;
}

void clearOsmGeocodingMemory()
{
    geocodingMemory() = GeocodingMemory();
}

bool OsmPlaceSource::wait(PlaceSourceContext &context, qint64 ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    // Stop is handled in the events processed here; looking at the flag often ends the wait
    // as good as at once.
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (context.shouldStop() || clock.elapsed() >= ms)
            loop.quit();
    });
    tick.start();
    if (!context.shouldStop() && clock.elapsed() < ms)
        loop.exec();
    return !context.shouldStop();
}

bool OsmPlaceSource::fetch(
    PlaceSourceContext &context, const QString &url, const QByteArray *formData, QString &answer)
{
    PageDownloader::RequestOptions options;
    options.userAgent = osmUserAgent(context.services().osmContact);
    if (formData) {
        options.post = true;
        options.formData = *formData;
    }
    PageDownloader &http = context.IdHTTP1();
    for (int retry = 0;; ++retry) {
        if (http.DownloadURL(url, answer, true, options))
            return true;
        const int status = http.lastHttpStatus();
        if ((status != 429 && status != 504) || retry >= int(std::size(kBusyWaits))
            || context.shouldStop())
            return false;
        qint64 seconds = retryAfterSeconds(http.lastRetryAfter());
        if (seconds < 0)
            seconds = kBusyWaits[retry];
        context.setStatusText(0,
            QStringLiteral("Directory busy, trying again in %1 seconds...")
                .arg(QString::number(seconds)));
        if (!wait(context, seconds * m_secondMs))
            return false;
    }
}

QString OsmPlaceSource::search(
    PlaceSourceContext &context, const QString &Category, const QString &Location, int Radius)
{
    const ServicesConfig &services = context.services();
    GeocodingMemory &memory = geocodingMemory();
    NominatimPlace area;
    if (memory.notFound.contains(Location))
        return QStringLiteral("Location not found: ") + Location;
    if (memory.found.contains(Location)) {
        area = memory.found.value(Location);
    } else {
        if (memory.lastRequest.isValid()) {
            const qint64 left = m_secondMs - memory.lastRequest.elapsed();
            if (left > 0 && !wait(context, left))
                return {};
        }
        memory.lastRequest.start();
        QString answer;
        const bool fetched
            = fetch(context, nominatimRequestUrl(services.nominatimUrl, Location), nullptr, answer);
        memory.lastRequest.start();
        if (!fetched || context.shouldStop())
            return {};
        switch (parseNominatimAnswer(answer.toUtf8(), area)) {
        case NominatimOutcome::Found:
            memory.found.insert(Location, area);
            break;
        case NominatimOutcome::NotFound:
            memory.notFound.insert(Location);
            return QStringLiteral("Location not found: ") + Location;
        case NominatimOutcome::Unreadable:
            return {};
        }
    }

    context.setStatusText(1, QStringLiteral("Page: 1"));
    const QByteArray form
        = "data=" + QUrl::toPercentEncoding(overpassQuery(Category, area, Radius));
    QString answer;
    if (!fetch(context, services.overpassUrl, &form, answer) || context.shouldStop())
        return {};
    OverpassAnswer result;
    if (!parseOverpassAnswer(answer.toUtf8(), result))
        return {};

    // Listing is quick next to a download: the window gets its events every frame or so, not
    // after every row.
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (const OsmElement &element : std::as_const(result.elements)) {
        if (context.shouldStop())
            return {};
        LeadRow row;
        if (!osmRow(Category, Location, element, row))
            continue;
        if (!context.claimPlace(row[PlaceIdValue]))
            continue;
        QString WebsiteUrl = row[ColWebsite];
        // The harvester fetches what it is given; a web site tagged without a scheme is still
        // one.
        if (!WebsiteUrl.isEmpty() && !WebsiteUrl.contains(QLatin1String("://")))
            WebsiteUrl.prepend(QStringLiteral("http://"));
        if (row[ColEmail].isEmpty() && context.settings().cExtractEmails && !WebsiteUrl.isEmpty())
            row[ColEmail] = context.emailsFromWebsite(WebsiteUrl);
        if (context.shouldStop())
            return {};
        context.listRow(row);
        if (sinceEvents.elapsed() >= 15) {
            QCoreApplication::processEvents();
            sinceEvents.restart();
        }
    }
    if (!result.remark.isEmpty())
        return QStringLiteral("Process Completed! ") + result.remark;
    return {};
}
