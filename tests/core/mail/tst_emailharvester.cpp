#include "mail/ContactKeywords.h"
#include "mail/EmailHarvester.h"
#include "mail/SiteContacts.h"
#include "places/ResultColumns.h"
#include "settings/Settings.h"

#include <QHash>
#include <QTest>
#include <thread>

namespace {

// A web site in memory: the pages it has, the addresses asked for in order, and the stop flag
// that a fetch may set (Stop pressed as the transfer ends: the page still comes).
struct FakeSite
{
    QHash<QString, QString> pages;
    QStringList fetched;
    bool stop = false;
    QString stopAt; // the fetch of this address sets the stop flag
    QStringList statusTexts;
    std::function<void(const QString &url)> onFetch;

    EmailHarvester harvester(
        const QString &websiteUrl, const QString &delimiter = u","_qs, bool extract = true)
    {
        HarvestRules rules;
        rules.cExtractEmails = extract;
        rules.eDelimiter = delimiter;
        return EmailHarvester(
            websiteUrl, rules,
            [this](const QString &url, QString &page) {
                fetched.append(url);
                if (onFetch)
                    onFetch(url);
                if (url == stopAt)
                    stop = true;
                if (!pages.contains(url))
                    return false;
                page = pages.value(url);
                return true;
            },
            [this] { return stop; }, [this](const QString &text) { statusTexts.append(text); });
    }

    // Where an address redirects to (the page is then the target's).
    QHash<QString, QString> redirects;

    // A harvester under the rules these settings give, whose fetcher tells where redirects end.
    EmailHarvester harvester(const QString &websiteUrl, const Settings &settings)
    {
        return EmailHarvester(
            websiteUrl, harvestRulesOf(settings),
            [this](const QString &url, QString &page, QUrl *finalUrl) {
                fetched.append(url);
                if (url == stopAt)
                    stop = true;
                const QString target = redirects.value(url, url);
                if (finalUrl)
                    *finalUrl = QUrl(target);
                if (!pages.contains(target))
                    return false;
                page = pages.value(target);
                return true;
            },
            [this] { return stop; }, [this](const QString &text) { statusTexts.append(text); });
    }
};

const QString kHome = u"http://shop.de"_qs;

// A home page with an address of its own, two contact-like links (one fails to load) and one
// link that is no contact page; the contact page repeats an address in another letter case.
FakeSite shop()
{
    FakeSite site;
    site.pages.insert(kHome,
        u"<a href=\"/contact-us\">Get in touch</a> <a href='/about'>About</a> "
        "<a href=\"/menu\">Menu</a> <a href=\"mailto:zed@shop.de\">Email us</a>"_qs);
    site.pages.insert(
        kHome + u"/contact-us"_qs, u"Write to <b>Anna@shop.de</b> or ZED@SHOP.DE"_qs);
    return site;
}

// A site that sends its visitors from http://shop.de on to https://www.shop.de/de/, whose
// links are relative to that address. Its contact page is named in German, it hides addresses
// and links its profiles and phone.
FakeSite redirectingShop()
{
    FakeSite site;
    site.redirects.insert(kHome, u"https://www.shop.de/de/"_qs);
    site.pages.insert(u"https://www.shop.de/de/"_qs,
        u"<a href=\"/about\">About</a> <a href=\"kontakt\">Kontakt</a> "
        "<a href=\"https://facebook.com/ShopTest/?ref=page\">f</a> "
        "<a href=\"https://www.facebook.com/sharer.php?u=x\">share</a> "
        "<a href=\"tel:+49%2030%20123\">Anrufen</a> <p>chef&#64;shop.de</p> "
        "<a href=\"mailto:zed@shop.de\">Email us</a> "
        "<a href=\"https://help.elsewhere.de/contact\">Help</a>"_qs);
    site.pages.insert(u"https://www.shop.de/de/kontakt"_qs,
        u"info [at] shop [dot] de <a href=\"tel:+49999\">Fax</a> "
        "<a href=\"https://www.linkedin.com/company/shop/\">in</a> "
        "<a href=\"https://facebook.com/someone-else\">f</a>"_qs);
    site.pages.insert(u"https://www.shop.de/about"_qs, u"Anna@shop.de"_qs);
    return site;
}

} // namespace

class tst_EmailHarvester : public QObject
{
    Q_OBJECT

private slots:
    void keywordLists();
    void harvestsHomeAndContactPages();
    void separatorFollowsDelimiter_data();
    void separatorFollowsDelimiter();
    void homePageFailureFetchesNothingMore();
    void withoutExtractionOnlyLinksAreCollected();
    void stopEmptiesTheResult_data();
    void stopEmptiesTheResult();
    void harvestsShareNoState();
    void thoroughSearch_data();
    void thoroughSearch();
    void stoppedThoroughSearchGivesNothing();
    void siteContactsFillOnlyWhatIsMissing();
    void siteContactsPreferTheSitesOwnProfile();
};

void tst_EmailHarvester::keywordLists()
{
    const HarvestRules rules;
    QCOMPARE(rules.lAnchors.size(), 14);
    QCOMPARE(rules.lAnchors.count(u"support"_qs), 2);
    QCOMPARE(rules.lAnchors.count(u"help"_qs), 2);
    QCOMPARE(rules.lAnchors.first(), u"contact"_qs);
    QCOMPARE(rules.lAnchors.last(), u"about"_qs);
    QCOMPARE(rules.lURLs, rules.lAnchors);
    QCOMPARE(rules.lAnchors, contactKeywords());
}

void tst_EmailHarvester::harvestsHomeAndContactPages()
{
    FakeSite site = shop();
    EmailHarvester harvester = site.harvester(kHome);
    const SiteHarvest harvest = harvester.harvest(kHome);
    QCOMPARE(harvest.emails, u"Anna@shop.de;zed@shop.de"_qs);
    // Each address with the page it was first seen on, in the order of the addresses.
    QCOMPARE(harvest.emailSources, u"http://shop.de/contact-us;http://shop.de"_qs);
    // Relative links rest on WebsiteUrl; the mail link is fetched (and fails) like any other.
    const QStringList contactPages
        = { kHome + u"/contact-us"_qs, kHome + u"/about"_qs, kHome + u"/mailto:zed@shop.de"_qs };
    QCOMPARE(harvester.ContactPagesList, contactPages);
    QCOMPARE(site.fetched, QStringList { kHome } + contactPages);
    // Once for the home page, once for the one contact page that loaded.
    QCOMPARE(site.statusTexts, (QStringList { u"Emails..."_qs, u"Emails..."_qs }));
}

void tst_EmailHarvester::separatorFollowsDelimiter_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("comma") << u","_qs << u"Anna@shop.de;zed@shop.de"_qs;
    QTest::newRow("semicolon") << u";"_qs << u"Anna@shop.de,zed@shop.de"_qs;
    QTest::newRow("tab") << u"\t"_qs << u"Anna@shop.de,zed@shop.de"_qs;
    QTest::newRow("two commas") << u",,"_qs << u"Anna@shop.de,zed@shop.de"_qs;
}

void tst_EmailHarvester::separatorFollowsDelimiter()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, expected);
    FakeSite site = shop();
    QCOMPARE(site.harvester(kHome, delimiter).GetEmailsFromWebsite(kHome), expected);
}

void tst_EmailHarvester::homePageFailureFetchesNothingMore()
{
    FakeSite site = shop();
    const QString elsewhere = u"http://gone.test"_qs;
    EmailHarvester harvester = site.harvester(elsewhere);
    harvester.EmailList = QStringList { u"old@shop.de"_qs };
    harvester.ContactPagesList = QStringList { u"http://gone.test/contact"_qs };
    QCOMPARE(harvester.GetEmailsFromWebsite(elsewhere), QString());
    QCOMPARE(site.fetched, QStringList { elsewhere });
    // The lists of the previous harvest are gone all the same.
    QVERIFY(harvester.EmailList.isEmpty());
    QVERIFY(harvester.ContactPagesList.isEmpty());
}

void tst_EmailHarvester::withoutExtractionOnlyLinksAreCollected()
{
    FakeSite site = shop();
    EmailHarvester harvester = site.harvester(kHome, u","_qs, false);
    QCOMPARE(harvester.GetEmailsFromWebsite(kHome), QString());
    QCOMPARE(site.fetched, QStringList { kHome });
    QCOMPARE(harvester.ContactPagesList.size(), 3);
    QVERIFY(site.statusTexts.isEmpty());
}

void tst_EmailHarvester::stopEmptiesTheResult_data()
{
    QTest::addColumn<QString>("stopAt"); // empty: stopped before the harvest
    QTest::addColumn<QStringList>("fetched");
    QTest::newRow("before the home page") << QString() << QStringList {};
    QTest::newRow("during the home page") << kHome << QStringList { kHome };
    // The home page's own address was found by then, and is still not given.
    QTest::newRow("during a contact page")
        << kHome + u"/contact-us"_qs << QStringList { kHome, kHome + u"/contact-us"_qs };
    QTest::newRow("during the last contact page")
        << kHome + u"/mailto:zed@shop.de"_qs
        << QStringList { kHome, kHome + u"/contact-us"_qs, kHome + u"/about"_qs,
               kHome + u"/mailto:zed@shop.de"_qs };
}

void tst_EmailHarvester::stopEmptiesTheResult()
{
    QFETCH(QString, stopAt);
    QFETCH(QStringList, fetched);
    FakeSite site = shop();
    site.stop = stopAt.isEmpty();
    site.stopAt = stopAt;
    QCOMPARE(site.harvester(kHome).GetEmailsFromWebsite(kHome), QString());
    QCOMPARE(site.fetched, fetched);
}

// Harvests of several sites run at once: one inside another's fetch on the same thread (as a
// nested wait would), and two on threads of their own. Each keeps to its own lists.
void tst_EmailHarvester::harvestsShareNoState()
{
    const QString other = u"http://other.de"_qs;
    FakeSite second;
    second.pages.insert(other, u"<a href=\"/support\">Help</a> sales@other.de"_qs);
    second.pages.insert(other + u"/support"_qs, u"help@other.de"_qs);
    const QString secondResult = u"help@other.de;sales@other.de"_qs;

    FakeSite first = shop();
    QString nested;
    first.onFetch = [&](const QString &url) {
        if (url == kHome + u"/contact-us"_qs)
            nested = second.harvester(other).GetEmailsFromWebsite(other);
    };
    EmailHarvester outer = first.harvester(kHome);
    QCOMPARE(outer.GetEmailsFromWebsite(kHome), u"Anna@shop.de;zed@shop.de"_qs);
    QCOMPARE(nested, secondResult);
    QCOMPARE(outer.WebsiteUrl, kHome);

    const auto harvestMany = [](FakeSite site, QString home, QString expected, bool *allSame) {
        for (int i = 0; i < 200; ++i) {
            site.fetched.clear();
            if (site.harvester(home).GetEmailsFromWebsite(home) != expected)
                *allSame = false;
        }
    };
    bool firstSame = true;
    bool secondSame = true;
    FakeSite a = shop();
    std::thread one(harvestMany, a, kHome, u"Anna@shop.de;zed@shop.de"_qs, &firstSame);
    std::thread two(harvestMany, second, other, secondResult, &secondSame);
    one.join();
    two.join();
    QVERIFY(firstSame);
    QVERIFY(secondSame);
}

void tst_EmailHarvester::thoroughSearch_data()
{
    QTest::addColumn<bool>("thorough");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QString>("emails");
    QTest::addColumn<QString>("facebook");
    QTest::addColumn<QString>("linkedIn");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("sources");
    // Plain: links rest on the address the place gave, whatever host they name, and the page is
    // taken as it is written.
    QTest::newRow("off") << false
                         << QStringList { kHome, kHome + u"/about"_qs,
                                kHome + u"/mailto:zed@shop.de"_qs,
                                u"https://help.elsewhere.de/contact"_qs }
                         << u"zed@shop.de"_qs << QString() << QString() << QString()
                         << u"https://www.shop.de/de/"_qs;
    // Thorough: links rest on where the redirect ended, the contact page comes first, only the
    // site's own pages are read, hidden addresses count, the first profile and phone stay.
    QTest::newRow("on") << true
                        << QStringList { kHome, u"https://www.shop.de/de/kontakt"_qs,
                               u"https://www.shop.de/about"_qs }
                        << u"Anna@shop.de;chef@shop.de;info@shop.de;zed@shop.de"_qs
                        << u"https://facebook.com/ShopTest"_qs
                        << u"https://www.linkedin.com/company/shop"_qs << u"+49 30 123"_qs
                        << u"https://www.shop.de/about;https://www.shop.de/de/;"
                           "https://www.shop.de/de/kontakt;https://www.shop.de/de/"_qs;
}

void tst_EmailHarvester::thoroughSearch()
{
    QFETCH(bool, thorough);
    QFETCH(QStringList, fetched);
    QFETCH(QString, emails);
    QFETCH(QString, facebook);
    QFETCH(QString, linkedIn);
    QFETCH(QString, phone);
    QFETCH(QString, sources);
    Settings settings;
    settings.cExtractEmails = true;
    settings.eDelimiter = u","_qs;
    settings.cThoroughSearch = thorough;
    QCOMPARE(harvestRulesOf(settings).lAnchors.size(), thorough ? 23 : 14);
    QCOMPARE(harvestRulesOf(settings).lURLs, harvestRulesOf(settings).lAnchors);

    FakeSite site = redirectingShop();
    EmailHarvester harvester = site.harvester(kHome, settings);
    const SiteHarvest harvest = harvester.harvest(kHome);
    QCOMPARE(site.fetched, fetched);
    QCOMPARE(harvest.emails, emails);
    SocialProfiles profiles;
    profiles[size_t(SocialNetwork::Facebook)] = facebook;
    profiles[size_t(SocialNetwork::LinkedIn)] = linkedIn;
    QCOMPARE(harvest.profiles, profiles);
    QCOMPARE(harvest.phone, phone);
    QCOMPARE(harvest.emailSources, sources);
}

// A stop throws away what the pages gave so far, profiles and phone with the addresses.
void tst_EmailHarvester::stoppedThoroughSearchGivesNothing()
{
    Settings settings;
    settings.cExtractEmails = true;
    FakeSite site = redirectingShop();
    site.stopAt = u"https://www.shop.de/about"_qs;
    const SiteHarvest harvest = site.harvester(kHome, settings).harvest(kHome);
    QCOMPARE(site.fetched.size(), 3);
    QVERIFY(harvest.emails.isEmpty());
    QCOMPARE(harvest.profiles, SocialProfiles {});
    QVERIFY(harvest.phone.isEmpty());
}

// What the place itself gave (OpenStreetMap's tags, the directory's phone) stays.
void tst_EmailHarvester::siteContactsFillOnlyWhatIsMissing()
{
    SiteHarvest harvest;
    harvest.profiles[size_t(SocialNetwork::Facebook)] = u"https://facebook.com/site"_qs;
    harvest.profiles[size_t(SocialNetwork::TikTok)] = u"https://www.tiktok.com/@site"_qs;
    harvest.phone = u"+39 06 1"_qs;

    LeadRow tagged;
    tagged[ColFacebook] = u"https://www.facebook.com/tagged"_qs;
    tagged[ColPhone] = u"+39 06 2"_qs;
    addSiteContacts(tagged, harvest);
    QCOMPARE(tagged[ColFacebook], u"https://www.facebook.com/tagged"_qs);
    QCOMPARE(tagged[ColTikTok], u"https://www.tiktok.com/@site"_qs);
    QCOMPARE(tagged[ColPhone], u"+39 06 2"_qs);
    QVERIFY(tagged[ColInstagram].isEmpty());

    LeadRow bare;
    addSiteContacts(bare, harvest);
    QCOMPARE(bare[ColFacebook], u"https://facebook.com/site"_qs);
    QCOMPARE(bare[ColPhone], u"+39 06 1"_qs);
}

// Of several profiles of one network on a site, the one named like the site.
void tst_EmailHarvester::siteContactsPreferTheSitesOwnProfile()
{
    const QString author = u"https://x.com/anna_reporter"_qs;
    const QString own = u"https://x.com/BaeckereiMueller"_qs;
    SiteHarvest harvest;
    harvest.profiles[size_t(SocialNetwork::X)] = author;
    harvest.profileCandidates[size_t(SocialNetwork::X)] = { { author }, { own } };
    LeadRow row;
    row[ColWebsite] = u"https://www.baeckerei-mueller.de/"_qs;
    addSiteContacts(row, harvest);
    QCOMPARE(row[ColX], own);
}

QTEST_GUILESS_MAIN(tst_EmailHarvester)
#include "tst_emailharvester.moc"
