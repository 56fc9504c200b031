#include "mail/EmailScanner.h"

#include <QRandomGenerator>
#include <QTest>

class tst_EmailScanner : public QObject
{
    Q_OBJECT

private slots:
    void extractsAddresses_data();
    void extractsAddresses();
    void keepsListAndFirstForm();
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
        << u"<a href=\"mailto:info@example.com\">Mail</a> or sales.team@shop.co.uk today"_qs
        << QStringList { u"info@example.com"_qs, u"sales.team@shop.co.uk"_qs };
    QTest::newRow("case variants keep first form")
        << u"info@example.com INFO@example.com Info@Example.COM"_qs
        << QStringList { u"info@example.com"_qs };
    QTest::newRow("image name looks like an address")
        << u"<img src=\"logo@2x.png\">"_qs << QStringList { u"logo@2x.png"_qs };
    QTest::newRow("character reference is not an at-sign")
        << u"info&#064;example.com"_qs << QStringList {};
    QTest::newRow("domain needs a dot and a part behind it")
        << u"a@b a@b. a@.b a@b..c x@y.z"_qs << QStringList { u"x@y.z"_qs };
    QTest::newRow("greedy groups and trailing dot")
        << u"mail me at john.doe@mail.example.org."_qs
        << QStringList { u"john.doe@mail.example.org"_qs };
    QTest::newRow("non-overlapping at a shared at-sign")
        << u"a@b.c@d.e"_qs << QStringList { u"a@b.c"_qs };
    QTest::newRow("dot left over starts the next match")
        << u"x@a.b.@c.d"_qs << QStringList { u"x@a.b"_qs, u".@c.d"_qs };
    QTest::newRow("failed at-sign does not hide the next")
        << u"a@b@c.d"_qs << QStringList { u"b@c.d"_qs };
    QTest::newRow("non-ASCII letters end an address")
        << u"jöe@exämple.com joe@example.cöm"_qs << QStringList { u"joe@example.c"_qs };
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
    ExtractEmailsFromPage(plainDistinct, plainEmailMatches(page).join(QLatin1Char(' ')));
    QCOMPARE(list, plainDistinct);
}

void tst_EmailScanner::keepsListAndFirstForm()
{
    QStringList list { u"Known@Example.com"_qs };
    ExtractEmailsFromPage(list, u"known@example.com new@example.com NEW@example.com"_qs);
    QCOMPARE(list, (QStringList { u"Known@Example.com"_qs, u"new@example.com"_qs }));
}

void tst_EmailScanner::sameMatchesAsPlainPass_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::newRow("address characters") << u"ab.-_@@.Z9"_qs;
    QTest::newRow("many at-signs and dots") << u"@@@...a"_qs;
    QTest::newRow("with separators") << u"ab.@ <>\"é"_qs;
    QTest::newRow("mostly letters") << u"aaaaaaaaab.@"_qs;
}

// Random texts from small alphabets reach every way a match can start, grow and fail.
void tst_EmailScanner::sameMatchesAsPlainPass()
{
    QFETCH(QString, alphabet);
    QRandomGenerator random(20261214);
    for (int round = 0; round < 3000; ++round) {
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

QTEST_GUILESS_MAIN(tst_EmailScanner)
#include "tst_emailscanner.moc"
