#include "mail/SocialProfiles.h"

#include <QHash>
#include <QTest>

class tst_SocialProfiles : public QObject
{
    Q_OBJECT

private slots:
    void profileRules_data();
    void profileRules();
    void firstOfEachNetworkAcrossPages();
    void fromTags_data();
    void fromTags();
};

void tst_SocialProfiles::profileRules_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("network");
    const int none = -1;
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    row("facebook page, written form")
        << u"http://WWW.Facebook.com/CafeRoma/?ref=bookmarks#top"_qs
        << u"https://www.facebook.com/CafeRoma"_qs << int(SocialNetwork::Facebook);
    row("subdomain counts") << u"https://m.facebook.com/caferoma"_qs
                            << u"https://m.facebook.com/caferoma"_qs
                            << int(SocialNetwork::Facebook);
    row("protocol-relative") << u"//instagram.com/cafe.roma/"_qs
                             << u"https://instagram.com/cafe.roma"_qs
                             << int(SocialNetwork::Instagram);
    row("linkedin company") << u"https://www.linkedin.com/company/cafe-roma/about/"_qs
                            << u"https://www.linkedin.com/company/cafe-roma/about"_qs
                            << int(SocialNetwork::LinkedIn);
    row("linkedin person and school")
        << u"https://linkedin.com/in/mario"_qs << u"https://linkedin.com/in/mario"_qs
        << int(SocialNetwork::LinkedIn);
    row("linkedin elsewhere") << u"https://www.linkedin.com/feed/"_qs << QString() << none;
    row("linkedin bare prefix") << u"https://www.linkedin.com/company/"_qs << QString() << none;
    row("x") << u"https://x.com/caferoma"_qs << u"https://x.com/caferoma"_qs
             << int(SocialNetwork::X);
    row("twitter is x") << u"https://twitter.com/caferoma"_qs << u"https://twitter.com/caferoma"_qs
                        << int(SocialNetwork::X);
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
    row("lookalike host") << u"https://notfacebook.com/caferoma"_qs << QString() << none;
    row("relative link") << u"/facebook.com/caferoma"_qs << QString() << none;
    row("other scheme") << u"ftp://facebook.com/caferoma"_qs << QString() << none;
}

void tst_SocialProfiles::profileRules()
{
    QFETCH(QString, link);
    QFETCH(QString, profile);
    QFETCH(int, network);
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
    addProfileLinks(profiles,
        u"<a href=\"https://www.facebook.com/sharer.php?u=1\">Share</a>"
        u"<a href='https://www.facebook.com/caferoma/'>Facebook</a>"
        u"<a href=\"https://www.facebook.com/other\">x</a>"
        u"<link href=\"https://www.youtube.com/@caferoma\">"_qs);
    addProfileLinks(profiles,
        u"<a href=\"https://www.facebook.com/third\">x</a>"
        u"<a href=\"https://instagram.com/caferoma\">x</a><a href=\"https://x.com/caferoma\">x</a>"
        u"<a href=\"https://www.linkedin.com/company/caferoma\">x</a>"
        u"<a href=\"https://www.tiktok.com/@caferoma\">x</a>"_qs);
    const SocialProfiles expected { u"https://www.facebook.com/caferoma"_qs,
        u"https://instagram.com/caferoma"_qs, u"https://www.linkedin.com/company/caferoma"_qs,
        u"https://x.com/caferoma"_qs, u"https://www.youtube.com/@caferoma"_qs,
        u"https://www.tiktok.com/@caferoma"_qs };
    QCOMPARE(profiles, expected);
}

void tst_SocialProfiles::fromTags_data()
{
    QTest::addColumn<QStringList>("tags"); // key, value, key, value, ...
    QTest::addColumn<QStringList>("profiles");
    QTest::newRow("handles") << QStringList { u"facebook"_qs, u"caferoma"_qs, u"instagram"_qs,
        u"@cafe.roma"_qs, u"linkedin"_qs, u"cafe-roma"_qs, u"twitter"_qs, u"@caferoma"_qs,
        u"youtube"_qs, u"caferoma"_qs, u"tiktok"_qs, u"@caferoma"_qs }
                             << QStringList { u"https://www.facebook.com/caferoma"_qs,
                                    u"https://www.instagram.com/cafe.roma"_qs, u"cafe-roma"_qs,
                                    u"https://x.com/caferoma"_qs,
                                    u"https://www.youtube.com/@caferoma"_qs,
                                    u"https://www.tiktok.com/@caferoma"_qs };
    QTest::newRow("contact: tags first, full addresses written out")
        << QStringList { u"contact:facebook"_qs, u"https://WWW.Facebook.com/CafeRoma/?ref=1"_qs,
               u"facebook"_qs, u"other"_qs, u"contact:linkedin"_qs,
               u"https://www.linkedin.com/company/cafe-roma/"_qs, u"contact:twitter"_qs,
               u"twitter.com/caferoma"_qs, u"youtube"_qs, u"www.youtube.com/c/CafeRoma"_qs }
        << QStringList { u"https://www.facebook.com/CafeRoma"_qs, QString(),
               u"https://www.linkedin.com/company/cafe-roma"_qs, u"https://twitter.com/caferoma"_qs,
               u"https://www.youtube.com/c/CafeRoma"_qs, QString() };
    QTest::newRow("first of several values, blanks trimmed")
        << QStringList { u"instagram"_qs, u" caferoma ; caferoma_two"_qs }
        << QStringList { QString(), u"https://www.instagram.com/caferoma"_qs, QString(), QString(),
               QString(), QString() };
    QTest::newRow("none") << QStringList {} << QStringList(6);
}

void tst_SocialProfiles::fromTags()
{
    QFETCH(QStringList, tags);
    QFETCH(QStringList, profiles);
    QHash<QString, QString> byKey;
    for (qsizetype i = 0; i + 1 < tags.size(); i += 2)
        byKey.insert(tags.at(i), tags.at(i + 1));
    const SocialProfiles found
        = profilesFromTags([&byKey](const QString &key) { return byKey.value(key); });
    QCOMPARE(QStringList(found.begin(), found.end()), profiles);
}

QTEST_GUILESS_MAIN(tst_SocialProfiles)
#include "tst_socialprofiles.moc"
