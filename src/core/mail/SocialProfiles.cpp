/*
 * Recognises links to social-network profiles and brings them to one written form. A link from a
 * page goes through normalizedProfile, which finds its network in a static table by host and drops
 * paths that belong to no profile. What is left goes either into candidate lists, from which
 * chooseProfile picks by handle, or straight into empty entries. Values from map tags take a
 * shorter way through profilesFromTags, which uses the same table but not the path checks. Results
 * are indexed by the number of SocialNetwork, so its order binds them all.
 */
#include "SocialProfiles.h"

#include "mail/PublicSuffix.h"
#include "text/AsciiScan.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace {

struct Network
{
    // The index into the result arrays; an entry's place in the table does not matter.
    SocialNetwork network;
    // The key looked up in a place's tags, with and without "contact:" before it; X is still found
    // under "twitter".
    QStringView tag;
    QStringList hosts;
    // A profile's path starts with one of these; none: any path that is not excluded.
    QStringList pathStarts;
    // First segments that name the network's own pages, never anyone's profile.
    QStringList ownPages;
    // First segments that lead to a profile only with a further segment ("/channel/ID").
    QStringList needMore;
};

// Built on first use and never changed, so the pointers that networkOfHost returns stay valid.
// Segments in ownPages and needMore are lower case without slashes, because they are compared with
// one segment of a lowered path; pathStarts entries carry their slashes.
const std::array<Network, kSocialNetworkCount> &networks()
{
    static const std::array<Network, kSocialNetworkCount> list = { {
        { SocialNetwork::Facebook, u"facebook", { QStringLiteral("facebook.com") }, {},
            { QStringLiteral("about"), QStringLiteral("ads"), QStringLiteral("business"),
                QStringLiteral("careers"), QStringLiteral("events"), QStringLiteral("gaming"),
                QStringLiteral("legal"), QStringLiteral("marketplace"), QStringLiteral("media"),
                QStringLiteral("messages"), QStringLiteral("notes"),
                QStringLiteral("permalink.php"), QStringLiteral("photo"),
                QStringLiteral("photo.php"), QStringLiteral("settings"),
                QStringLiteral("story.php"), QStringLiteral("l.php"), QStringLiteral("video.php"),
                QStringLiteral("fundraisers"), QStringLiteral("donate"), QStringLiteral("groups") },
            { QStringLiteral("pages"), QStringLiteral("people") } },
        { SocialNetwork::Instagram, u"instagram", { QStringLiteral("instagram.com") }, {},
            { QStringLiteral("legal"), QStringLiteral("about"), QStringLiteral("explore"),
                QStringLiteral("accounts"), QStringLiteral("developer"), QStringLiteral("direct"),
                QStringLiteral("stories"), QStringLiteral("reels"), QStringLiteral("tv"),
                QStringLiteral("web"), QStringLiteral("emails") },
            {} },
        { SocialNetwork::LinkedIn, u"linkedin", { QStringLiteral("linkedin.com") },
            { QStringLiteral("/company/"), QStringLiteral("/in/"), QStringLiteral("/school/") }, {},
            {} },
        { SocialNetwork::X, u"twitter", { QStringLiteral("x.com"), QStringLiteral("twitter.com") },
            {},
            { QStringLiteral("i"), QStringLiteral("explore"), QStringLiteral("settings"),
                QStringLiteral("tos"), QStringLiteral("en"), QStringLiteral("signup"),
                QStringLiteral("messages"), QStringLiteral("notifications"),
                QStringLiteral("compose"), QStringLiteral("about") },
            {} },
        { SocialNetwork::YouTube, u"youtube", { QStringLiteral("youtube.com") }, {},
            { QStringLiteral("watch"), QStringLiteral("embed"), QStringLiteral("results"),
                QStringLiteral("feed"), QStringLiteral("playlist"), QStringLiteral("shorts"),
                QStringLiteral("live"), QStringLiteral("about"), QStringLiteral("t"),
                QStringLiteral("s"), QStringLiteral("account"), QStringLiteral("premium"),
                QStringLiteral("kids"), QStringLiteral("gaming"), QStringLiteral("music"),
                QStringLiteral("howyoutubeworks"), QStringLiteral("ads"),
                QStringLiteral("creators"), QStringLiteral("yt") },
            { QStringLiteral("channel"), QStringLiteral("c"), QStringLiteral("user") } },
        { SocialNetwork::TikTok, u"tiktok", { QStringLiteral("tiktok.com") },
            { QStringLiteral("/@") }, {}, {} },
    } };
    return list;
}

// The character before the domain must be a dot: "mobile.x.com" is on "x.com", but "netflix.com",
// which ends in the same letters, is not.
bool onHost(const QString &host, const QString &domain)
{
    return host == domain
        || (host.size() > domain.size() && host.endsWith(domain)
            && host.at(host.size() - domain.size() - 1) == QLatin1Char('.'));
}

// Expects the host in lower case; null when it belongs to none of the networks.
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

// Pages of every network that belong to no one: sharing, log-in, help, single posts, searches;
// then the network's own pages.
bool isExcludedPath(const Network &n, const QString &lowerPath)
{
    static const QStringList segments
        = { QStringLiteral("sharer"), QStringLiteral("sharer.php"), QStringLiteral("share"),
              QStringLiteral("intent"), QStringLiteral("plugins"), QStringLiteral("dialog"),
              QStringLiteral("hashtag"), QStringLiteral("search"), QStringLiteral("login"),
              QStringLiteral("tr"), QStringLiteral("policies"), QStringLiteral("privacy"),
              QStringLiteral("help"), QStringLiteral("watch"), QStringLiteral("embed"),
              QStringLiteral("p"), QStringLiteral("reel"), QStringLiteral("home") };
    // The path begins with "/", so section 0 is empty and section 1 is the first segment:
    // "/pages/cafe/12" gives "pages".
    const QString first = lowerPath.section(QLatin1Char('/'), 1, 1);
    if (segments.contains(first) || n.ownPages.contains(first)
        || lowerPath.contains(QLatin1String("/status/")))
        return true;
    // "/channel" alone is excluded, "/channel/abc" is not.
    return n.needMore.contains(first) && lowerPath.section(QLatin1Char('/'), 2, 2).isEmpty();
}

QUrl parsedLink(QStringView link)
{
    QString text = link.trimmed().toString();
    // In HTML an "&" inside an attribute is written "&amp;". Left as it is, "?ref=a&amp;id=12"
    // would hold a key "amp;id" and the id would not be found.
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
    // The path keeps its letter case, because some ids, such as those of YouTube channels, depend
    // on it. A port or user name in the address is dropped with the query.
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QStringLiteral("https://") + url.host().toLower() + path;
}

// An empty first value counts as no value, even when others follow: ";cafe" gives an empty string.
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
    QUrl url = parsedLink(trimmed);
    // The old script-driven addresses ("facebook.com/#!/pages/Cafe/123") name the page in the
    // fragment.
    if ((url.path().isEmpty() || url.path() == QLatin1String("/"))
        && url.fragment().startsWith(QLatin1String("!/"))) {
        // Dropping only the "!" leaves a path with its leading "/": "!/pages/Cafe/123?sk=wall"
        // becomes "/pages/Cafe/123". Without a "?" indexOf gives -1, and left(-1) returns the
        // whole string.
        const QString inFragment = url.fragment().mid(1);
        url.setFragment({});
        url.setPath(inFragment.left(inFragment.indexOf(QLatin1Char('?'))));
    }
    QString result = written(url);
    if (result.isEmpty())
        return {};
    const Network *n = networkOfHost(url.host().toLower());
    if (!n)
        return {};
    // The checks below run on this lowered copy, while result keeps the path as the link spelled
    // it.
    QString path = AsciiScan::toLower(url.path());
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || isExcludedPath(*n, path))
        return {};
    if (!n->pathStarts.isEmpty()) {
        const bool starts = std::any_of(
            n->pathStarts.begin(), n->pathStarts.end(), [&path](const QString &start) {
                // Something must follow the start: "/in/anna" passes, "/@" alone does not.
                return path.startsWith(start) && path.size() > start.size();
            });
        if (!starts)
            return {};
    }
    // A profile by number: only its id tells whose it is.
    if (n->network == SocialNetwork::Facebook && path == QLatin1String("/profile.php")) {
        const QString id = QUrlQuery(url).queryItemValue(QStringLiteral("id"));
        if (id.isEmpty() || !std::all_of(id.begin(), id.end(), [](QChar c) { return c.isDigit(); }))
            return {};
        // written() has dropped the query, so the id alone is put back: "?id=12&ref=x" ends as
        // "?id=12".
        result += QStringLiteral("?id=") + id;
    }
    // Set only on success; after an empty result the caller's variable is unchanged.
    if (network)
        *network = n->network;
    return result;
}

QString profileHandle(QStringView profile)
{
    const QUrl url(profile.toString());
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return {};
    const QString first = AsciiScan::toLower(segments.first());
    QString handle;
    // These segments name only the kind of page, and the name comes next: "/company/cafe-roma"
    // gives "cafe-roma". With no second segment value(1) is empty, and so is the handle.
    if (first == QLatin1String("pages") || first == QLatin1String("company")
        || first == QLatin1String("in") || first == QLatin1String("school")
        || first == QLatin1String("c") || first == QLatin1String("user")
        || first == QLatin1String("channel"))
        handle = segments.value(1);
    else if (first != QLatin1String("profile.php"))
        handle = segments.first();
    if (handle.startsWith(QLatin1Char('@')))
        handle.remove(0, 1);
    return QUrl::fromPercentEncoding(handle.toUtf8());
}

namespace {

// Makes names comparable: "Cafe-Roma 2" becomes "caferoma2". Accents stay, so "Café" and "cafe"
// remain different.
QString compactName(QStringView name)
{
    QString out;
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            out += c.toLower();
    }
    return out;
}

} // namespace

// Candidates are tried in page order and the first that matches either key wins, even if a later
// one would match more closely.
QString chooseProfile(const QStringList &candidates, QStringView siteHost, QStringView placeName)
{
    if (candidates.isEmpty())
        return {};
    QStringList keys;
    const QString domainName = compactName(registrableName(siteHost));
    // A key of one or two characters would turn up inside many unrelated handles, so it is left
    // out here and for the place's name.
    if (domainName.size() >= 3)
        keys.append(domainName);
    const QString compactPlace = compactName(placeName);
    if (compactPlace.size() >= 3)
        keys.append(compactPlace);
    for (const QString &candidate : candidates) {
        const QString handle = compactName(profileHandle(candidate));
        // Also passes over profiles by number, whose handle is empty.
        if (handle.size() < 3)
            continue;
        for (const QString &key : std::as_const(keys)) {
            // A handle that holds the key matches at once: "caferomaberlin" for the key
            // "caferoma". The other way round the handle needs five characters, so "cafe" does not
            // match the key "caferoma", but "caferoma" matches "caferomaberlin".
            if (handle.contains(key) || (handle.size() >= 5 && key.contains(handle)))
                return candidate;
        }
    }
    // Reached when nothing matches or there are no keys, so a list with entries never goes without
    // an answer.
    return candidates.first();
}

namespace {

// Hands every profile a page links (href attributes of any tag) to found, in the page's order,
// until found returns false.
template <typename Found> void forEachProfileLink(QStringView page, Found found)
{
    for (qsizetype at = AsciiScan::indexOf(page, u"href="); at >= 0;
         at = AsciiScan::indexOf(page, u"href=", at + 5)) {
        const qsizetype open = at + 5;
        if (open >= page.size())
            break;
        const QChar quote = page[open];
        // Only quoted values are read; the search goes on behind "href=".
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            continue;
        const qsizetype close = page.indexOf(quote, open + 1);
        // A quote that never closes ends the scan, as no end of the link can be told.
        if (close < 0)
            break;
        SocialNetwork network;
        const QString profile = normalizedProfile(page.mid(open + 1, close - open - 1), &network);
        // The emptiness test must come first, because network has no value until a profile was
        // recognised.
        if (!profile.isEmpty() && !found(profile, network))
            return;
        at = close - 5; // on behind the closing quote
    }
}

} // namespace

// The lists belong to the caller and may grow over several pages, with the limit of 32 per network
// counted across them. Links that differ only in letter case count as one, and the first spelling
// stays.
void addProfileCandidates(ProfileCandidates &candidates, QStringView page)
{
    forEachProfileLink(page, [&candidates](const QString &profile, SocialNetwork network) {
        QStringList &list = candidates[size_t(network)];
        // A page links its own profiles in its header and footer alike; a few are enough.
        if (list.size() < 32 && !list.contains(profile, Qt::CaseInsensitive))
            list.append(profile);
        // A full list does not stop the scan, since other networks may still gain from later
        // links.
        return true;
    });
}

void addProfileLinks(SocialProfiles &profiles, QStringView page)
{
    // With no empty entry left the page could add nothing, so it is not scanned.
    if (std::all_of(
            profiles.begin(), profiles.end(), [](const QString &p) { return !p.isEmpty(); }))
        return;
    forEachProfileLink(page, [&profiles](const QString &profile, SocialNetwork network) {
        if (profiles[size_t(network)].isEmpty())
            profiles[size_t(network)] = profile;
        return true;
    });
}

SocialProfiles profilesFromTags(const std::function<QString(const QString &)> &tag)
{
    // Indexed by the number of SocialNetwork, so a new network needs its base at the same place.
    // The LinkedIn entry only holds its place: the branch below handles that network before the
    // array is read.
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
        // The result is empty when the value is no web address, for example one with another
        // scheme than http or https.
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
