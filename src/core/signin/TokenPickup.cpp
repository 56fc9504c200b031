/*
 * Finds the access token in an address. pickUpToken tries the "accesstoken" form first; only an
 * address without that word is checked as the desktop redirect.
 */
#include "TokenPickup.h"

#include "text/UUtilities.h"

#include <QStringList>
#include <QUrl>

namespace {

TokenPickup fromDesktopRedirect(const QString &address)
{
    const QUrl url(address);
    if (url.scheme() != QLatin1String("https") || url.host() != QLatin1String("www.facebook.com")
        || url.path() != QLatin1String("/connect/login_success.html"))
        return {};
    const QString mark = QStringLiteral("access_token=");
    // Split while still encoded, so an encoded "&" inside a value does not cut it.
    const QStringList items = url.fragment(QUrl::FullyEncoded).split(QLatin1Char('&'));
    for (const QString &item : items) {
        if (item.startsWith(mark))
            return { true, item.mid(mark.size()) };
    }
    return {};
}

} // namespace

TokenPickup pickUpToken(const QString &url)
{
    if (url.contains(QLatin1String("accesstoken"), Qt::CaseSensitive)) {
        // The added bracket ends the cut when the address has none.
        QString working = url + QLatin1Char(']');
        return { true, CutBetween(working, QStringLiteral("accesstoken="), QStringLiteral("]")) };
    }
    return fromDesktopRedirect(url);
}
