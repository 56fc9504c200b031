/*
 * Turns links and map tags into written profile addresses of six social networks and picks the one
 * that most likely belongs to a place. Links from pages go through forEachProfileLink to
 * normalizedProfile, which refuses whatever leads to no profile. From there addProfileLinks keeps
 * the first per network, while addProfileCandidates keeps several, marked by PageRegions with
 * where they stood, for chooseProfile to weigh. Tag values take their own way through
 * profilesFromTags. Results are arrays indexed by the number of the SocialNetwork value, so its
 * order matters here.
 */
#include "SocialProfiles.h"

#include "mail/PublicSuffix.h"
#include "text/AsciiScan.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

namespace {

// What tells a profile from the other pages of one network. The paths tested are already in lower
// case, so pathStarts and needMore must be written in lower case too.
struct Network
{
    SocialNetwork network;
    // The tag key, looked up first behind "contact:" and then alone.
    QStringView tag;
    QStringList hosts;
    // A profile's path starts with one of these; none: any path that is not a generic page.
    QStringList pathStarts;
    // The network's generic pages, by their first segment: sharing, log-in, help, feeds,
    // searches, single posts, events, groups, ... They belong to no one.
    QStringList genericPages;
    // First segments that lead to a profile only with a further segment ("/channel/ID").
    QStringList needMore;
    // Segments behind a profile's name that lead to one of its items ("/CafeRoma/posts/1"):
    // the profile is the path in front of them.
    QStringList itemSegments;
};

QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *word : list)
        out.append(QLatin1String(word));
    return out;
}

// Built on the first call and never changed, so the pointers that networkOfHost gives out stay
// valid.
const std::array<Network, kSocialNetworkCount> &networks()
{
    static const std::array<Network, kSocialNetworkCount> list = { {
        { SocialNetwork::Facebook, u"facebook", { QStringLiteral("facebook.com") }, {},
            words({ "home.php", "share.php", "sharer", "sharer.php", "share", "event.php",
                "events", "dialog", "plugins", "media", "photo.php", "photo", "photos",
                "groups", "hashtag", "search", "login", "login.php", "recover", "help",
                "policies", "privacy", "legal", "terms", "about", "ads", "business", "careers",
                "gaming", "marketplace", "messages", "notes", "permalink.php", "settings",
                "story.php", "l.php", "video.php", "watch", "reel", "stories", "fundraisers",
                "donate", "tr", "home", "people-search" }),
            words({ "pages", "people" }), words({ "posts", "photos", "videos" }) },
        { SocialNetwork::Instagram, u"instagram", { QStringLiteral("instagram.com") }, {},
            words({ "p", "explore", "reel", "reels", "stories", "tv", "accounts", "direct",
                "legal", "about", "developer", "web", "emails", "share", "login", "help",
                "privacy", "tags" }),
            {}, {} },
        { SocialNetwork::LinkedIn, u"linkedin", { QStringLiteral("linkedin.com") },
            words({ "/company/", "/showcase/", "/school/", "/in/" }),
            words({ "sharearticle", "feed", "sharing", "share", "login",
                "signup", "help", "legal", "pulse", "posts", "search", "jobs" }),
            {}, {} },
        { SocialNetwork::X, u"twitter", { QStringLiteral("x.com"), QStringLiteral("twitter.com") },
            {},
            words({ "intent", "share", "home", "hashtag", "search", "i", "explore", "settings",
                "tos", "privacy", "policies", "en", "signup", "login", "messages",
                "notifications", "compose", "about", "help" }),
            {}, {} },
        { SocialNetwork::YouTube, u"youtube", { QStringLiteral("youtube.com") }, {},
            words({ "watch", "embed", "results", "playlist", "feed", "shorts", "live", "about",
                "t", "s", "account", "premium", "kids", "gaming", "music", "howyoutubeworks",
                "ads", "creators", "yt", "redirect", "hashtag", "signin", "share", "login", "policies",
                "privacy", "help" }),
            words({ "channel", "c", "user" }), {} },
        { SocialNetwork::TikTok, u"tiktok", { QStringLiteral("tiktok.com") },
            words({ "/@" }), {}, {}, words({ "video", "photo", "live" }) },
    } };
    return list;
}

// The character in front of the domain must be a dot: "m.facebook.com" belongs to "facebook.com",
// "notfacebook.com" does not.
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

// A single post of X ("/name/status/1") says whose it is only in passing.
bool isGenericPage(const Network &n, const QString &lowerPath)
{
    // The path starts with "/", so section 0 is empty and section 1 is the first segment.
    const QString first = lowerPath.section(QLatin1Char('/'), 1, 1);
    if (n.genericPages.contains(first, Qt::CaseInsensitive)
        || lowerPath.contains(QLatin1String("/status/")))
        return true;
    // "/channel" alone is generic, "/channel/ID" is not.
    return n.needMore.contains(first) && lowerPath.section(QLatin1Char('/'), 2, 2).isEmpty();
}

// The path of the profile whose item the path leads to ("/CafeRoma/posts/1" gives "/CafeRoma"),
// else the path itself.
QString profilePathOf(const Network &n, const QString &path)
{
    const QStringList segments = path.split(QLatin1Char('/'));
    // segments[0] is the empty text in front of the first "/"; a profile's name comes first.
    for (qsizetype i = 2; i < segments.size(); ++i) {
        if (n.itemSegments.contains(segments.at(i), Qt::CaseInsensitive))
            return segments.mid(0, i).join(QLatin1Char('/'));
    }
    return path;
}

QUrl parsedLink(QStringView link)
{
    QString text = link.trimmed().toString();
    // Page markup writes "&" as "&amp;"; left so, "?ref=a&amp;id=5" would have a parameter named
    // "amp;id" and no "id".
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
    // Also turns a lone "/" into an empty path, so a site's root is written as its host alone.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QStringLiteral("https://") + url.host().toLower() + path;
}

// One tag may list several values with ";" between them: "@cafe; @bar" gives "@cafe". A value that
// starts with ";" gives an empty text, which the caller treats like a missing tag.
QString firstValue(const QString &value)
{
    return value.section(QLatin1Char(';'), 0, 0).trimmed();
}

} // namespace

// Gives the written form of a link to a profile, or an empty text for everything else. The steps
// build on each other: the address in a script-driven fragment is moved into path and query, the
// host picks the network, an item's path is cut back to its profile, and only then are the
// network's rules applied. The output argument may be null and is set only on success.
QString normalizedProfile(QStringView link, SocialNetwork *network)
{
    const QString trimmed = link.trimmed().toString();
    const QString lower = AsciiScan::toLower(trimmed);
    // Only absolute links can lead to another site.
    if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))
        && !lower.startsWith(QLatin1String("//")))
        return {};
    // Built from the trimmed link and not from its lower-case copy, because the result keeps the
    // letter case of the path.
    QUrl url = parsedLink(trimmed);
    // The old script-driven addresses ("facebook.com/#!/pages/Cafe/123") name the page in the
    // fragment, whatever page the path names ("home.php", a photo set).
    if (url.fragment().startsWith(QLatin1String("!/"))) {
        const QString inFragment = url.fragment().mid(1);
        // Inside a fragment "?" starts no query for QUrl, so it is split by hand:
        // "/profile.php?id=5" becomes the path "/profile.php" and the query "id=5".
        const qsizetype query = inFragment.indexOf(QLatin1Char('?'));
        url.setFragment({});
        url.setPath(query < 0 ? inFragment : inFragment.left(query));
        url.setQuery(query < 0 ? QString() : inFragment.mid(query + 1));
    }
    const Network *n = networkOfHost(url.host().toLower());
    if (!n)
        return {};
    // Must come before the generic-page test and the written form, so that "/CafeRoma/photos/1" is
    // judged and returned as "/CafeRoma".
    url.setPath(profilePathOf(*n, url.path()));
    QString result = written(url);
    if (result.isEmpty())
        return {};
    QString path = AsciiScan::toLower(url.path());
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // An empty path is the network's own home page.
    if (path.isEmpty() || isGenericPage(*n, path))
        return {};
    if (!n->pathStarts.isEmpty()) {
        const bool starts = std::any_of(
            n->pathStarts.begin(), n->pathStarts.end(), [&path](const QString &start) {
                // Something must follow the start: "/@cafe" passes for TikTok, a bare "/@" does
                // not.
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
        // The written form drops the query, so the id is put back here; without it all numbered
        // profiles would look the same.
        result += QStringLiteral("?id=") + id;
    }
    if (network)
        *network = n->network;
    return result;
}

// The part of a profile's address that names its owner, for comparison with a place's name:
// "/company/cafe-roma" gives "cafe-roma" and "/@cafe" gives "cafe". Empty for "/profile.php",
// whose number says nothing about a name.
QString profileHandle(QStringView profile)
{
    const QUrl url(profile.toString());
    QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return {};
    const QString first = AsciiScan::toLower(segments.first());
    QString handle;
    // These first segments only say what kind of profile follows, so the name is the second one;
    // value(1) gives an empty text when there is none.
    if (first == QLatin1String("pages") || first == QLatin1String("company")
        || first == QLatin1String("showcase")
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

// Keeps only letters and digits, in lower case, so that "Cafe Roma" and the handle "cafe-roma"
// both become "caferoma" and can be compared.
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

// Picks one profile of a network for a place. A handle that resembles the site's domain or the
// place's name wins, then a link in the page's header or footer; candidates marked as a person's
// are passed over in both rounds. The last resort is the first candidate, and only when none of
// them is a person's. An empty result means that no choice could be justified.
QString chooseProfile(
    const QList<ProfileCandidate> &candidates, QStringView siteHost, QStringView placeName)
{
    QStringList keys;
    const QString domainName = compactName(registrableName(siteHost));
    // Keys of one or two characters would turn up by chance in unrelated handles.
    if (domainName.size() >= 3)
        keys.append(domainName);
    const QString compactPlace = compactName(placeName);
    if (compactPlace.size() >= 3)
        keys.append(compactPlace);
    const auto named = [&keys](const ProfileCandidate &candidate) {
        const QString handle = compactName(profileHandle(candidate.profile));
        if (handle.size() < 3)
            return false;
        return std::any_of(keys.cbegin(), keys.cend(), [&handle](const QString &key) {
            // The handle may be longer than the key ("caferomaberlin" holds "caferoma") or shorter
            // ("caferoma" within the place "caferomaberlin"). The shorter way needs five
            // characters, so "cafe" alone does not match each cafe.
            return handle.contains(key) || (handle.size() >= 5 && key.contains(handle));
        });
    };
    // The rules form the outer loop, so a matching name anywhere in the list beats a framed link
    // that stands earlier.
    for (const auto &rule : { std::function<bool(const ProfileCandidate &)>(named),
             std::function<bool(const ProfileCandidate &)>(
                 [](const ProfileCandidate &c) { return c.framed; }) }) {
        for (const ProfileCandidate &candidate : candidates) {
            if (!candidate.person && rule(candidate))
                return candidate.profile;
        }
    }
    // Beside people's profiles an unnamed one in the page's body may be anyone's.
    if (std::any_of(candidates.cbegin(), candidates.cend(),
            [](const ProfileCandidate &c) { return c.person; }))
        return {};
    return candidates.isEmpty() ? QString() : candidates.first().profile;
}

// The same choice for bare addresses, for which nothing about their position on a page is passed
// on.
QString chooseProfile(const QStringList &candidates, QStringView siteHost, QStringView placeName)
{
    QList<ProfileCandidate> plain;
    for (const QString &candidate : candidates)
        plain.append({ candidate });
    return chooseProfile(plain, siteHost, placeName);
}

namespace {

// Hands every profile a page links (href attributes of any tag) to found, with the position of
// its link, in the page's order, until found returns false.
template <typename Found> void forEachProfileLink(QStringView page, Found found)
{
    for (qsizetype at = AsciiScan::indexOf(page, u"href="); at >= 0;
         at = AsciiScan::indexOf(page, u"href=", at + 5)) {
        const qsizetype open = at + 5;
        if (open >= page.size())
            break;
        const QChar quote = page[open];
        // A value without quotes is passed over, and the search goes on behind "href=".
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            continue;
        const qsizetype close = page.indexOf(quote, open + 1);
        // With no closing quote in the rest of the page, the end of this value cannot be told, so
        // the walk ends.
        if (close < 0)
            break;
        SocialNetwork network;
        const QString profile = normalizedProfile(page.mid(open + 1, close - open - 1), &network);
        // The order of the tests matters: network is set only when the profile is not empty, and
        // it is not read otherwise.
        if (!profile.isEmpty() && !found(profile, network, at))
            return;
        // The loop adds the 5 again. As close is at least at + 6, each round moves forward.
        at = close - 5; // on behind the closing quote
    }
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Where a position of a page lies: in the page's header or footer, in an article, among people
// (a byline, an author box, a staff list). The tags are walked once, as the positions asked
// about move forward, with a stack of the elements still open.
class PageRegions
{
public:
    // Each flag is one bit, and the bit's number is its index in m_counts; a fifth flag needs a
    // larger array.
    enum Flag : unsigned { Header = 1, Footer = 2, Content = 4, People = 8 };

    explicit PageRegions(QStringView page)
        : m_page(page)
    { }

    // The regions of the elements open around position (the tag that holds it included).
    unsigned at(qsizetype position)
    {
        // Tags in front of m_next are already counted, so questions must come in rising order. A
        // position in skipped text, such as a script, lies before m_next and is answered from the
        // elements open now.
        while (m_next < position) {
            const qsizetype open = m_page.indexOf(QLatin1Char('<'), m_next);
            if (open < 0 || open >= position) {
                // A "<" at or behind the position is left for a later question; only a page
                // without further tags is marked as read to its end.
                m_next = open < 0 ? m_page.size() : open;
                break;
            }
            readTag(open);
        }
        unsigned flags = 0;
        for (unsigned bit = 0; bit < m_counts.size(); ++bit) {
            if (m_counts[bit] > 0)
                flags |= 1u << bit;
        }
        return flags;
    }

private:
    struct Element
    {
        QString name;
        unsigned flags;
    };

    // Reads the markup that starts at open, updates the stack and sets m_next behind it. Since
    // m_next grows by at least one even for a stray "<", the loop in at() comes to an end.
    void readTag(qsizetype open)
    {
        const qsizetype n = m_page.size();
        qsizetype i = open + 1;
        m_next = open + 1;
        if (i >= n)
            return;
        if (m_page[i] == QLatin1Char('!')) {
            // A comment is skipped as a whole, so tags written inside it open nothing; other
            // declarations end at the next ">". One that never ends takes the rest of the page.
            const bool comment = m_page.mid(i, 3) == u"!--";
            const qsizetype end = comment ? m_page.indexOf(u"-->", i + 3) : m_page.indexOf(QLatin1Char('>'), i);
            m_next = end < 0 ? n : end + (comment ? 3 : 1);
            return;
        }
        const bool closing = m_page[i] == QLatin1Char('/');
        if (closing)
            ++i;
        const qsizetype nameStart = i;
        while (i < n && isAsciiAlnum(m_page[i]))
            ++i;
        if (i == nameStart)
            return; // a "<" in the text
        const QString name = AsciiScan::toLower(m_page.mid(nameStart, i - nameStart));
        const qsizetype end = m_page.indexOf(QLatin1Char('>'), i);
        m_next = end < 0 ? n : end + 1;
        if (end < 0)
            return;
        if (closing) {
            close(name);
            return;
        }
        static const QStringList voidElements = { QStringLiteral("area"), QStringLiteral("base"),
            QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("embed"),
            QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"),
            QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("source"),
            QStringLiteral("track"), QStringLiteral("wbr") };
        // These have no end tag to take them off again, so on the stack they would lend their
        // flags to whatever follows.
        if (m_page[end - 1] == QLatin1Char('/') || voidElements.contains(name))
            return;
        if (m_stack.size() < kMaxDepth) {
            const unsigned flags = flagsOf(name, m_page.mid(i, end - i));
            m_stack.push_back({ name, flags });
            count(flags, 1);
        }
        // Their text is no markup.
        if (name == QLatin1String("script") || name == QLatin1String("style")) {
            // Stops in front of the end tag, which is then read normally and closes the element.
            // Without the skip, "if (a<b)" in a script would open an element named "b".
            const qsizetype closeTag = AsciiScan::indexOf(m_page, QString(u"</"_qs + name), m_next);
            m_next = closeTag < 0 ? n : closeTag;
        }
    }

    // An end tag closes the nearest open element of its name, and the ones opened inside it
    // that were never closed; one that matches none near the top is a stray.
    void close(const QString &name)
    {
        // Looking only at the 32 innermost elements bounds the work for each end tag and keeps a
        // stray one from closing a large part of the page.
        const size_t reach = std::min<size_t>(m_stack.size(), 32);
        for (size_t k = 0; k < reach; ++k) {
            if (m_stack[m_stack.size() - 1 - k].name != name)
                continue;
            // For "div", "p", "span" open and "</div>" read, k is 2 and all three are removed,
            // each taking its flags out of the counts.
            for (size_t j = 0; j <= k; ++j) {
                count(m_stack.back().flags, -1);
                m_stack.pop_back();
            }
            return;
        }
    }

    // Counts instead of plain marks let regions nest: after the inner of two header elements
    // closes, the count falls from 2 to 1 and the position is still in a header.
    void count(unsigned flags, int by)
    {
        for (unsigned bit = 0; bit < m_counts.size(); ++bit) {
            if (flags & (1u << bit))
                m_counts[bit] += by;
        }
    }

    // Judges an element by its tag name and by whole words in five of its attributes, so
    // "site-header" counts as a header and "subheader" does not. The flags add up: a footer
    // element with the class "staff" is both Footer and People.
    static unsigned flagsOf(const QString &name, QStringView attributes)
    {
        // The page's frame as a whole says nothing ("<body class=\"has-header\">").
        if (name == QLatin1String("html") || name == QLatin1String("body"))
            return 0;
        unsigned flags = 0;
        if (name == QLatin1String("header"))
            flags |= Header;
        else if (name == QLatin1String("footer"))
            flags |= Footer;
        else if (name == QLatin1String("article") || name == QLatin1String("main"))
            flags |= Content;
        static const QStringList headerWords
            = { QStringLiteral("header"), QStringLiteral("masthead"), QStringLiteral("topbar"),
                  QStringLiteral("banner") };
        static const QStringList footerWords = { QStringLiteral("footer"),
            QStringLiteral("colophon"), QStringLiteral("contentinfo") };
        static const QStringList peopleWords = { QStringLiteral("author"),
            QStringLiteral("authors"), QStringLiteral("byline"), QStringLiteral("staff"),
            QStringLiteral("member"), QStringLiteral("members"), QStringLiteral("person"),
            QStringLiteral("people"), QStringLiteral("employee"), QStringLiteral("employees"),
            QStringLiteral("mitarbeiter"), QStringLiteral("journalist"),
            QStringLiteral("contributor"), QStringLiteral("contributors"),
            QStringLiteral("writer"), QStringLiteral("reporter"), QStringLiteral("speaker"),
            QStringLiteral("speakers") };
        for (const QStringView attribute : { QStringView(u"class"), QStringView(u"id"),
                 QStringView(u"role"), QStringView(u"rel"), QStringView(u"itemprop") }) {
            for (const QString &word : attributeWords(attributes, attribute)) {
                if (headerWords.contains(word))
                    flags |= Header;
                else if (footerWords.contains(word))
                    flags |= Footer;
                else if (peopleWords.contains(word))
                    flags |= People;
            }
        }
        return flags;
    }

    // The words of an attribute's value ("site-header main" gives site, header, main), in lower
    // case.
    static QStringList attributeWords(QStringView attributes, QStringView attribute)
    {
        QStringList out;
        for (qsizetype at = AsciiScan::indexOf(attributes, attribute); at >= 0;
             at = AsciiScan::indexOf(attributes, attribute, at + attribute.size())) {
            const qsizetype equals = at + attribute.size();
            // The name must stand at the start or behind a space and be followed directly by "=",
            // so neither "data-class=" nor "classname=" is taken for "class".
            if ((at > 0 && !attributes[at - 1].isSpace()) || equals >= attributes.size()
                || attributes[equals] != QLatin1Char('='))
                continue;
            qsizetype begin = equals + 1;
            qsizetype end = begin;
            if (begin < attributes.size()
                && (attributes[begin] == QLatin1Char('"') || attributes[begin] == QLatin1Char('\''))) {
                end = attributes.indexOf(attributes[begin], begin + 1);
                ++begin;
                if (end < 0)
                    end = attributes.size();
            } else {
                while (end < attributes.size() && !attributes[end].isSpace())
                    ++end;
            }
            const QString value = AsciiScan::toLower(attributes.mid(begin, end - begin));
            qsizetype wordStart = -1;
            // Runs one step beyond the last character, so that a word at the very end is closed by
            // the same branch as the others.
            for (qsizetype k = 0; k <= value.size(); ++k) {
                const bool inWord = k < value.size() && isAsciiAlnum(value[k]);
                if (inWord && wordStart < 0)
                    wordStart = k;
                if (!inWord && wordStart >= 0) {
                    out.append(value.mid(wordStart, k - wordStart));
                    wordStart = -1;
                }
            }
            // Only the first attribute of that name counts, as in HTML, where a repeated one is
            // ignored.
            break;
        }
        return out;
    }

    // Elements opened while this many are on the stack are not recorded, which bounds its memory
    // on badly nested pages.
    static constexpr size_t kMaxDepth = 512;
    QStringView m_page;
    qsizetype m_next = 0;
    std::vector<Element> m_stack;
    // For each flag, the number of elements in m_stack that carry it; pushing and popping must
    // both go through count() to keep the two in step.
    std::array<int, 4> m_counts {};
};

// A network's page for one person, wherever it is linked.
bool isPersonalPage(const QString &profile, SocialNetwork network)
{
    return network == SocialNetwork::LinkedIn && QUrl(profile).path().startsWith(QLatin1String("/in/"));
}

} // namespace

// Adds a page's profiles to the candidates already there, so several pages can be gathered into
// one set. Positions are only valid within one page, hence a new PageRegions for each call; it
// works because forEachProfileLink reports links in rising order.
void addProfileCandidates(ProfileCandidates &candidates, QStringView page)
{
    PageRegions regions(page);
    forEachProfileLink(page,
        [&candidates, &regions](const QString &profile, SocialNetwork network, qsizetype at) {
            const unsigned where = regions.at(at);
            const bool person
                = (where & PageRegions::People) != 0 || isPersonalPage(profile, network);
            // A header inside an article or the main part belongs to that text and not to the
            // page's frame, so its links are not framed.
            const bool framed = !person && (where & (PageRegions::Header | PageRegions::Footer))
                && !(where & PageRegions::Content);
            QList<ProfileCandidate> &list = candidates[size_t(network)];
            for (ProfileCandidate &known : list) {
                if (known.profile.compare(profile, Qt::CaseInsensitive) == 0) {
                    // Seen once outside people's sections, it is no person's; seen once in the
                    // frame, it is the frame's.
                    known.person = known.person && person;
                    known.framed = known.framed || framed;
                    return true;
                }
            }
            // A page links its own profiles in its header and footer alike; a few are enough.
            if (list.size() < 32)
                list.append({ profile, person, framed });
            return true;
        });
}

void addProfileLinks(SocialProfiles &profiles, QStringView page)
{
    // With a profile for each network there is nothing left to fill, and the page need not be
    // searched.
    if (std::all_of(
            profiles.begin(), profiles.end(), [](const QString &p) { return !p.isEmpty(); }))
        return;
    forEachProfileLink(page, [&profiles](const QString &profile, SocialNetwork network, qsizetype) {
        // The first link in page order wins, and a profile found on an earlier page is not
        // replaced.
        if (profiles[size_t(network)].isEmpty())
            profiles[size_t(network)] = profile;
        return true;
    });
}

// Reads profiles from a place's tags, whose values may be a full address, an address without a
// scheme or just a handle. These are not put through normalizedProfile, so the networks' rules on
// generic pages do not apply to them.
SocialProfiles profilesFromTags(const std::function<QString(const QString &)> &tag)
{
    // Indexed by the number of the network, so the order must follow SocialNetwork. The LinkedIn
    // entry is empty because its handles never get this far.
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
