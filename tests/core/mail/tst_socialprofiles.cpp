/*
 * Checks how links, page markup and tags turn into one profile address per social network. A raw
 * link goes through normalizedProfile, which yields a cleaned https address or an empty string.
 * Page markup goes through addProfileLinks, where the first profile of a network stays, or through
 * addProfileCandidates and chooseProfile, which weigh a link's surroundings and how its handle
 * fits the site's domain and the place's name. A slot ending in _data fills the table for the test
 * of the same name, which Qt Test then runs once for each row.
 */
#include "mail/SocialProfiles.h"

#include <QHash>
#include <QTest>

// The class has no fields, so the tests share no state and can run alone or in any order. Qt Test
// pairs a test with its table by name: rename one without the other and QFETCH finds no data.
class tst_SocialProfiles : public QObject
{
    Q_OBJECT

private slots:
    void profileRules_data();
    void profileRules();
    void firstOfEachNetworkAcrossPages();
    void handles_data();
    void handles();
    void genericPages_data();
    void genericPages();
    void siteProfilePreferred_data();
    void siteProfilePreferred();
    void siteProfileAmongPeople_data();
    void siteProfileAmongPeople();
    void fromTags_data();
    void fromTags();
};

// An empty profile means that the link must be refused. The other rows give the exact address
// expected, so a change in what is kept or dropped shows up here.
void tst_SocialProfiles::profileRules_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("network");
    // Marks the rows without a profile; profileRules compares the network only from 0 up.
    const int none = -1;
    // The reference in the return type is needed: a deduced type would be QTestData by value,
    // which cannot be copied, and the columns must go into the row that Qt Test holds.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    // The scheme becomes https, the host goes to lower case, and the closing slash, query and
    // fragment go. The path keeps its capitals: CafeRoma stays CafeRoma.
    row("facebook page, written form")
        << u"http://WWW.Facebook.com/CafeRoma/?ref=bookmarks#top"_qs
        << u"https://www.facebook.com/CafeRoma"_qs << int(SocialNetwork::Facebook);
    row("subdomain counts") << u"https://m.facebook.com/caferoma"_qs
                            << u"https://m.facebook.com/caferoma"_qs
                            << int(SocialNetwork::Facebook);
    // A link without a scheme gets https, and the dot inside the handle is kept.
    row("protocol-relative") << u"//instagram.com/cafe.roma/"_qs
                             << u"https://instagram.com/cafe.roma"_qs
                             << int(SocialNetwork::Instagram);
    // A page below a company stays in the address, so /about survives; profileHandle has to step
    // over it later.
    row("linkedin company") << u"https://www.linkedin.com/company/cafe-roma/about/"_qs
                            << u"https://www.linkedin.com/company/cafe-roma/about"_qs
                            << int(SocialNetwork::LinkedIn);
    row("linkedin person and school")
        << u"https://linkedin.com/in/mario"_qs << u"https://linkedin.com/in/mario"_qs
        << int(SocialNetwork::LinkedIn);
    row("linkedin elsewhere") << u"https://www.linkedin.com/feed/"_qs << QString() << none;
    // The prefix alone names no company, so at least one more path segment is needed.
    row("linkedin bare prefix") << u"https://www.linkedin.com/company/"_qs << QString() << none;
    row("x") << u"https://x.com/caferoma"_qs << u"https://x.com/caferoma"_qs
             << int(SocialNetwork::X);
    // The old host is kept as written; only the network reported is the same as for x.com.
    row("twitter is x") << u"https://twitter.com/caferoma"_qs << u"https://twitter.com/caferoma"_qs
                        << int(SocialNetwork::X);
    // A single post on X is refused outright, unlike a Facebook post or a TikTok video further
    // down, which are cut back to their profile.
    row("x status") << u"https://x.com/caferoma/status/123"_qs << QString() << none;
    row("x intent") << u"https://twitter.com/intent/tweet?text=hi"_qs << QString() << none;
    row("youtube handle") << u"https://www.youtube.com/@caferoma"_qs
                          << u"https://www.youtube.com/@caferoma"_qs << int(SocialNetwork::YouTube);
    row("youtube channel") << u"https://youtube.com/channel/UC123/videos"_qs
                           << u"https://youtube.com/channel/UC123/videos"_qs
                           << int(SocialNetwork::YouTube);
    row("youtube video") << u"https://www.youtube.com/watch?v=abc"_qs << QString() << none;
    row("youtube embed") << u"https://www.youtube.com/embed/abc"_qs << QString() << none;
    row("tiktok handle") << u"https://www.tiktok.com/@caferoma?lang=it"_qs
                         << u"https://www.tiktok.com/@caferoma"_qs << int(SocialNetwork::TikTok);
    row("tiktok other") << u"https://www.tiktok.com/discover/cafe"_qs << QString() << none;
    row("sharer") << u"https://www.facebook.com/sharer/sharer.php?u=x"_qs << QString() << none;
    row("sharer.php") << u"https://www.facebook.com/sharer.php?u=x"_qs << QString() << none;
    row("instagram post") << u"https://www.instagram.com/p/Cx1/"_qs << QString() << none;
    row("instagram reel") << u"https://www.instagram.com/reel/Cx1"_qs << QString() << none;
    row("facebook plugin") << u"https://www.facebook.com/plugins/page.php?href=x"_qs << QString()
                           << none;
    row("tracking pixel") << u"https://www.facebook.com/tr?id=1"_qs << QString() << none;
    row("bare home page") << u"https://www.facebook.com/"_qs << QString() << none;
    // The host ends in the letters facebook.com but not after a dot, so a plain comparison of
    // endings would wrongly accept it.
    row("lookalike host") << u"https://notfacebook.com/caferoma"_qs << QString() << none;
    // With one slash the host's name is just a path on the linking site; two slashes, as in the
    // protocol-relative row, make it a host.
    row("relative link") << u"/facebook.com/caferoma"_qs << QString() << none;
    row("other scheme") << u"ftp://facebook.com/caferoma"_qs << QString() << none;
    // YouTube's custom addresses, and its own pages that are nobody's.
    row("youtube custom address") << u"https://www.youtube.com/CafeRoma"_qs
                                  << u"https://www.youtube.com/CafeRoma"_qs
                                  << int(SocialNetwork::YouTube);
    row("youtube user") << u"https://youtube.com/user/caferoma/"_qs
                        << u"https://youtube.com/user/caferoma"_qs << int(SocialNetwork::YouTube);
    row("youtube c") << u"https://youtube.com/c/CafeRoma"_qs << u"https://youtube.com/c/CafeRoma"_qs
                     << int(SocialNetwork::YouTube);
    // Here channel and user are prefixes, not custom addresses. Without this rule a lone segment
    // would pass like /CafeRoma above.
    row("youtube bare channel") << u"https://www.youtube.com/channel/"_qs << QString() << none;
    row("youtube bare user") << u"https://www.youtube.com/user"_qs << QString() << none;
    // The first segment decides: results/x and the others stay refused even with something behind
    // them.
    for (const char *own : { "results", "feed", "playlist", "shorts", "live", "about", "t", "s",
             "account", "premium", "kids", "gaming", "music", "howyoutubeworks", "ads",
             "creators", "yt" }) {
        QTest::newRow(qPrintable(u"youtube's own "_qs + QLatin1String(own)))
            << u"https://www.youtube.com/"_qs + QLatin1String(own) + u"/x"_qs << QString() << none;
    }
    // These have the same shape as a handle, one segment after the host, so only a list of
    // reserved words can tell instagram.com/legal from instagram.com/caferoma.
    for (const char *own : { "legal", "about", "explore", "accounts", "developer" }) {
        QTest::newRow(qPrintable(u"instagram's own "_qs + QLatin1String(own)))
            << u"https://www.instagram.com/"_qs + QLatin1String(own) << QString() << none;
    }
    row("facebook's own events") << u"https://www.facebook.com/events/123"_qs << QString() << none;
    row("x's own terms") << u"https://twitter.com/tos"_qs << QString() << none;
    // Facebook's old script-driven addresses and its profiles by number.
    row("facebook old page address")
        << u"http://www.facebook.com/#!/pages/Cafe-Roma/123456789?ref=ts"_qs
        << u"https://www.facebook.com/pages/Cafe-Roma/123456789"_qs << int(SocialNetwork::Facebook);
    row("facebook bare pages") << u"https://www.facebook.com/pages"_qs << QString() << none;
    // Here the query is what names the profile, so id stays while ref goes. The link is written as
    // in markup, with &amp; between the two, and the number must end there.
    row("facebook profile by id")
        << u"https://www.facebook.com/profile.php?id=100063512345678&amp;ref=x"_qs
        << u"https://www.facebook.com/profile.php?id=100063512345678"_qs
        << int(SocialNetwork::Facebook);
    row("facebook profile without id") << u"https://www.facebook.com/profile.php"_qs << QString()
                                       << none;
    // The page in an old address's fragment counts behind any page, and an item of a profile
    // counts as the profile.
    row("old page address behind home.php")
        << u"https://www.facebook.com/home.php#!/pages/Hofladen-Sonne/1234567?ref=ts"_qs
        << u"https://www.facebook.com/pages/Hofladen-Sonne/1234567"_qs
        << int(SocialNetwork::Facebook);
    // The query before the # belongs to the photo set and must not leak into the result; the
    // fragment alone gives /HofladenSonne.
    row("old page address behind a photo set")
        << u"http://www.facebook.com/media/set/?set=a.1.2.3&type=3#!/HofladenSonne"_qs
        << u"https://www.facebook.com/HofladenSonne"_qs << int(SocialNetwork::Facebook);
    // The fragment has a query of its own, and the rule for profile.php holds there too: the id is
    // kept.
    row("old address of a profile by number")
        << u"https://www.facebook.com/home.php#!/profile.php?id=100012345"_qs
        << u"https://www.facebook.com/profile.php?id=100012345"_qs << int(SocialNetwork::Facebook);
    // Neither half is a profile, home.php before the # and photo.php after it, so nothing is left.
    row("old address of a photo") << u"https://www.facebook.com/home.php#!/photo.php?fbid=1"_qs
                                  << QString() << none;
    // Cut back to the first segment, as that is the page itself. A post in a group gets no such
    // treatment: genericPages_data expects groups/gartenfreunde/posts/1 to be refused.
    row("a page's post") << u"https://www.facebook.com/HofladenSonne/posts/pfbid02x?__tn__=K"_qs
                         << u"https://www.facebook.com/HofladenSonne"_qs
                         << int(SocialNetwork::Facebook);
    row("a page's photo") << u"https://www.facebook.com/HofladenSonne/photos/a.1/2/"_qs
                          << u"https://www.facebook.com/HofladenSonne"_qs
                          << int(SocialNetwork::Facebook);
    row("linkedin showcase") << u"https://www.linkedin.com/showcase/sonne-catering/"_qs
                             << u"https://www.linkedin.com/showcase/sonne-catering"_qs
                             << int(SocialNetwork::LinkedIn);
    // Only the segment with the @ is kept, so video/7301 goes.
    row("tiktok video of a profile") << u"https://www.tiktok.com/@hofladensonne/video/7301"_qs
                                     << u"https://www.tiktok.com/@hofladensonne"_qs
                                     << int(SocialNetwork::TikTok);
}

// Each network's generic pages belong to no one.
void tst_SocialProfiles::genericPages_data()
{
    QTest::addColumn<QString>("link");
    const struct
    {
        const char *base;
        // The arrays behind these lists live as long as networks itself, because the lists are
        // initialised in place as members of it. Filling them from a temporary list later would
        // leave them dangling.
        std::initializer_list<const char *> paths;
    } networks[] = {
        { "https://www.facebook.com/",
            { "home.php", "share.php?u=x", "sharer/sharer.php?u=x", "event.php?eid=1",
                "dialog/feed?app_id=1", "plugins/like.php?href=x", "media/set/?set=a.1.2",
                "photo.php?fbid=1", "groups/gartenfreunde", "events/123", "hashtag/brot",
                "groups/gartenfreunde/posts/1", "login.php", "help/123" } },
        { "https://x.com/",
            { "intent/tweet?text=x", "share?url=x", "home", "hashtag/brot", "search?q=x",
                "i/flow/login", "caferoma/status/1" } },
        { "https://www.instagram.com/", { "p/Cx1/", "explore/tags/brot/", "reel/Cx1", "accounts/login" } },
        { "https://www.youtube.com/",
            { "watch?v=abc", "embed/abc", "results?search_query=x", "playlist?list=PL1" } },
        { "https://www.linkedin.com/",
            { "shareArticle?mini=true&url=x", "feed/", "sharing/share-offsite/?url=x",
                "pulse/some-article" } },
        { "https://www.tiktok.com/", { "discover/brot", "tag/brot" } },
    };
    for (const auto &network : networks) {
        for (const char *path : network.paths) {
            // Each base ends in a slash and no path starts with one, so the two can be joined as
            // they are. New entries have to keep to that.
            const QString link = QLatin1String(network.base) + QLatin1String(path);
            // The whole link serves as the row's name, so a failure shows at once which address
            // was accepted.
            QTest::newRow(qPrintable(link)) << link;
        }
    }
}

// Leaves out the second argument, as there is no network to report. Qt treats a null and an empty
// QString as equal, so either passes as a refusal.
void tst_SocialProfiles::genericPages()
{
    QFETCH(QString, link);
    QCOMPARE(normalizedProfile(link), QString());
}

void tst_SocialProfiles::profileRules()
{
    QFETCH(QString, link);
    QFETCH(QString, profile);
    QFETCH(int, network);
    // Starts from a valid enumerator so that the variable is never read unset. For refused links
    // its value is not looked at.
    SocialNetwork found = SocialNetwork::Facebook;
    QCOMPARE(normalizedProfile(link, &found), profile);
    if (network >= 0)
        QCOMPARE(int(found), network);
}

// The home page first, then the contact pages in the order fetched: the first of each network
// stays, and a share button ahead of a profile does not take its place.
void tst_SocialProfiles::firstOfEachNetworkAcrossPages()
{
    SocialProfiles profiles;
    // The sharer link comes first but is no profile, so it must not take up the Facebook slot.
    // Then caferoma fills it and other is too late. The markup also mixes both kinds of quotes and
    // has a link element beside the anchors.
    addProfileLinks(profiles,
        u"<a href=\"https://www.facebook.com/sharer.php?u=1\">Share</a>"
        u"<a href='https://www.facebook.com/caferoma/'>Facebook</a>"
        u"<a href=\"https://www.facebook.com/other\">x</a>"
        u"<link href=\"https://www.youtube.com/@caferoma\">"_qs);
    // Facebook is already set from the first call, so third is ignored, while the networks still
    // empty are filled. Calling with the pages in another order would give another result.
    addProfileLinks(profiles,
        u"<a href=\"https://www.facebook.com/third\">x</a>"
        u"<a href=\"https://instagram.com/caferoma\">x</a><a href=\"https://x.com/caferoma\">x</a>"
        u"<a href=\"https://www.linkedin.com/company/caferoma\">x</a>"
        u"<a href=\"https://www.tiktok.com/@caferoma\">x</a>"_qs);
    // The order of the slots is Facebook, Instagram, LinkedIn, X, YouTube, TikTok, not the order
    // in which the links were found.
    const SocialProfiles expected { u"https://www.facebook.com/caferoma"_qs,
        u"https://instagram.com/caferoma"_qs, u"https://www.linkedin.com/company/caferoma"_qs,
        u"https://x.com/caferoma"_qs, u"https://www.youtube.com/@caferoma"_qs,
        u"https://www.tiktok.com/@caferoma"_qs };
    QCOMPARE(profiles, expected);
}

// The inputs are addresses in the form that normalizedProfile gives, so slashes, queries and
// capitals in the host need no rows here.
void tst_SocialProfiles::handles_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("handle");
    QTest::newRow("page") << u"https://www.facebook.com/CafeRoma"_qs << u"CafeRoma"_qs;
    // The name comes from the segment after pages, not from the number at the end.
    QTest::newRow("old page") << u"https://www.facebook.com/pages/Cafe-Roma/123"_qs
                              << u"Cafe-Roma"_qs;
    // A number is no name that could be compared with a site or place, so the handle is empty.
    QTest::newRow("by number") << u"https://www.facebook.com/profile.php?id=1"_qs << QString();
    // The segment after company counts, not the last one, or the handle would be about.
    QTest::newRow("company") << u"https://www.linkedin.com/company/cafe-roma/about"_qs
                             << u"cafe-roma"_qs;
    QTest::newRow("showcase") << u"https://www.linkedin.com/showcase/sonne-catering"_qs
                              << u"sonne-catering"_qs;
    // The @ is part of the address but not of the handle, so that handles compare alike across
    // networks.
    QTest::newRow("youtube handle") << u"https://www.youtube.com/@caferoma"_qs << u"caferoma"_qs;
    QTest::newRow("youtube user") << u"https://www.youtube.com/user/caferoma"_qs << u"caferoma"_qs;
    QTest::newRow("tiktok") << u"https://www.tiktok.com/@cafe.roma"_qs << u"cafe.roma"_qs;
}

void tst_SocialProfiles::handles()
{
    QFETCH(QString, profile);
    QFETCH(QString, handle);
    QCOMPARE(profileHandle(profile), handle);
}

void tst_SocialProfiles::siteProfilePreferred_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("chosen");
    // The right profile stands in the middle, so that neither taking the first nor taking the last
    // would pass.
    const QStringList twitter { u"https://x.com/anna_journalist"_qs,
        u"https://x.com/BaeckereiMueller"_qs, u"https://x.com/mueller_fan"_qs };
    // Without the hyphen baeckerei-mueller reads baeckereimueller, which is the second handle in
    // lower case.
    QTest::newRow("by the domain's name") << twitter << u"www.baeckerei-mueller.de"_qs
                                          << u"Bäckerei Müller"_qs << twitter.at(1);
    // The domain fits none of the three, so the place's name has to decide, and the GmbH behind it
    // must not spoil the match.
    QTest::newRow("by the place's name")
        << twitter << u"www.brot-berlin.de"_qs << u"Baeckerei Mueller GmbH"_qs << twitter.at(1);
    // The match also works the other way round: the handle caferoma_trastevere holds the domain's
    // name caferoma and goes on after it.
    QTest::newRow("handle holding the name and more")
        << QStringList { u"https://www.instagram.com/jo.smith"_qs,
               u"https://www.instagram.com/caferoma_trastevere"_qs }
        << u"caferoma.it"_qs << u"Il Caffè"_qs << u"https://www.instagram.com/caferoma_trastevere"_qs;
    QTest::newRow("none matches: the first")
        << twitter << u"www.shop.de"_qs << u"Shop"_qs << twitter.at(0);
    // Both handles are beginnings of maxbau-berlin. The three letters of max are too little to go
    // by, so maxbau wins although it comes second.
    QTest::newRow("a short handle inside the name is no match")
        << QStringList { u"https://x.com/max"_qs, u"https://x.com/maxbau"_qs }
        << u"maxbau-berlin.de"_qs << QString() << u"https://x.com/maxbau"_qs;
    QTest::newRow("none") << QStringList {} << u"shop.de"_qs << u"Shop"_qs << QString();
}

// A news page links its authors' profiles beside the site's own.
void tst_SocialProfiles::siteProfilePreferred()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, site);
    QFETCH(QString, place);
    QFETCH(QString, chosen);
    // Plain addresses carry no hint of where they stood on a page, so here only names and order
    // count.
    QCOMPARE(chooseProfile(candidates, site, place), chosen);
}

void tst_SocialProfiles::siteProfileAmongPeople_data()
{
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("network");
    QTest::addColumn<QString>("chosen");
    const int x = int(SocialNetwork::X);
    const int facebook = int(SocialNetwork::Facebook);
    const int linkedin = int(SocialNetwork::LinkedIn);
    // The site is hofladen-sonne.de, the place "Sonne": a byline of someone named Sonne matches.
    const QString header = u"<header class=\"site-header\"><nav><a href=\"/\">Start</a>"
                           u"<a href=\"https://x.com/hofladen_info\">X</a></nav></header>"_qs;
    // The handle anna_sonne contains the place's name, so by names alone it would win. Its header
    // element lies inside an article and is therefore not the site's.
    const QString byline = u"<article><header class=\"entry-header\"><h1>Erdbeeren</h1>"
                           u"<span class=\"byline\">Von <a href=\"https://x.com/anna_sonne\">"
                           u"Anna Sonne</a></span></header><p>Text</p></article>"_qs;
    // The byline is put before the header on purpose: neither coming first nor a matching name may
    // beat a link in the site's header.
    QTest::newRow("header over a byline whose name matches") << QStringList { byline + header }
                                                             << x << u"https://x.com/hofladen_info"_qs;
    // An empty result is right here. Falling back to the first candidate would hand out the
    // author's profile as the site's.
    QTest::newRow("a page with only people's profiles lists none")
        << QStringList { byline } << x << QString();
    const QString staff
        = u"<h2>Unser Team</h2><ul class=\"team\"><li class=\"team-member\"><h3>Jan</h3>"
          u"<a href=\"https://www.facebook.com/jan.berg.77\">Facebook</a>"
          u"<a href=\"https://www.linkedin.com/in/jan-berg\">LinkedIn</a></li>"
          u"<li class=\"team-member\"><h3>Mia</h3>"
          u"<a href=\"https://www.facebook.com/mia.kranz\">Facebook</a></li></ul>"_qs;
    QTest::newRow("a staff list") << QStringList { staff } << facebook << QString();
    // normalizedProfile accepts /in/ addresses, but as a site's own profile they are refused even
    // in the footer, where other links count most.
    QTest::newRow("linkedin's pages of persons are people's anywhere")
        << QStringList { u"<footer><a href=\"https://www.linkedin.com/in/jan-berg\">in</a>"
                         u"</footer>"_qs }
        << linkedin << QString();
    // A div with the id footer, not a footer element: the frame has to be recognised by such names
    // too.
    const QString footer = u"<div id=\"footer\"><p>Folgen Sie uns: <a "
                           u"href=\"https://www.facebook.com/gemuesekiste.nord\">Facebook</a>"
                           u"</p></div>"_qs;
    QTest::newRow("the footer's beside a staff list")
        << QStringList { staff + footer } << facebook
        << u"https://www.facebook.com/gemuesekiste.nord"_qs;
    // A link in plain text, neither in the frame nor marked as a person's. The rows below show how
    // its fate depends on what else the page holds.
    const QString partner = u"<p>Unser Partner: <a href=\"https://www.facebook.com/biohof.kranz\">"
                            u"Biohof Kranz</a></p>"_qs;
    // The partner comes first in the page, so this shows that the frame outranks order.
    QTest::newRow("the footer's over the first, no people about")
        << QStringList { partner + footer } << facebook
        << u"https://www.facebook.com/gemuesekiste.nord"_qs;
    QTest::newRow("no people, nothing framed: the first")
        << QStringList { partner } << facebook << u"https://www.facebook.com/biohof.kranz"_qs;
    // The partner alone was chosen in the row above. Once people's profiles are about, a link that
    // nothing vouches for may be one of theirs, so the answer is none.
    QTest::newRow("an unnamed one in the body beside people's")
        << QStringList { partner + staff } << facebook << QString();
    QTest::newRow("an article's own header is no frame")
        << QStringList { u"<main><article><header><a href=\"https://x.com/erntezeit\">x</a>"
                         u"</header></article></main>"_qs + byline }
        << x << QString();
    // One site's pages: the profile a byline shows on one is the frame's on another.
    QTest::newRow("seen in the frame of another page")
        << QStringList { u"<div class=\"author-box\"><a href=\"https://x.com/erntezeit\">x</a>"
                         u"</div>"_qs,
               u"<footer class=\"site-footer\"><a href=\"https://x.com/erntezeit\">x</a>"
               u"</footer>"_qs + byline }
        << x << u"https://x.com/erntezeit"_qs;
    // The div in the script and the one in the comment are never closed. Read as markup, they
    // would put the footer's link inside a byline or author box and lose it. The a<b in the script
    // must not open a tag either.
    QTest::newRow("scripts and comments are no markup")
        << QStringList { u"<footer><script>if (a<b) { x = '<div class=\"byline\">'; }</script>"
                         u"<!-- <div class=\"author\"> --><a href=\"https://x.com/erntezeit\">x</a>"
                         u"</footer>"_qs + byline }
        << x << u"https://x.com/erntezeit"_qs;
}

// A news page or a staff list shows people's profiles beside the site's own.
void tst_SocialProfiles::siteProfileAmongPeople()
{
    QFETCH(QStringList, pages);
    QFETCH(int, network);
    QFETCH(QString, chosen);
    // Collects over all pages before anything is chosen, since a footer on a later page can vouch
    // for a profile first seen in an author box.
    ProfileCandidates candidates;
    for (const QString &page : pages)
        addProfileCandidates(candidates, page);
    // The enumerator's value is the index into the candidates. Site and place are fixed, so the
    // rows differ in markup and network alone.
    QCOMPARE(chooseProfile(candidates[size_t(network)], u"www.hofladen-sonne.de", u"Sonne"),
        chosen);
}

void tst_SocialProfiles::fromTags_data()
{
    QTest::addColumn<QStringList>("tags"); // key, value, key, value, ...
    QTest::addColumn<QStringList>("profiles");
    // Bare handles become addresses: an @ is dropped for Instagram and X, added for YouTube and
    // not doubled for TikTok. LinkedIn's stays a bare name, as it does not tell whether it belongs
    // under company, showcase or in.
    QTest::newRow("handles") << QStringList { u"facebook"_qs, u"caferoma"_qs, u"instagram"_qs,
        u"@cafe.roma"_qs, u"linkedin"_qs, u"cafe-roma"_qs, u"twitter"_qs, u"@caferoma"_qs,
        u"youtube"_qs, u"caferoma"_qs, u"tiktok"_qs, u"@caferoma"_qs }
                             << QStringList { u"https://www.facebook.com/caferoma"_qs,
                                    u"https://www.instagram.com/cafe.roma"_qs, u"cafe-roma"_qs,
                                    u"https://x.com/caferoma"_qs,
                                    u"https://www.youtube.com/@caferoma"_qs,
                                    u"https://www.tiktok.com/@caferoma"_qs };
    // The plain facebook value loses to the one with contact: before it. Values that are addresses
    // follow the rules for links, so twitter.com keeps its host here while a bare handle gets
    // x.com, and a missing scheme becomes https.
    QTest::newRow("contact: tags first, full addresses written out")
        << QStringList { u"contact:facebook"_qs, u"https://WWW.Facebook.com/CafeRoma/?ref=1"_qs,
               u"facebook"_qs, u"other"_qs, u"contact:linkedin"_qs,
               u"https://www.linkedin.com/company/cafe-roma/"_qs, u"contact:twitter"_qs,
               u"twitter.com/caferoma"_qs, u"youtube"_qs, u"www.youtube.com/c/CafeRoma"_qs }
        << QStringList { u"https://www.facebook.com/CafeRoma"_qs, QString(),
               u"https://www.linkedin.com/company/cafe-roma"_qs, u"https://twitter.com/caferoma"_qs,
               u"https://www.youtube.com/c/CafeRoma"_qs, QString() };
    // Only the part before the semicolon counts, and the blanks around it would otherwise end up
    // in the address.
    QTest::newRow("first of several values, blanks trimmed")
        << QStringList { u"instagram"_qs, u" caferoma ; caferoma_two"_qs }
        << QStringList { QString(), u"https://www.instagram.com/caferoma"_qs, QString(), QString(),
               QString(), QString() };
    // Six empty strings, not an empty list: the result has a slot for each network even when no
    // tag is given.
    QTest::newRow("none") << QStringList {} << QStringList(6);
}

void tst_SocialProfiles::fromTags()
{
    QFETCH(QStringList, tags);
    QFETCH(QStringList, profiles);
    QHash<QString, QString> byKey;
    // Steps by pairs; the bound i + 1 keeps a last key without a value from reading past the end.
    for (qsizetype i = 0; i + 1 < tags.size(); i += 2)
        byKey.insert(tags.at(i), tags.at(i + 1));
    // A key that is not in the hash gives a null QString, which is how profilesFromTags learns
    // that a tag is absent.
    const SocialProfiles found
        = profilesFromTags([&byKey](const QString &key) { return byKey.value(key); });
    QCOMPARE(QStringList(found.begin(), found.end()), profiles);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(tst_SocialProfiles)
#include "tst_socialprofiles.moc"
