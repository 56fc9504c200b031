/*
 * Finds the places of a category around a location in Overture's place files. search() geocodes
 * the location through m_osm, has findFiles() fill m_files unless they are known already, leaves
 * out the files whose box misses the area, then lets readFile() scan the rest in turn, listing the
 * places of one file before the next is read. A SearchEnd that is not failed stands for a finished
 * step as well as a stopped one, so search() tests context.shouldStop() beside end.failed after
 * both helpers.
 */
#include "OverturePlaceSource.h"

#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/DirectoryFailure.h"
#include "sources/ListPlace.h"
#include "sources/PlaceSourceContext.h"
#include "sources/overture/OvertureCache.h"
#include "sources/overture/OvertureFetcher.h"
#include "sources/overture/OvertureRows.h"
#include "sources/overture/PlaceFileAccess.h"
#include "sources/overture/PlaceFileScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

SearchEnd failed(const QString &what, const QString &cause)
{
    return directoryFailed(what, cause);
}

const QString &catalogName()
{
    static const QString name = QStringLiteral("place catalog");
    return name;
}

QString megabytes(qint64 bytes)
{
    // One decimal, in units of 1024 * 1024 bytes: 1572864 gives "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

// Files named in services.ini are taken without touching the catalog. Otherwise the catalog is
// walked down from the root: release, places theme, place collection, items. m_filesKnown turns
// true only once files were found, so a walk that failed or was stopped is done again by the next
// search.
SearchEnd OverturePlaceSource::findFiles(PlaceSourceContext &context, OvertureFetcher &fetcher)
{
    const ServicesConfig &services = context.services();
    if (!services.overtureFiles.isEmpty()) {
        m_files = configuredPlaceFiles(services.overtureFiles);
        if (m_files.isEmpty())
            return failed(QStringLiteral("place files"),
                QStringLiteral("of services.ini (files=) are none: ") + services.overtureFiles);
        m_filesKnown = true;
        return {};
    }

    // One document of the catalog, read and parsed; a closing text when that failed.
    const auto read = [&](const QUrl &url, StacDocument &document) -> std::optional<SearchEnd> {
        QByteArray body;
        QString cause;
        switch (fetcher.document(url.toString(QUrl::FullyEncoded), body, cause)) {
        case OvertureFetcher::Outcome::Stopped:
            // This fills the optional, so the walk ends here without a failure; only nullopt lets
            // it go on.
            return SearchEnd();
        case OvertureFetcher::Outcome::Failed:
            return failed(catalogName(), cause);
        case OvertureFetcher::Outcome::Ok:
            break;
        }
        QString why;
        if (!parseStacDocument(body, url, document, &why))
            return failed(catalogName(),
                QStringLiteral("cannot be read: %1 (%2).").arg(why, url.toString()));
        return std::nullopt;
    };
    const auto child = [&](const StacDocument &parent, const QString &name, QUrl &url) {
        const StacLink *link = stacChild(parent, name);
        if (!link)
            return false;
        url = link->href;
        return true;
    };

    const QUrl rootUrl(services.overtureStacUrl);
    // Nothing stands above the root to resolve a relative address against, so it must be absolute.
    if (!rootUrl.isValid() || rootUrl.isRelative())
        return failed(catalogName(), QStringLiteral("has no address in services.ini."));
    StacDocument root;
    if (auto end = read(rootUrl, root))
        return *end;
    // A configured release wins over the latest one. The root is read in both cases, as its links
    // are the first place to look for the release's address.
    const QString release = services.overtureRelease.isEmpty() ? root.latest
                                                               : services.overtureRelease;
    if (release.isEmpty())
        return failed(catalogName(), QStringLiteral("names no latest release."));
    // When the root has no such child, resolved() replaces the last piece of the root's path: from
    // /stac/catalog.json, release R1 leads to /stac/R1/catalog.json.
    QUrl releaseUrl;
    // A pinned release may be older than the root's list of children goes back.
    if (!child(root, release, releaseUrl))
        releaseUrl = rootUrl.resolved(QUrl(release + QStringLiteral("/catalog.json")));
    StacDocument releaseCatalog;
    if (auto end = read(releaseUrl, releaseCatalog))
        return *end;
    QUrl themeUrl;
    if (!child(releaseCatalog, QStringLiteral("places"), themeUrl))
        return failed(catalogName(),
            QStringLiteral("has no places theme in release %1.").arg(release));
    StacDocument theme;
    if (auto end = read(themeUrl, theme))
        return *end;
    QUrl collectionUrl;
    if (!child(theme, QStringLiteral("place"), collectionUrl))
        return failed(catalogName(),
            QStringLiteral("has no place collection in release %1.").arg(release));
    StacDocument collection;
    if (auto end = read(collectionUrl, collection))
        return *end;

    QList<PlaceFileRef> files;
    // An item that stacPlaceFile() refuses is left out without ending the walk.
    const auto addItem = [&files](const StacDocument &item) {
        PlaceFileRef file;
        if (stacPlaceFile(item, file))
            files.append(file);
    };
    // Items may be embedded in the collection or linked from it, and both are gathered. A linked
    // document may in turn hold several features, which are then taken in place of the document
    // itself.
    for (const StacDocument &item : std::as_const(collection.features))
        addItem(item);
    for (const QUrl &itemUrl : stacItemLinks(collection)) {
        StacDocument item;
        if (auto end = read(itemUrl, item))
            return *end;
        if (!item.features.isEmpty()) {
            for (const StacDocument &feature : std::as_const(item.features))
                addItem(feature);
        } else {
            addItem(item);
        }
    }
    // An empty list must not be marked as known: later searches would read nothing and end as if
    // there were no such places.
    if (files.isEmpty())
        return failed(catalogName(),
            QStringLiteral("lists no place files in release %1.").arg(release));
    m_files = files;
    m_filesKnown = true;
    return {};
}

// Reads one file in at most three passes: the first, one more after a change, and one at the
// alternative address. The second reading is granted once for the file, not once for each address.
// On failure the closing text names the address tried last.
SearchEnd OverturePlaceSource::readFile(PlaceSourceContext &context, OvertureFetcher &fetcher,
    OvertureCache &cache, const PlaceFileRef &file, const OvertureArea &area,
    const QRegularExpression &category, QList<OverturePlace> &wanted,
    const std::function<void(qint64)> &progress)
{
    QString address = file.address;
    bool triedAlternative = false;
    bool readAgain = false;
    for (;;) {
        // A pass cut short may have added places already; kept, they would be listed twice after
        // the next pass.
        wanted.clear();
        PlaceFileAccess access(fetcher, &cache, address);
        access.setReadReport([&progress, &access] { progress(access.bytesRead()); });
        QString cause;
        PlaceFileAccess::Outcome outcome = access.open(cause);
        if (outcome == PlaceFileAccess::Outcome::Ok) {
            outcome = scanPlaceFile(access, area,
                [&](OverturePlace &&place) {
                    if (overturePlaceWanted(place, category, area))
                        wanted.append(std::move(place));
                },
                cause);
        }
        switch (outcome) {
        case PlaceFileAccess::Outcome::Ok:
            return {};
        // The same return as Ok, though wanted may be incomplete: search() tests for Stop before
        // it lists anything from it.
        case PlaceFileAccess::Outcome::Stopped:
            return {};
        case PlaceFileAccess::Outcome::Changed:
            // A new version was put in place while it was read: what was read of the old one
            // is let go, and the new one read whole from its footer, once.
            if (!readAgain) {
                readAgain = true;
                continue;
            }
            if (cause.isEmpty())
                cause = QStringLiteral("changed while it was read.");
            [[fallthrough]];
        case PlaceFileAccess::Outcome::Failed:
            // A Stop can surface as a failure. It must neither start the alternative address nor
            // be told as an error.
            if (context.shouldStop())
                return {};
            if (!file.alternative.isEmpty() && !triedAlternative) {
                triedAlternative = true;
                address = file.alternative;
                continue;
            }
            return failed(QStringLiteral("place file ") + address, cause);
        }
    }
}

SearchEnd OverturePlaceSource::search(
    PlaceSourceContext &context, const QString &Category, const QString &Location, int Radius)
{
    NominatimPlace place;
    SearchEnd notStarted;
    if (!m_osm.startSearch(context, Location, place, notStarted))
        return notStarted;

    OvertureFetcher fetcher(context);
    fetcher.setSecondOverride(m_secondMs);
    if (!m_filesKnown) {
        const SearchEnd end = findFiles(context, fetcher);
        if (end.failed || context.shouldStop())
            return end;
    }
    const OvertureArea area = overtureArea(place, Radius);
    QList<PlaceFileRef> files;
    for (const PlaceFileRef &file : std::as_const(m_files)) {
        // A file without a box cannot be ruled out, so it is read.
        if (!file.hasBbox || area.meets(file.west, file.east, file.south, file.north))
            files.append(file);
    }

    const QRegularExpression category = overtureCategoryPattern(Category);
    // Made anew for each search, so the first part kept in a search walks the cache folder to
    // learn its size.
    OvertureCache cache;
    qint64 bytesBefore = 0; // of the files done
    int expected = 0;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    for (qsizetype i = 0; i < files.size(); ++i) {
        qint64 bytesOfFile = 0;
        // Shows the sum over all files: with 3.0 MB from the files done and 1.5 MB of the second
        // of four, it reads "file 2 of 4, 4.5 MB".
        const auto showReading = [&] {
            context.setStatusText(0,
                QStringLiteral("Reading place data: file %1 of %2, %3 MB")
                    .arg(QString::number(i + 1), QString::number(files.size()),
                        megabytes(bytesBefore + bytesOfFile)));
        };
        showReading();
        // Filled by one file and listed only after that file was read to its end, so a file that
        // fails lists nothing, while the rows of earlier files stay.
        QList<OverturePlace> wanted;
        const SearchEnd end = readFile(context, fetcher, cache, files.at(i), area, category,
            wanted, [&](qint64 bytes) {
                // Assigned, not added: each report carries the figure so far, and bytesBefore
                // takes it over once the file is done.
                bytesOfFile = bytes;
                showReading();
            });
        bytesBefore += bytesOfFile;
        if (end.failed || context.shouldStop())
            return end;

        // A running total over the files: 12 places in the first and 5 in the second are announced
        // as 12, then 17.
        expected += int(wanted.size());
        context.placesExpected(expected);
        for (const OverturePlace &found : std::as_const(wanted)) {
            if (context.shouldStop())
                return {};
            LeadRow row;
            // A place that gives no row was already counted in expected, so it is reported as
            // passed over, not just skipped.
            if (!overtureRow(Category, Location, found, context.settings().eDelimiter, row)) {
                context.placePassedOver();
                continue;
            }
            claimAndList(context, std::move(row));
            if (context.shouldStop())
                return {};
            // Lets events through at most about every 15 ms, so a long list keeps the program
            // responsive without the cost at each row. A Stop that comes in here is seen at the
            // top of the loop, before the next row.
            if (sinceEvents.elapsed() >= 15) {
                QCoreApplication::processEvents();
                sinceEvents.restart();
            }
        }
    }
    return {};
}
