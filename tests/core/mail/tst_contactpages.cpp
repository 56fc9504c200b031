#include "mail/ContactKeywords.h"
#include "mail/ContactPages.h"

#include <QTest>

class tst_ContactPages : public QObject
{
    Q_OBJECT

private slots:
    void collectsContactLinks_data();
    void collectsContactLinks();
    void keepsEntriesAlreadyListed();
};

void tst_ContactPages::collectsContactLinks_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("relative address holds a keyword")
        << u"<a href=\"/contact-us\">Get in touch</a>"_qs
        << QStringList { u"http://shop.test/contact-us"_qs };
    QTest::newRow("capitals and single quotes")
        << u"<A HREF='about.html'>About us</A>"_qs
        << QStringList { u"http://shop.test/about.html"_qs };
    QTest::newRow("anchor text wrapped in a tag is empty")
        << u"<a href=\"/x1\"><span>Contact</span></a><a href=\"/help\"><b>x</b></a>"_qs
        << QStringList { u"http://shop.test/help"_qs };
    QTest::newRow("anchor text matches by substring")
        << u"<a href=\"/n1\">Recall notice</a> <a href=\"/n2\">Helpful links</a>"
           "<a href=\"/n3\">Shop</a>"_qs
        << QStringList { u"http://shop.test/n1"_qs, u"http://shop.test/n2"_qs };
    QTest::newRow("same page in two letter cases")
        << u"<a href=\"/Contact\">x</a><a href=\"/CONTACT\">y</a>"_qs
        << QStringList { u"http://shop.test/Contact"_qs };
    QTest::newRow("absolute addresses stay")
        << u"<a href=\"https://other.test/support\">s</a><a href='HTTP://x.test/a'>Email</a>"_qs
        << QStringList { u"https://other.test/support"_qs, u"HTTP://x.test/a"_qs };
    QTest::newRow("mail link with matching text")
        << u"<a href=\"mailto:info@shop.test\">Email us</a>"_qs
        << QStringList { u"http://shop.test/mailto:info@shop.test"_qs };
    QTest::newRow("any tag counts") << u"<link rel=stylesheet href=\"/css/support.css\">"_qs
                                    << QStringList { u"http://shop.test/css/support.css"_qs };
    QTest::newRow("blank before the quote is no attribute")
        << u"<a href= \"/contact\">Contact</a>"_qs << QStringList {};
    QTest::newRow("unclosed quote") << u"<a href=\"/contact>Contact</a>"_qs << QStringList {};
    QTest::newRow("earlier quote kind wins")
        << u"<a href='/a'>Help</a><a href=\"/b\">Help</a>"_qs
        << QStringList { u"http://shop.test/a"_qs, u"http://shop.test/b"_qs };
    QTest::newRow("empty address") << u"<a href=\"\">Contact</a>"_qs << QStringList {};
    QTest::newRow("no links") << u"<p>Contact us by phone</p>"_qs << QStringList {};
}

void tst_ContactPages::collectsContactLinks()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QStringList pages;
    FindContactPages(page, contactKeywords(), contactKeywords(), u"http://shop.test"_qs, pages);
    QCOMPARE(pages, expected);
}

// Entries already made full stay as they are; a repeat of one (letter case ignored) is not added.
void tst_ContactPages::keepsEntriesAlreadyListed()
{
    QStringList pages { u"http://shop.test/contact"_qs, QString() };
    FindContactPages(u"<a href=\"HTTP://SHOP.TEST/CONTACT\">c</a><a href=\"/about\">a</a>"_qs,
        contactKeywords(), contactKeywords(), u"http://shop.test"_qs, pages);
    QCOMPARE(pages,
        (QStringList { u"http://shop.test/contact"_qs, QString(), u"http://shop.test/about"_qs }));
}

QTEST_GUILESS_MAIN(tst_ContactPages)
#include "tst_contactpages.moc"
