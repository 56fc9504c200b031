#include "StacCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace {

QString text(const QJsonObject &object, QLatin1StringView key)
{
    return object.value(key).toString();
}

QUrl resolved(const QUrl &base, const QString &href)
{
    if (href.isEmpty())
        return {};
    return base.resolved(QUrl(href, QUrl::TolerantMode));
}

void readDocument(const QJsonObject &root, const QUrl &address, StacDocument &document)
{
    document.type = text(root, QLatin1StringView("type"));
    document.id = text(root, QLatin1StringView("id"));
    document.title = text(root, QLatin1StringView("title"));
    document.latest = text(root, QLatin1StringView("latest"));
    for (const QJsonValue &value : root.value(QLatin1StringView("links")).toArray()) {
        const QJsonObject link = value.toObject();
        const QUrl href = resolved(address, text(link, QLatin1StringView("href")));
        if (href.isValid())
            document.links.append({ text(link, QLatin1StringView("rel")), href,
                text(link, QLatin1StringView("title")) });
    }
    const QJsonArray bbox = root.value(QLatin1StringView("bbox")).toArray();
    // A bbox may carry heights (six numbers): the first and fourth pairs are then the corners.
    if (bbox.size() == 4 || bbox.size() == 6) {
        const int half = int(bbox.size()) / 2;
        const QList<double> corners { bbox.at(0).toDouble(NAN), bbox.at(1).toDouble(NAN),
            bbox.at(half).toDouble(NAN), bbox.at(half + 1).toDouble(NAN) };
        bool finite = true;
        for (const QJsonValue &v : bbox)
            finite = finite && v.isDouble() && std::isfinite(v.toDouble());
        if (finite)
            document.bbox = corners;
    }
    const QJsonObject assets = root.value(QLatin1StringView("assets")).toObject();
    document.awsHref = resolved(address,
        text(assets.value(QLatin1StringView("aws")).toObject(), QLatin1StringView("href")));
    document.azureHref = resolved(address,
        text(assets.value(QLatin1StringView("azure")).toObject(), QLatin1StringView("href")));
    for (const QJsonValue &feature : root.value(QLatin1StringView("features")).toArray()) {
        StacDocument item;
        readDocument(feature.toObject(), address, item);
        document.features.append(std::move(item));
    }
}

// Overture's stores answer over https; a mirror of a release may be served over plain http.
bool isWebAddress(const QUrl &url)
{
    return url.isValid()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
        && !url.host().isEmpty();
}

} // namespace

bool parseStacDocument(
    const QByteArray &json, const QUrl &address, StacDocument &document, QString *why)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject()) {
        if (why)
            *why = QStringLiteral("it is not a STAC document");
        return false;
    }
    document = StacDocument();
    readDocument(parsed.object(), address, document);
    return true;
}

const StacLink *stacChild(const StacDocument &document, const QString &name)
{
    for (const StacLink &link : document.links) {
        if (link.rel != QLatin1String("child"))
            continue;
        const QStringList folders = link.href.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (folders.size() >= 2 && folders.at(folders.size() - 2) == name)
            return &link;
    }
    for (const StacLink &link : document.links) {
        if (link.rel == QLatin1String("child") && link.title == name)
            return &link;
    }
    return nullptr;
}

QList<QUrl> stacItemLinks(const StacDocument &document)
{
    QList<QUrl> items;
    for (const StacLink &link : document.links) {
        if (link.rel == QLatin1String("item"))
            items.append(link.href);
    }
    return items;
}

bool stacPlaceFile(const StacDocument &item, PlaceFileRef &file)
{
    file = PlaceFileRef();
    const bool aws = isWebAddress(item.awsHref);
    const bool azure = isWebAddress(item.azureHref);
    if (!aws && !azure)
        return false;
    file.address = (aws ? item.awsHref : item.azureHref).toString(QUrl::FullyEncoded);
    if (aws && azure)
        file.alternative = item.azureHref.toString(QUrl::FullyEncoded);
    if (item.bbox.size() == 4) {
        file.hasBbox = true;
        file.west = item.bbox.at(0);
        file.south = item.bbox.at(1);
        file.east = item.bbox.at(2);
        file.north = item.bbox.at(3);
    }
    return true;
}

QList<PlaceFileRef> configuredPlaceFiles(const QString &configured)
{
    QList<PlaceFileRef> files;
    for (const QString &part : configured.split(QLatin1Char(','))) {
        const QString entry = part.trimmed();
        if (entry.isEmpty())
            continue;
        const QFileInfo info(entry);
        if (!entry.contains(QLatin1String("://")) && info.isDir()) {
            const QDir folder(entry);
            for (const QString &name :
                folder.entryList({ QStringLiteral("*.parquet") }, QDir::Files, QDir::Name))
                files.append(PlaceFileRef { folder.absoluteFilePath(name), {} });
            continue;
        }
        files.append(PlaceFileRef { entry, {} });
    }
    return files;
}
