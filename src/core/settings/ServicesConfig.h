#pragma once

#include <QString>
#include <QStringList>

// The configured endpoints, keys and addresses, read from services.ini in the program's folder.
// A missing file or key means the public default; no key is built in.
struct ServicesConfig
{
    QString geocodingUrl = QStringLiteral("https://maps.googleapis.com/maps/api/geocode/json");
    QStringList geocodingKeys;
    QString graphUrl = QStringLiteral("https://graph.facebook.com/search");
    QString tokenPage;
    QString appId;
    QString updateFolder;
    QString tutorial;
    QString affiliates;
    QString protectIp;
    QString caFile;
    QString nominatimUrl = QStringLiteral("https://nominatim.openstreetmap.org/search");
    QString overpassUrl = QStringLiteral("https://overpass-api.de/api/interpreter");
    QString osmContact; // added to the User-Agent sent to the two services above
    // DNS over HTTPS (RFC 8484): the mail-domain check asks it in the two proxy modes.
    QString dohUrl = QStringLiteral("https://cloudflare-dns.com/dns-query");
    // Overture Maps' places: the release found through the STAC catalog (its latest unless
    // pinned), or these files (https addresses or local paths, a folder meaning its *.parquet).
    QString overtureStacUrl = QStringLiteral("https://stac.overturemaps.org/catalog.json");
    QString overtureRelease;
    QString overtureFiles;
};

ServicesConfig readServicesConfig(const QString &appDataFolder);
