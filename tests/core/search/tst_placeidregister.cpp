/*
 * Holds the place id register to a plain QString model, where adding an id appends "[id]" and
 * releasing it removes "[id]" wherever it occurs. Table-driven cases compare the two after every
 * operation, then probe contains(). The other tests release ids in bulk and run a long random mix
 * of operations.
 */
#include "search/PlaceIdRegister.h"

#include <QTest>
#include <random>

class tst_PlaceIdRegister : public QObject
{
    Q_OBJECT

private slots:
    void behavesLikeTheBracketedText_data();
    void behavesLikeTheBracketedText();
    void releaseRemovesEveryOccurrence();
    void matchesTheTextThroughManyReleases();
};

// Each operation list is run against the register and against the literal text it stands for.
void tst_PlaceIdRegister::behavesLikeTheBracketedText_data()
{
    QTest::addColumn<QStringList>("operations"); // "+id" adds, "-id" releases
    QTest::addColumn<QStringList>("probes");
    // The brackets delimit an id: "2" is not found in "[1][22][1]", though "22" is.
    QTest::newRow("plain ids") << QStringList { u"+1"_qs, u"+22"_qs, u"+1"_qs }
                               << QStringList { u"1"_qs, u"2"_qs, u"22"_qs, u"12"_qs, u""_qs };
    // An empty id is a real entry, "[]", so the empty probe matches here but not among the plain
    // ids.
    QTest::newRow("empty id") << QStringList { u"+"_qs, u"+5"_qs }
                              << QStringList { u""_qs, u"5"_qs };
    QTest::newRow("released") << QStringList { u"+1"_qs, u"+2"_qs, u"-1"_qs, u"+3"_qs }
                              << QStringList { u"1"_qs, u"2"_qs, u"3"_qs };
    // The text is "[a][b][x[y]", so the probe "a][b" is found across two entries and "y" inside
    // the last one, though neither was added.
    QTest::newRow("bracket ids match across entries")
        << QStringList { u"+a"_qs, u"+b"_qs, u"+x[y"_qs }
        << QStringList { u"a][b"_qs, u"a"_qs, u"b"_qs, u"x[y"_qs, u"y"_qs, u"b][x[y"_qs };
    // Releasing "a][b" removes "[a][b]" and leaves "[c]".
    QTest::newRow("bracket release straddles entries") << QStringList { u"+a"_qs, u"+b"_qs,
        u"+c"_qs, u"-a][b"_qs } << QStringList { u"a"_qs, u"b"_qs, u"c"_qs };
}

void tst_PlaceIdRegister::behavesLikeTheBracketedText()
{
    QFETCH(QStringList, operations);
    QFETCH(QStringList, probes);
    PlaceIdRegister reg;
    QString text;
    for (const QString &op : operations) {
        const QString id = op.mid(1);
        const QString bracketed = u'[' + id + u']';
        if (op.startsWith(u'+')) {
            reg.add(id);
            text += bracketed;
        } else {
            reg.release(id);
            text.remove(bracketed);
        }
        QCOMPARE(reg.text(), text);
    }
    for (const QString &probe : probes)
        QCOMPARE(reg.contains(probe), text.contains(u'[' + probe + u']'));
}

void tst_PlaceIdRegister::releaseRemovesEveryOccurrence()
{
    PlaceIdRegister reg;
    // Every id from 0 to 1499 goes in twice, so one release has to drop two entries far apart.
    for (int i = 0; i < 3000; ++i)
        reg.add(QString::number(i % 1500));
    for (int i = 0; i < 1500; i += 2)
        reg.release(QString::number(i));
    QVERIFY(!reg.contains(u"0"_qs));
    QVERIFY(reg.contains(u"1"_qs));
    QVERIFY(reg.text().startsWith(u"[1][3][5]"_qs));
    // An id added again after its release goes to the end, not back to its old place.
    reg.add(u"0"_qs);
    QVERIFY(reg.contains(u"0"_qs));
    QVERIFY(reg.text().endsWith(u"[1499][0]"_qs));
}

// Thousands of adds and releases of ids that repeat, so that the register tidies its entries
// several times on the way, against the literal text.
void tst_PlaceIdRegister::matchesTheTextThroughManyReleases()
{
    // The fixed seed makes each run repeat the same operations.
    std::mt19937 random(5);
    PlaceIdRegister reg;
    QString text;
    for (int op = 0; op < 8000; ++op) {
        const QString id = QString::number(random() % 300);
        const QString bracketed = u'[' + id + u']';
        if (random() % 10 < 7) {
            reg.add(id);
            text += bracketed;
        } else {
            // The id may be absent, in which case the release must change nothing.
            reg.release(id);
            text.remove(bracketed);
        }
        if (op % 250 == 0)
            QCOMPARE(reg.text(), text);
    }
    QCOMPARE(reg.text(), text);
    for (int i = 0; i < 300; ++i) {
        const QString id = QString::number(i);
        QCOMPARE(reg.contains(id), text.contains(u'[' + id + u']'));
    }
}

QTEST_GUILESS_MAIN(tst_PlaceIdRegister)
#include "tst_placeidregister.moc"
