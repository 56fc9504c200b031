/*
 * Checks how addresses are picked out of page text: which are listed, which are dropped as junk,
 * and how a list is joined into one string. ExtractEmailsFromPage() adds to the list it is given,
 * so the tests start with an empty one unless earlier entries are the point. Two tests take
 * plainEmailMatches() as the reference, one after filtering, the other as raw matches against
 * emailMatches() on random text.
 */
#include "mail/EmailScanner.h"

#include <QRandomGenerator>
#include <QTest>

// A slot ending in _data fills the table for the slot of the same name; Qt Test runs that one once
// per row.
class tst_EmailScanner : public QObject
{
    Q_OBJECT

private slots:
    void extractsAddresses_data();
    void extractsAddresses();
    void keepsListAndFirstForm();
    void dropsJunk_data();
    void dropsJunk();
    void sameMatchesAsPlainPass_data();
    void sameMatchesAsPlainPass();
    void joinsBySeparatorOfDelimiter_data();
    void joinsBySeparatorOfDelimiter();
};

void tst_EmailScanner::extractsAddresses_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("in markup and text")
        << u"<a href=\"mailto:info@shop.de\">Mail</a> or sales.team@shop.co.uk today"_qs
        << QStringList { u"info@shop.de"_qs, u"sales.team@shop.co.uk"_qs };
    QTest::newRow("case variants keep first form")
        << u"info@shop.de INFO@shop.de Info@Shop.DE"_qs << QStringList { u"info@shop.de"_qs };
    QTest::newRow("character reference is not an at-sign")
        << u"info&#064;shop.de"_qs << QStringList {};
    QTest::newRow("domain needs a dot and a part behind it")
        << u"a@b a@b. a@.b a@b..c x@y.zz"_qs << QStringList { u"x@y.zz"_qs };
    QTest::newRow("greedy groups and trailing dot")
        << u"mail me at john.doe@mail.shop.org."_qs << QStringList { u"john.doe@mail.shop.org"_qs };
    // The first match uses up b.cc, so the second at-sign has no local part left.
    QTest::newRow("non-overlapping at a shared at-sign")
        << u"a@b.cc@d.ee"_qs << QStringList { u"a@b.cc"_qs };
    QTest::newRow("dot left over starts the next match")
        << u"x@a.bb.@c.dd"_qs << QStringList { u"x@a.bb"_qs, u".@c.dd"_qs };
    QTest::newRow("failed at-sign does not hide the next")
        << u"a@b@c.de"_qs << QStringList { u"b@c.de"_qs };
    // Read back from the at-sign, ö stops the local part at e; in the second address ä ends the
    // domain before its dot.
    QTest::newRow("non-ASCII letters end an address")
        << u"jöe@shop.de joe@exämple.de"_qs << QStringList { u"e@shop.de"_qs };
    // The label with p1ai holds a digit and still passes, unlike c2 in dropsJunk_data(), as it
    // starts with xn--. The last label has 25 letters, which is too long.
    QTest::newRow("punycode and long top-level labels")
        << u"a@xn--caf-dma.xn--p1ai b@shop.photography c@shop.abcdefghijklmnopqrstuvwxy"_qs
        << QStringList { u"a@xn--caf-dma.xn--p1ai"_qs, u"b@shop.photography"_qs };
    QTest::newRow("none") << u"no address here @ all."_qs << QStringList {};
}

void tst_EmailScanner::extractsAddresses()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QStringList list;
    ExtractEmailsFromPage(list, page);
    QCOMPARE(list, expected);
    // The plain expression is the reference.
    QStringList plainDistinct;
    // The reference matches are joined by blanks, which cannot be part of an address, and go
    // through the same extractor. Both sides thus get the same junk and duplicate rules.
    ExtractEmailsFromPage(plainDistinct, plainEmailMatches(page).join(QLatin1Char(' ')));
    QCOMPARE(list, plainDistinct);
}

void tst_EmailScanner::dropsJunk_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("image names") << u"<img src=\"logo@2x.png\"> <img srcset=\"hero@3x.WEBP 3x\">"
                                    u" icon@2x.ico bg@2x.JPEG"_qs
                                 << QStringList {};
    QTest::newRow("script and style versions")
        << u"bootstrap@5.3.0/dist/js/bootstrap.min.js jquery@3.7.1 lib@1.2.js app@latest.css"_qs
        << QStringList {};
    QTest::newRow("last label not letters, too short or too long")
        << u"a@b.c2 a@b.c a@b.abcdefghijklmnopqrstuvwxy ok@shop.de"_qs
        << QStringList { u"ok@shop.de"_qs };
    QTest::newRow("documentation domains")
        << u"info@example.com x@EXAMPLE.net y@mail.example.org z@myexample.com w@example.co"_qs
        << QStringList { u"z@myexample.com"_qs, u"w@example.co"_qs };
    // Both halves must fit: an id of 32 hex digits stays at shop.de, and a normal name stays at
    // sentry.io.
    QTest::newRow("error-tracker ids")
        << u"0123456789abcdef0123456789ABCDEF@o12345.ingest.sentry.io "
           u"0123456789abcdef0123456789abcdef@sentry-next.wixpress.com "
           u"support@sentry.io 0123456789abcdef0123456789abcdef@shop.de"_qs
        << QStringList { u"support@sentry.io"_qs, u"0123456789abcdef0123456789abcdef@shop.de"_qs };
    QTest::newRow("script escape cut off")
        << u"\"\\u003cinfo@shop.de\\u003e\" \\u0022sales@shop.de"_qs
        << QStringList { u"info@shop.de"_qs, u"sales@shop.de"_qs };
    QTest::newRow("percent escape cut off")
        << u"mailto:%20info@shop.de ?to=%3Csales@shop.de%3E"_qs
        << QStringList { u"info@shop.de"_qs, u"sales@shop.de"_qs };
    QTest::newRow("no cut without the escape's mark")
        << u"u003cinfo@shop.de 20sales@shop.de"_qs
        << QStringList { u"u003cinfo@shop.de"_qs, u"20sales@shop.de"_qs };
    // Here the cut takes the whole local part, so the address is dropped instead of being listed
    // as @shop.de.
    QTest::newRow("nothing left after the cut")
        << u"\\u0040@shop.de %41@shop.de"_qs << QStringList {};
}

// Whatever the setting: junk never reaches the list.
void tst_EmailScanner::dropsJunk()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QStringList list;
    ExtractEmailsFromPage(list, page);
    QCOMPARE(list, expected);
}

void tst_EmailScanner::keepsListAndFirstForm()
{
    QStringList list { u"Known@Shop.de"_qs };
    ExtractEmailsFromPage(list, u"known@shop.de new@shop.de NEW@shop.de"_qs);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(list, (QStringList { u"Known@Shop.de"_qs, u"new@shop.de"_qs }));
}

void tst_EmailScanner::sameMatchesAsPlainPass_data()
{
    QTest::addColumn<QString>("alphabet");
    // A character given twice is drawn twice as often: here 2 of 10 draws are at-signs.
    QTest::newRow("address characters") << u"ab.-_@@.Z9"_qs;
    QTest::newRow("many at-signs and dots") << u"@@@...a"_qs;
    QTest::newRow("with separators") << u"ab.@ <>\"é"_qs;
    QTest::newRow("mostly letters") << u"aaaaaaaaab.@"_qs;
}

// Random texts from small alphabets reach every way a match can start, grow and fail.
void tst_EmailScanner::sameMatchesAsPlainPass()
{
    QFETCH(QString, alphabet);
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 3000; ++round) {
        // The upper bound is exclusive: lengths run from 1 to 59.
        const int length = int(random.bounded(1, 60));
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        const QStringList plain = plainEmailMatches(text);
        const QStringList scanned = emailMatches(text);
        if (plain != scanned)
            QFAIL(qPrintable(u"differs on: "_qs + text));
    }
}

void tst_EmailScanner::joinsBySeparatorOfDelimiter_data()
{
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("joined");
    // Addresses are joined by a comma unless the delimiter is itself one comma; then a semicolon
    // keeps the two apart. The delimiter is compared whole, so two commas still give a comma.
    QTest::newRow("comma") << u","_qs << u"a@b.c;d@e.f"_qs;
    QTest::newRow("semicolon") << u";"_qs << u"a@b.c,d@e.f"_qs;
    QTest::newRow("tab") << u"\t"_qs << u"a@b.c,d@e.f"_qs;
    QTest::newRow("two commas") << u",,"_qs << u"a@b.c,d@e.f"_qs;
}

void tst_EmailScanner::joinsBySeparatorOfDelimiter()
{
    QFETCH(QString, delimiter);
    QFETCH(QString, joined);
    QCOMPARE(joinEmails({ u"a@b.c"_qs, u"d@e.f"_qs }, delimiter), joined);
    QCOMPARE(joinEmails({}, delimiter), QString());
}

// Runs with a QCoreApplication, so no display is needed. The .moc include has to follow because a
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(tst_EmailScanner)
#include "tst_emailscanner.moc"
