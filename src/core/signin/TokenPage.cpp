#include "TokenPage.h"

#include "settings/ServicesConfig.h"

#include <QUrl>

QString tokenPageAddress(const ServicesConfig &services)
{
    if (!services.tokenPage.isEmpty())
        return services.tokenPage;
    if (services.appId.isEmpty())
        return {};
    // The id comes from a file the user edits: encode it so that it stays one query value.
    return QStringLiteral("https://www.facebook.com/dialog/oauth?client_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(services.appId))
        + QStringLiteral("&redirect_uri=https://www.facebook.com/connect/login_success.html"
                         "&response_type=token");
}
