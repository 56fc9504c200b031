#include "ServicesConfig.h"

#include <QSettings>

ServicesConfig readServicesConfig(const QString &appDataFolder)
{
    ServicesConfig config;
    QSettings ini(appDataFolder + QStringLiteral("/services.ini"), QSettings::IniFormat);
    const auto text = [&ini](const char *key, const QString &fallback) {
        const QVariant value = ini.value(QLatin1String(key));
        // QSettings splits an unquoted value at commas; a URL may hold them.
        if (value.typeId() == QMetaType::QStringList)
            return value.toStringList().join(QLatin1Char(','));
        return value.isValid() ? value.toString() : fallback;
    };
    config.geocodingUrl = text("geocoding/url", config.geocodingUrl);
    const QString keys = text("geocoding/keys", QString());
    for (const QString &key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = key.trimmed();
        if (!trimmed.isEmpty())
            config.geocodingKeys.append(trimmed);
    }
    config.graphUrl = text("graph/url", config.graphUrl);
    config.tokenPage = text("signin/token_page", QString());
    config.appId = text("signin/app_id", QString());
    config.updateFolder = text("links/update_folder", QString());
    config.tutorial = text("links/tutorial", QString());
    config.affiliates = text("links/affiliates", QString());
    config.protectIp = text("links/protect_ip", QString());
    config.caFile = text("tls/ca_file", QString());
    config.nominatimUrl = text("openstreetmap/geocoding_url", config.nominatimUrl);
    config.overpassUrl = text("openstreetmap/overpass_url", config.overpassUrl);
    config.osmContact = text("openstreetmap/contact", QString()).trimmed();
    config.dohUrl = text("dns/doh_url", config.dohUrl).trimmed();
    config.overtureStacUrl = text("overture/stac_url", config.overtureStacUrl).trimmed();
    config.overtureRelease = text("overture/release", QString()).trimmed();
    config.overtureFiles = text("overture/files", QString()).trimmed();
    return config;
}
