#include "ResultColumns.h"

const QStringList &resultColumnCaptions()
{
    static const QStringList captions = {
        QStringLiteral("Category"),
        QStringLiteral("Location"),
        QStringLiteral("Business Name"),
        QStringLiteral("Reviews"),
        QStringLiteral("Checkins"),
        QStringLiteral("Full Address"),
        QStringLiteral("Address"),
        QStringLiteral("City"),
        QStringLiteral("State"),
        QStringLiteral("Zip Code"),
        QStringLiteral("Country"),
        QStringLiteral("Phone"),
        QStringLiteral("Email"),
        QStringLiteral("Website"),
        QStringLiteral("Latitude"),
        QStringLiteral("Longitude"),
        QStringLiteral("Map Link"),
        QStringLiteral("Details Link"),
        QStringLiteral("Facebook"),
        QStringLiteral("Instagram"),
        QStringLiteral("LinkedIn"),
        QStringLiteral("X"),
        QStringLiteral("YouTube"),
        QStringLiteral("TikTok"),
        QStringLiteral("Best Email"),
        QStringLiteral("Undeliverable"),
        QStringLiteral("International Phone"),
        QStringLiteral("Opening Hours"),
        QStringLiteral("Email Source"),
        QStringLiteral("First Found"),
    };
    return captions;
}
