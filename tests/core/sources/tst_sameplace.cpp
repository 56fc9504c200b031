#include "sources/SamePlace.h"

#include <QTest>

namespace {

// A place at the given metres north and east of a point in Berlin.
PlaceFacts at(double north, double east, const QString &name, const QString &phone = {},
    const QString &website = {})
{
    PlaceFacts facts;
    facts.hasPosition = true;
    facts.latitude = 52.52 + north / 111195.0;
    facts.longitude = 13.405 + east / (111195.0 * std::cos(52.52 * 3.14159265358979 / 180));
    facts.name = name;
    facts.phone = phone;
    facts.website = website;
    return facts;
}

} // namespace

class tst_SamePlace : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void names_data();
    void names();
};

void tst_SamePlace::rule_data()
{
    QTest::addColumn<PlaceFacts>("a");
    QTest::addColumn<PlaceFacts>("b");
    QTest::addColumn<bool>("same");
    const PlaceFacts roma = at(0, 0, u"Pizzeria Roma"_qs);
    QTest::newRow("same name, 30 m") << roma << at(30, 0, u"Pizzeria Roma"_qs) << true;
    QTest::newRow("same name, 99 m") << roma << at(0, 99, u"Pizzeria Roma"_qs) << true;
    QTest::newRow("same name, 101 m") << roma << at(0, 101, u"Pizzeria Roma"_qs) << false;
    QTest::newRow("same name, 2 km (a chain)") << roma << at(2000, 0, u"Pizzeria Roma"_qs)
                                               << false;
    QTest::newRow("other name, nothing shared")
        << roma << at(10, 0, u"Pizzeria Napoli"_qs) << false;
    QTest::newRow("other name, same phone")
        << at(0, 0, u"Roma"_qs, u"+49301234567"_qs) << at(80, 0, u"Da Mario"_qs, u"+49301234567"_qs)
        << true;
    QTest::newRow("same phone, 150 m") << at(0, 0, u"Roma"_qs, u"+49301234567"_qs)
                                       << at(150, 0, u"Roma GmbH"_qs, u"+49301234567"_qs) << false;
    QTest::newRow("other phones") << at(0, 0, u"A"_qs, u"+49301234567"_qs)
                                  << at(5, 0, u"B"_qs, u"+49301234568"_qs) << false;
    QTest::newRow("no phones") << at(0, 0, u"A"_qs) << at(5, 0, u"B"_qs) << false;
    QTest::newRow("other name, same domain")
        << at(0, 0, u"A"_qs, {}, u"https://www.roma-berlin.de/"_qs)
        << at(40, 0, u"B"_qs, {}, u"roma-berlin.de/kontakt"_qs) << true;
    QTest::newRow("subdomains of one registrable domain")
        << at(0, 0, u"A"_qs, {}, u"https://shop.roma.co.uk"_qs)
        << at(40, 0, u"B"_qs, {}, u"http://www.roma.co.uk"_qs) << true;
    QTest::newRow("two domains under one public suffix")
        << at(0, 0, u"A"_qs, {}, u"https://roma.co.uk"_qs)
        << at(40, 0, u"B"_qs, {}, u"https://napoli.co.uk"_qs) << false;
    QTest::newRow("both on facebook.com")
        << at(0, 0, u"A"_qs, {}, u"https://www.facebook.com/roma"_qs)
        << at(20, 0, u"B"_qs, {}, u"https://facebook.com/napoli"_qs) << false;
    QTest::newRow("both on linktr.ee") << at(0, 0, u"A"_qs, {}, u"https://linktr.ee/roma"_qs)
                                       << at(20, 0, u"B"_qs, {}, u"https://linktr.ee/x"_qs)
                                       << false;
    QTest::newRow("case, accents, punctuation")
        << at(0, 0, u"Caf\u00e9 Zo\u00eb!"_qs) << at(10, 0, u"CAFE ZOE"_qs) << true;
    QTest::newRow("legal form GmbH") << at(0, 0, u"M\u00fcller GmbH"_qs) << at(10, 0, u"m\u00fcller"_qs)
                                     << true;
    QTest::newRow("the and Ltd.") << at(0, 0, u"The Bakery Ltd."_qs) << at(10, 0, u"Bakery"_qs)
                                  << true;
    QTest::newRow("Inc, LLC") << at(0, 0, u"Acme, Inc."_qs) << at(10, 0, u"ACME LLC"_qs) << true;
    QTest::newRow("S.A. and B.V.") << at(0, 0, u"Tapas S.A."_qs) << at(10, 0, u"Tapas B.V."_qs)
                                   << true;
    QTest::newRow("apostrophe") << at(0, 0, u"Joe's Pizza"_qs) << at(10, 0, u"Joes Pizza"_qs)
                                << true;
    QTest::newRow("a word more is another name")
        << at(0, 0, u"Roma"_qs) << at(10, 0, u"Roma Express"_qs) << false;
    QTest::newRow("nothing but legal forms")
        << at(0, 0, u"The Ltd"_qs) << at(10, 0, u"the LTD"_qs) << false;
    PlaceFacts nowhere = roma;
    nowhere.hasPosition = false;
    QTest::newRow("no position") << nowhere << roma << false;
    // 0.0006 degrees of longitude at the equator, across the antimeridian: about 67 m.
    PlaceFacts east = roma;
    east.latitude = 0;
    east.longitude = 179.9997;
    PlaceFacts west = east;
    west.longitude = -179.9997;
    QTest::newRow("across the antimeridian") << east << west << true;
}

void tst_SamePlace::rule()
{
    QFETCH(PlaceFacts, a);
    QFETCH(PlaceFacts, b);
    QFETCH(bool, same);
    QCOMPARE(isSamePlace(a, b), same);
    QCOMPARE(isSamePlace(b, a), same);
}

void tst_SamePlace::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("GmbH & Co. KG") << u"Schmidt GmbH & Co. KG"_qs << u"schmidt"_qs;
    QTest::newRow("sharp s") << u"Stra\u00dfenbahn-Caf\u00e9"_qs << u"strassenbahn cafe"_qs;
    QTest::newRow("ligature and typographic apostrophe")
        << u"\ufb01sh \u2019n\u2019 chips"_qs << u"fish n chips"_qs;
    QTest::newRow("not Latin") << u"\u041a\u0430\u0444\u0435 \u00ab\u041c\u0438\u0440\u00bb"_qs
                               << u"\u043a\u0430\u0444\u0435 \u043c\u0438\u0440"_qs;
}

void tst_SamePlace::names()
{
    QFETCH(QString, name);
    QFETCH(QString, normalized);
    QCOMPARE(normalizedPlaceName(name), normalized);
}

QTEST_GUILESS_MAIN(tst_SamePlace)
#include "tst_sameplace.moc"
