#include "SocialProfiles.h"

#include "text/AsciiScan.h"

#include <QUrl>

namespace {

struct Network
{
    SocialNetwork network;
    QStringView tag;
    QStringList hosts;
    // A profile's path starts with one of these; none: any path that is not excluded.
    QStringList pathStarts;
};

const std::array<Network, kSocialNetworkCount> &networks()
{
    static const std::array<Network, kSocialNetworkCount> list = { {
        { SocialNetwork::Facebook, u"facebook", { QStringLiteral("facebook.com") }, {} },
        { SocialNetwork::Instagram, u"instagram", { QStringLiteral("instagram.com") }, {} },
        { SocialNetwork::LinkedIn, u"linkedin", { QStringLiteral("linkedin.com") },
            { QStringLiteral("/company/"), QStringLiteral("/in/"), QStringLiteral("/school/") } },
        { SocialNetwork::X, u"twitter", { QStringLiteral("x.com"), QStringLiteral("twitter.com") },
            {} },
        { SocialNetwork::YouTube, u"youtube", { QStringLiteral("youtube.com") },
            { QStringLiteral("/@"), QStringLiteral("/channel/"), QStringLiteral("/c/"),
                QStringLiteral("/user/") } },
        { SocialNetwork::TikTok, u"tiktok", { QStringLiteral("tiktok.com") },
            { QStringLiteral("/@") } },
    } };
    return list;
}

bool onHost(const QString &host, const QString &domain)
{
    return host == domain
        || (host.size() > domain.size() && host.endsWith(domain)
            && host.at(host.size() - domain.size() - 1) == QLatin1Char('.'));
}

const Network *networkOfHost(const QString &host)
{
    for (const Network &n : networks()) {
        for (const QString &domain : n.hosts) {
            if (onHost(host, domain))
                return &n;
        }
    }
    return nullptr;
}

// Pages of a network that belong to no one: sharing, log-in, help, single posts, searches.
bool isExcludedPath(const QString &lowerPath)
{
    static const QStringList segments
        = { QStringLiteral("sharer"), QStringLiteral("sharer.php"), QStringLiteral("share"),
              QStringLiteral("intent"), QStringLiteral("plugins"), QStringLiteral("dialog"),
              QStringLiteral("hashtag"), QStringLiteral("search"), QStringLiteral("login"),
              QStringLiteral("tr"), QStringLiteral("policies"), QStringLiteral("privacy"),
              QStringLiteral("help"), QStringLiteral("watch"), QStringLiteral("embed"),
              QStringLiteral("p"), QStringLiteral("reel"), QStringLiteral("home") };
    const QString first = lowerPath.section(QLatin1Char('/'), 1, 1);
    return segments.contains(first) || lowerPath.contains(QLatin1String("/status/"));
}

QUrl parsedLink(QStringView link)
{
    QString text = link.trimmed().toString();
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (text.startsWith(QLatin1String("//")))
        text.prepend(QStringLiteral("https:"));
    else if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("https://"));
    return QUrl(text);
}

// The written form of an address: https, host in lower case, no trailing "/", no query or
// fragment. Empty when it has no host or is no web address.
QString written(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QStringLiteral("https://") + url.host().toLower() + path;
}

QString firstValue(const QString &value)
{
    return value.section(QLatin1Char(';'), 0, 0).trimmed();
}

} // namespace

QString normalizedProfile(QStringView link, SocialNetwork *network)
{
    const QString trimmed = link.trimmed().toString();
    const QString lower = AsciiScan::toLower(trimmed);
    // Only absolute links can lead to another site.
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))
        && !lower.startsWith(QLatin1String("//")))
        return {};
    const QUrl url = parsedLink(trimmed);
    const QString result = written(url);
    if (result.isEmpty())
        return {};
    const Network *n = networkOfHost(url.host().toLower());
    if (!n)
        return {};
    QString path = AsciiScan::toLower(url.path());
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || isExcludedPath(path))
        return {};
    if (!n->pathStarts.isEmpty()) {
        const bool starts = std::any_of(
            n->pathStarts.begin(), n->pathStarts.end(), [&path](const QString &start) {
                return path.startsWith(start) && path.size() > start.size();
            });
        if (!starts)
            return {};
    }
    if (network)
        *network = n->network;
    return result;
}

void addProfileLinks(SocialProfiles &profiles, QStringView page)
{
    if (std::all_of(
            profiles.begin(), profiles.end(), [](const QString &p) { return !p.isEmpty(); }))
        return;
    for (qsizetype at = AsciiScan::indexOf(page, u"href="); at >= 0;
         at = AsciiScan::indexOf(page, u"href=", at + 5)) {
        const qsizetype open = at + 5;
        if (open >= page.size())
            break;
        const QChar quote = page[open];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            continue;
        const qsizetype close = page.indexOf(quote, open + 1);
        if (close < 0)
            break;
        SocialNetwork network;
        const QString profile = normalizedProfile(page.mid(open + 1, close - open - 1), &network);
        if (!profile.isEmpty() && profiles[size_t(network)].isEmpty())
            profiles[size_t(network)] = profile;
        at = close - 5; // on behind the closing quote
    }
}

SocialProfiles profilesFromTags(const std::function<QString(const QString &)> &tag)
{
    static const QStringView handleBases[]
        = { u"https://www.facebook.com/", u"https://www.instagram.com/", u"", u"https://x.com/",
              u"https://www.youtube.com/@", u"https://www.tiktok.com/@" };
    SocialProfiles profiles;
    for (const Network &n : networks()) {
        const QString name = n.tag.toString();
        QString value = firstValue(tag(QStringLiteral("contact:") + name));
        if (value.isEmpty())
            value = firstValue(tag(name));
        if (value.isEmpty())
            continue;
        QString &profile = profiles[size_t(n.network)];
        const QString lower = AsciiScan::toLower(value);
        const bool fullAddress = lower.contains(QLatin1Char('/'))
            || lower.startsWith(QLatin1String("www."))
            || std::any_of(n.hosts.begin(), n.hosts.end(),
                [&lower](const QString &host) { return lower.contains(host); });
        if (fullAddress)
            profile = written(parsedLink(value));
        else if (n.network == SocialNetwork::LinkedIn)
            profile = value;
        else
            profile = handleBases[int(n.network)].toString()
                + (value.startsWith(QLatin1Char('@')) ? value.mid(1) : value);
    }
    return profiles;
}
