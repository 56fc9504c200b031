#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// What the search needs of one document of a static STAC catalog (a catalog, a collection or
// an item), its links already resolved against the document's own address.
struct StacLink
{
    QString rel;
    QUrl href;
    QString title;
};

struct StacDocument
{
    QString type; // "Catalog", "Collection", "Feature" (an item), "FeatureCollection"
    QString id;
    QString title;
    QString latest; // the root catalog's release of the month
    QList<StacLink> links;
    // An item's bbox: west, south, east, north; empty when none could be read.
    QList<double> bbox;
    QUrl awsHref;
    QUrl azureHref;
    // The items of a FeatureCollection.
    QList<StacDocument> features;
};

// False when the text is not a JSON object; *why then says what is wrong.
bool parseStacDocument(
    const QByteArray &json, const QUrl &address, StacDocument &document, QString *why = nullptr);

// The child link that leads to name: the link whose href's last folder is name (…/name/catalog.json
// or …/name/collection.json), else one whose title is name. Null when none does.
const StacLink *stacChild(const StacDocument &document, const QString &name);

// The links to the items of a collection.
QList<QUrl> stacItemLinks(const StacDocument &document);

// The file of an item: one place file, with the two stores it is kept in.
struct PlaceFileRef
{
    QString address; // http(s) address, or a local path
    QString alternative; // another store's address of the same file; empty: none
    bool hasBbox = false;
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};

// An item as a place file: its aws address (else its azure one) and its bbox. False for an item
// with no http(s) asset.
bool stacPlaceFile(const StacDocument &item, PlaceFileRef &file);

// The files of files= in services.ini: comma-separated https addresses or local paths, a folder
// standing for every *.parquet in it (in name order). Blanks around entries are ignored.
QList<PlaceFileRef> configuredPlaceFiles(const QString &configured);
