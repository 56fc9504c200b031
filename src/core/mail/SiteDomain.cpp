#include "SiteDomain.h"

#include "mail/PublicSuffix.h"

#include <QUrl>

namespace {

// Domains under which a place may have a page of its own, not a site: the networks of the
// profile columns, their short links, messengers, link pages and the map and review services.
constexpr QStringView kNetworkDomains[] = {
    u"facebook.com",
    u"fb.com",
    u"fb.me",
    u"instagram.com",
    u"linkedin.com",
    u"x.com",
    u"twitter.com",
    u"youtube.com",
    u"youtu.be",
    u"tiktok.com",
    u"whatsapp.com",
    u"wa.me",
    u"t.me",
    u"telegram.me",
    u"pinterest.com",
    u"linktr.ee",
    u"google.com",
    u"goo.gl",
    u"g.page",
    u"yelp.com",
    u"tripadvisor.com",
    u"foursquare.com",
};

} // namespace

bool isNetworkDomain(QStringView registrableDomain)
{
    for (const QStringView network : kNetworkDomains) {
        if (registrableDomain.compare(network, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString siteDomain(QStringView website)
{
    const QString text = website.trimmed().toString();
    if (text.isEmpty())
        return {};
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text)
                                                          : QUrl(QStringLiteral("http://") + text);
    const QString domain = registrableDomain(url.host());
    if (domain.isEmpty() || isNetworkDomain(domain))
        return {};
    return domain;
}
