#include "Geocoder.h"

#include "net/PageDownloader.h"
#include "settings/ServicesConfig.h"
#include "sources/PlaceSourceContext.h"
#include "text/Random.h"
#include "text/UUtilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One coordinate block: the object's mark, then its lat and lng members.
bool cutPair(QString &W, const QString &objectMark, QString &latitude, QString &longitude)
{
    if (!W.contains(objectMark, Qt::CaseSensitive))
        return false;
    CutBetween(W, objectMark, QStringLiteral("{"));
    latitude = RemoveLineBreaks(CutBetween(W, QStringLiteral("\"lat\" : "), QStringLiteral(",")));
    longitude = RemoveLineBreaks(CutBetween(W, QStringLiteral("\"lng\" :"), QStringLiteral("}")));
    return true;
}

} // namespace

void ExtractLatLong(const QString &ASource, QString &ALatitude1, QString &ALongitude1,
    QString &ALatitude2, QString &ALongitude2, QString &ALatitude3, QString &ALongitude3)
{
    const QString northeast = QStringLiteral("\"northeast\" :");
    const QString location = QStringLiteral("\"location\" :");
    QString W = ASource;
    cutPair(W, northeast, ALatitude1, ALongitude1);
    cutPair(W, QStringLiteral("\"southwest\" :"), ALatitude2, ALongitude2);

    // In the layout a result's bounds come before its location and its viewport after it, so a
    // location in front of the first north-east corner means the first result has no bounds:
    // going on from the viewport would read a later result's location, or none.
    const qsizetype firstLocation = ASource.indexOf(location, 0, Qt::CaseSensitive);
    const qsizetype firstNortheast = ASource.indexOf(northeast, 0, Qt::CaseSensitive);
    if (firstLocation >= 0 && (firstNortheast < 0 || firstLocation < firstNortheast))
        W = ASource;
    cutPair(W, location, ALatitude3, ALongitude3);
}

QString geocodingRequestUrl(const QString &endpoint, const QString &Location, const QString &key)
{
    return endpoint + QStringLiteral("?sensor=false&address=") + EncodeURLParam(Location)
        + QStringLiteral("&key=") + key;
}

QString geocodedCountryCode(const QString &answer)
{
    const QJsonArray results
        = QJsonDocument::fromJson(answer.toUtf8()).object().value(u"results").toArray();
    const QJsonArray components = results.at(0).toObject().value(u"address_components").toArray();
    for (const QJsonValue &component : components) {
        const QJsonObject object = component.toObject();
        if (object.value(u"types").toArray().contains(QStringLiteral("country")))
            return object.value(u"short_name").toString();
    }
    return {};
}

QString geocodingStatus(const QString &answer, QString *errorMessage)
{
    const QJsonObject root = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (errorMessage)
        *errorMessage = root.value(u"error_message").toString();
    return root.value(u"status").toString();
}

bool GeocodeLocation(PlaceSourceContext &session, const QString &Location, QString &latitude,
    QString &longitude, QString *countryCode, QString *status, QString *errorMessage)
{
    while (!session.GeoCodeList.isEmpty() && !session.shouldStop()) {
        const int i = Random::upTo(int(session.GeoCodeList.size()) - 1);
        const QString url = geocodingRequestUrl(
            session.services().geocodingUrl, Location, session.GeoCodeList.at(i));
        QString answer;
        if (!session.IdHTTP1().DownloadURL(url, answer, false)) {
            // Refused because the client still carries a request that this run is nested in:
            // that request cannot end before this loop does, so trying again would spin.
            if (session.IdHTTP1().isBusy())
                return false;
            continue;
        }
        if (answer.contains(QLatin1String("OVER_QUERY_LIMIT"), Qt::CaseSensitive)) {
            session.GeoCodeList.removeAt(i);
            continue;
        }
        QString lat1, lng1, lat2, lng2;
        latitude.clear();
        longitude.clear();
        ExtractLatLong(answer, lat1, lng1, lat2, lng2, latitude, longitude);
        if (countryCode)
            *countryCode = geocodedCountryCode(answer);
        if (status)
            *status = geocodingStatus(answer, errorMessage);
        return true;
    }
    return false;
}
