#include "PlaceSource.h"

#include "settings/ServicesConfig.h"
#include "sources/PlaceSourceContext.h"
#include "sources/OpenPlaceSource.h"
#include "sources/graph/GraphPlaceSource.h"
#include "sources/osm/OsmPlaceSource.h"
#include "sources/overture/OverturePlaceSource.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

PlaceSource::~PlaceSource() = default;

bool waitUnlessStopped(PlaceSourceContext &context, qint64 ms)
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

BusyWait waitForBusyService(PlaceSourceContext &context, int retry, const QByteArray &retryAfter,
    qint64 secondMs, QString &cause)
{
    if (retry >= int(std::size(kBusyWaits))) {
        cause = QStringLiteral("is still busy after %1 tries.").arg(std::size(kBusyWaits));
        return BusyWait::TriesUsedUp;
    }
    qint64 seconds = retryAfterSeconds(retryAfter, QDateTime::currentDateTimeUtc());
    if (seconds < 0)
        seconds = kBusyWaits[retry];
    context.setStatusText(0,
        QStringLiteral("Directory busy, trying again in %1 seconds...")
            .arg(QString::number(seconds)));
    return waitUnlessStopped(context, seconds * secondMs) ? BusyWait::Waited : BusyWait::Stopped;
}

std::unique_ptr<PlaceSource> makePlaceSource(PlaceSourceKind kind)
{
    switch (kind) {
    case PlaceSourceKind::OpenStreetMap:
        return std::make_unique<OsmPlaceSource>();
    case PlaceSourceKind::Overture:
        return std::make_unique<OverturePlaceSource>();
    case PlaceSourceKind::Open:
        return std::make_unique<OpenPlaceSource>();
    case PlaceSourceKind::Graph:
        break;
    }
    return std::make_unique<GraphPlaceSource>();
}

PlaceSourceKind placeSourceKind(const QString &setting)
{
    if (setting == QLatin1String("openstreetmap"))
        return PlaceSourceKind::OpenStreetMap;
    if (setting == QLatin1String("overture"))
        return PlaceSourceKind::Overture;
    if (setting == QLatin1String("open"))
        return PlaceSourceKind::Open;
    return PlaceSourceKind::Graph;
}

PlaceSourceKind chosenPlaceSource(const QString &setting, const ServicesConfig &services,
    bool tokenGiven, bool settingsFileFound)
{
    // The settings keep one of the known values, or none when the file makes no choice.
    if (!setting.isEmpty())
        return placeSourceKind(setting);
    // A first start has no earlier choice to keep: it gets the open directory with the richest
    // places.
    if (!settingsFileFound)
        return PlaceSourceKind::Overture;
    // A file from before the choice existed keeps the directory it has always had.
    const bool signInCanWork
        = tokenGiven || !services.tokenPage.isEmpty() || !services.appId.isEmpty();
    return signInCanWork ? PlaceSourceKind::Graph : PlaceSourceKind::OpenStreetMap;
}

QString placeSourceSetting(PlaceSourceKind kind)
{
    switch (kind) {
    case PlaceSourceKind::OpenStreetMap:
        return QStringLiteral("openstreetmap");
    case PlaceSourceKind::Overture:
        return QStringLiteral("overture");
    case PlaceSourceKind::Open:
        return QStringLiteral("open");
    case PlaceSourceKind::Graph:
        break;
    }
    return QStringLiteral("graph");
}

QString placeSourceDisplayName(PlaceSourceKind kind)
{
    switch (kind) {
    case PlaceSourceKind::Graph:
        return QStringLiteral("Facebook Graph");
    case PlaceSourceKind::OpenStreetMap:
        return QStringLiteral("OpenStreetMap");
    case PlaceSourceKind::Overture:
        return QStringLiteral("Overture Maps");
    case PlaceSourceKind::Open:
        return QStringLiteral("OpenStreetMap + Overture Maps");
    }
    return {};
}
