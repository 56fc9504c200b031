/*
 * Checks two ways of picking the links of a page that may lead to contact details.
 * FindContactPages appends to a list the caller owns and puts relative links behind a base text,
 * whatever site or file they name. chooseContactPages returns a list of its own: it resolves links
 * against the address the page finally came from, drops other sites and files that are no pages,
 * puts contact-like links first and stops at twelve. Pages are plain strings, so nothing is
 * fetched.
 */
#include "mail/ContactKeywords.h"
#include "mail/ContactPages.h"

#include <QTest>
#include <QUrl>

class tst_ContactPages : public QObject
{
    Q_OBJECT

private slots:
    void collectsContactLinks_data();
    void collectsContactLinks();
    void keepsEntriesAlreadyListed();
    void thoroughKeywordsExtendThePlainOnes();
    void choosesThoroughPages_data();
    void choosesThoroughPages();
    void choosesAtMostTwelveContactFirst();
};

void tst_ContactPages::collectsContactLinks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("relative address holds a keyword")
        << u"<a href=\"/contact-us\">Get in touch</a>"_qs
        << QStringList { u"http://shop.test/contact-us"_qs };
    // The base has no slash at its end, so one is put before `about.html`, while `/contact-us`
    // above brings its own.
    QTest::newRow("capitals and single quotes")
        << u"<A HREF='about.html'>About us</A>"_qs
        << QStringList { u"http://shop.test/about.html"_qs };
    // Anchor text is read only up to the next tag. `<span>` follows at once, so `Contact` is not
    // seen and `/x1` has no keyword; `/help` gets in by its address.
    QTest::newRow("anchor text wrapped in a tag is empty")
        << u"<a href=\"/x1\"><span>Contact</span></a><a href=\"/help\"><b>x</b></a>"_qs
        << QStringList { u"http://shop.test/help"_qs };
    // `Helpful` matches because it holds `help`. The addresses carry no keyword, so the text alone
    // decides.
    QTest::newRow("anchor text matches by substring")
        << u"<a href=\"/n1\">Recall notice</a> <a href=\"/n2\">Helpful links</a>"
           "<a href=\"/n3\">Shop</a>"_qs
        << QStringList { u"http://shop.test/n1"_qs, u"http://shop.test/n2"_qs };
    // Repeats are found without regard to letter case, and the spelling met first is the one kept.
    QTest::newRow("same page in two letter cases")
        << u"<a href=\"/Contact\">x</a><a href=\"/CONTACT\">y</a>"_qs
        << QStringList { u"http://shop.test/Contact"_qs };
    QTest::newRow("absolute addresses stay")
        << u"<a href=\"https://other.test/support\">s</a><a href='HTTP://x.test/a'>Email</a>"_qs
        << QStringList { u"https://other.test/support"_qs, u"HTTP://x.test/a"_qs };
    // `mailto:` is not recognised as a scheme here, so the link is put behind the base like a
    // relative path. chooseContactPages leaves such links out.
    QTest::newRow("mail link with matching text")
        << u"<a href=\"mailto:info@shop.test\">Email us</a>"_qs
        << QStringList { u"http://shop.test/mailto:info@shop.test"_qs };
    QTest::newRow("any tag counts") << u"<link rel=stylesheet href=\"/css/support.css\">"_qs
                                    << QStringList { u"http://shop.test/css/support.css"_qs };
    // The quote must follow `href=` directly; a blank between them hides the link.
    QTest::newRow("blank before the quote is no attribute")
        << u"<a href= \"/contact\">Contact</a>"_qs << QStringList {};
    QTest::newRow("unclosed quote") << u"<a href=\"/contact>Contact</a>"_qs << QStringList {};
    // The nearer of the two quote kinds has to be taken at each step; looking for double quotes
    // first would jump over `/a`.
    QTest::newRow("earlier quote kind wins")
        << u"<a href='/a'>Help</a><a href=\"/b\">Help</a>"_qs
        << QStringList { u"http://shop.test/a"_qs, u"http://shop.test/b"_qs };
    // The text matches, yet an empty address adds nothing; otherwise the bare base would be
    // listed.
    QTest::newRow("empty address") << u"<a href=\"\">Contact</a>"_qs << QStringList {};
    QTest::newRow("no links") << u"<p>Contact us by phone</p>"_qs << QStringList {};
}

void tst_ContactPages::collectsContactLinks()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QStringList pages;
    // The same list serves for addresses and anchor texts, so these rows would not notice the two
    // arguments being swapped.
    FindContactPages(page, contactKeywords(), contactKeywords(), u"http://shop.test"_qs, pages);
    QCOMPARE(pages, expected);
}

// Entries already made full stay as they are; a repeat of one (letter case ignored) is not added.
void tst_ContactPages::keepsEntriesAlreadyListed()
{
    // The empty entry must survive in its place: the list is only appended to, not tidied.
    QStringList pages { u"http://shop.test/contact"_qs, QString() };
    FindContactPages(u"<a href=\"HTTP://SHOP.TEST/CONTACT\">c</a><a href=\"/about\">a</a>"_qs,
        contactKeywords(), contactKeywords(), u"http://shop.test"_qs, pages);
    QCOMPARE(pages,
        (QStringList { u"http://shop.test/contact"_qs, QString(), u"http://shop.test/about"_qs }));
}

void tst_ContactPages::thoroughKeywordsExtendThePlainOnes()
{
    const QStringList thorough = thoroughContactKeywords();
    // The plain fourteen come first and in the same order, followed by nine more, 23 in all.
    QCOMPARE(thorough.mid(0, 14), contactKeywords());
    QCOMPARE(thorough.mid(14),
        (QStringList { u"kontakt"_qs, u"impressum"_qs, u"imprint"_qs, u"contacto"_qs, u"contato"_qs,
            u"contatti"_qs, u"contactez"_qs, u"legal"_qs, u"team"_qs }));
}

void tst_ContactPages::choosesThoroughPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("finalUrl");
    QTest::addColumn<QStringList>("expected");
    // The home page of http://cafe.test/it/ answered, after a redirect, from the address below.
    QTest::newRow("resolved against the final address")
        << u"<a href=\"contatti.html\">x</a><a href=\"../kontakt\">x</a>"
           u"<a href=\"/impressum\">x</a><a href=\"?page=contact\">x</a>"
           u"<a href=\"//www.cafe.test/team\">x</a>"_qs
        << u"https://www.cafe.test/it/home/index.php"_qs
        << QStringList { u"https://www.cafe.test/it/kontakt"_qs,
               u"https://www.cafe.test/impressum"_qs,
               u"https://www.cafe.test/it/home/index.php?page=contact"_qs,
               u"https://www.cafe.test/it/home/contatti.html"_qs,
               u"https://www.cafe.test/team"_qs };
    QTest::newRow("same site only, www ignored, http and https")
        << u"<a href=\"https://www.facebook.com/help\">Help</a>"
           u"<a href=\"http://cafe.test/contact\">x</a>"
           u"<a href=\"https://shop.cafe.test/contact\">x</a>"
           u"<a href=\"ftp://cafe.test/contact\">x</a>"
           u"<a href=\"https://cafe.test.evil.test/contact\">x</a>"_qs
        << u"https://www.cafe.test/"_qs << QStringList { u"http://cafe.test/contact"_qs };
    // The script and data links hold keywords, so their scheme must rule them out. Neither the
    // leading blank nor the capitals of the last link may hide its scheme, and `#contact` only
    // leads back to the page itself.
    QTest::newRow("never mail, phone, script, data or fragment links")
        << u"<a href=\"mailto:info@cafe.test\">Email</a><a href=\"tel:+391\">Call</a>"
           u"<a href=\"javascript:help()\">Help</a><a href=\"data:text/html,contact\">x</a>"
           u"<a href=\"#contact\">Contact</a><a href=\" MAILTO:x@cafe.test\">Email</a>"_qs
        << u"https://cafe.test/"_qs << QStringList {};
    // The extension is read from the path without query and in any letter case, so `/team.jpg?x=1`
    // and `/Kontakt.PDF` are dropped. A fragment is cut off the address that is kept.
    QTest::newRow("never files by extension")
        << u"<link href=\"/css/support.css\"><a href=\"/Kontakt.PDF\">x</a>"
           u"<a href=\"/team.jpg?x=1\">x</a><a href=\"/contact.php\">x</a>"
           u"<a href=\"/contact.html#form\">x</a>"_qs
        << u"https://cafe.test/"_qs
        << QStringList { u"https://cafe.test/contact.php"_qs,
               u"https://cafe.test/contact.html"_qs };
    // Links are compared after resolving and cutting the fragment, so the first two are one page.
    // A query makes a different page, and `&amp;` is decoded to `&` before the address is used.
    QTest::newRow("each page once, the home page never")
        << u"<a href=\"/Contact\">x</a><a href=\"https://cafe.test/CONTACT#map\">x</a>"
           u"<a href=\"/\">About us</a><a href=\"contact?a=1&amp;b=2\">x</a>"_qs
        << u"https://cafe.test/"_qs
        << QStringList { u"https://cafe.test/Contact"_qs, u"https://cafe.test/contact?a=1&b=2"_qs };
}

void tst_ContactPages::choosesThoroughPages()
{
    QFETCH(QString, page);
    QFETCH(QString, finalUrl);
    QFETCH(QStringList, expected);
    const QStringList keywords = thoroughContactKeywords();
    // The lists are compared entry by entry, so each row fixes the order as well as the choice.
    QCOMPARE(chooseContactPages(page, QUrl(finalUrl), keywords, keywords), expected);
}

// Contact-like pages by address or anchor text come first, the rest keep page order, and a
// site with a link to every page of its menu costs no more than twelve fetches.
void tst_ContactPages::choosesAtMostTwelveContactFirst()
{
    QString page;
    // Twenty ordinary matches stand ahead of the contact-like links, so cutting to twelve before
    // sorting would lose all four of those.
    for (int i = 1; i <= 20; ++i)
        page += u"<a href=\"/about-%1\">About</a>"_qs.arg(i);
    // `/x` and `/y` rank first by their text alone, `/imprint` and `/contact-us` by their address
    // alone; among themselves the four keep page order.
    page += u"<a href=\"/x\">Kontakt</a><a href=\"/imprint\">x</a>"
            u"<a href=\"/y\">Impressum</a><a href=\"/contact-us\">x</a>"_qs;
    const QStringList keywords = thoroughContactKeywords();
    const QStringList chosen
        = chooseContactPages(page, QUrl(u"http://cafe.test/"_qs), keywords, keywords);
    QStringList expected { u"http://cafe.test/x"_qs, u"http://cafe.test/imprint"_qs,
        u"http://cafe.test/y"_qs, u"http://cafe.test/contact-us"_qs };
    // Four contact-like links leave 12 - 4 = 8 places, filled by `about-1` to `about-8`; `about-9`
    // to `about-20` are dropped.
    for (int i = 1; i <= 8; ++i)
        expected.append(u"http://cafe.test/about-%1"_qs.arg(i));
    QCOMPARE(chosen, expected);
}

QTEST_GUILESS_MAIN(tst_ContactPages)
#include "tst_contactpages.moc"
