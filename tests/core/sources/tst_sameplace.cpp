/*
 * Checks when two places count as one business, how names are normalized for that, and how rows of
 * two directories are merged. The rule and the name tests are data-driven: a slot ending in _data
 * fills the table and its partner runs once per row. Positions are built from metres relative to
 * one point in Berlin, so the distances in the row names can be read directly. The merge test then
 * uses such distances on whole rows and checks pairing, row order and the origin of single values.
 */
#include "sources/OpenMerge.h"
#include "sources/SamePlace.h"

#include <QTest>

namespace {

// A place at the given metres north and east of a point in Berlin.
PlaceFacts at(double north, double east, const QString &name, const QString &phone = {},
    const QString &website = {})
{
    // One degree of latitude is about 111195 m, so 30 m north adds about 0.00027 degrees. Degrees
    // of longitude shrink with the cosine of the latitude, to about 67660 m here, so 99 m east
    // adds about 0.00146 degrees. Without the cosine, 101 m east would really be about 61 m, and
    // the row that expects no match would fail.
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

// QtTest finds the slots through the meta-object and runs them in the order declared here, pairing
// rule with rule_data and names with names_data.
class tst_SamePlace : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void names_data();
    void names();
    void mergesEachBusinessOnce();
};

void tst_SamePlace::rule_data()
{
    QTest::addColumn<PlaceFacts>("a");
    QTest::addColumn<PlaceFacts>("b");
    QTest::addColumn<bool>("same");
    const PlaceFacts roma = at(0, 0, u"Pizzeria Roma"_qs);
    QTest::newRow("same name, 30 m") << roma << at(30, 0, u"Pizzeria Roma"_qs) << true;
    // This row and the next enclose the limit: an equal name joins at 99 m and no longer at 101 m.
    // Both go east, so they also test the longitude scaling.
    QTest::newRow("same name, 99 m") << roma << at(0, 99, u"Pizzeria Roma"_qs) << true;
    QTest::newRow("same name, 101 m") << roma << at(0, 101, u"Pizzeria Roma"_qs) << false;
    QTest::newRow("same name, 2 km (a chain)") << roma << at(2000, 0, u"Pizzeria Roma"_qs)
                                               << false;
    QTest::newRow("other name, nothing shared")
        << roma << at(10, 0, u"Pizzeria Napoli"_qs) << false;
    // A shared phone number is enough by itself within the limit, even when the names have nothing
    // in common.
    QTest::newRow("other name, same phone")
        << at(0, 0, u"Roma"_qs, u"+49301234567"_qs) << at(80, 0, u"Da Mario"_qs, u"+49301234567"_qs)
        << true;
    // The name matches once the legal form is gone and the phone matches too, yet 150 m is too
    // far. Distance is a condition that no other agreement outweighs.
    QTest::newRow("same phone, 150 m") << at(0, 0, u"Roma"_qs, u"+49301234567"_qs)
                                       << at(150, 0, u"Roma GmbH"_qs, u"+49301234567"_qs) << false;
    QTest::newRow("other phones") << at(0, 0, u"A"_qs, u"+49301234567"_qs)
                                  << at(5, 0, u"B"_qs, u"+49301234568"_qs) << false;
    // Two missing numbers are equal as strings but must not count as a shared phone, or neighbours
    // without a number would be joined.
    QTest::newRow("no phones") << at(0, 0, u"A"_qs) << at(5, 0, u"B"_qs) << false;
    QTest::newRow("other name, same domain")
        << at(0, 0, u"A"_qs, {}, u"https://www.roma-berlin.de/"_qs)
        << at(40, 0, u"B"_qs, {}, u"roma-berlin.de/kontakt"_qs) << true;
    QTest::newRow("subdomains of one registrable domain")
        << at(0, 0, u"A"_qs, {}, u"https://shop.roma.co.uk"_qs)
        << at(40, 0, u"B"_qs, {}, u"http://www.roma.co.uk"_qs) << true;
    // Comparing just the last two labels would give co.uk for both and join two unrelated
    // businesses.
    QTest::newRow("two domains under one public suffix")
        << at(0, 0, u"A"_qs, {}, u"https://roma.co.uk"_qs)
        << at(40, 0, u"B"_qs, {}, u"https://napoli.co.uk"_qs) << false;
    // Many businesses have their page on such a host, so an equal domain says nothing there. The
    // same holds for linktr.ee below.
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
    // An apostrophe disappears without leaving a gap. Were it turned into a blank, "joe s pizza"
    // would differ from "joes pizza".
    QTest::newRow("apostrophe") << at(0, 0, u"Joe's Pizza"_qs) << at(10, 0, u"Joes Pizza"_qs)
                                << true;
    // Names are compared whole, not by their beginning: ten metres apart, these are still two
    // businesses.
    QTest::newRow("a word more is another name")
        << at(0, 0, u"Roma"_qs) << at(10, 0, u"Roma Express"_qs) << false;
    // Both names normalize to nothing. Two empty results must not count as an equal name.
    QTest::newRow("nothing but legal forms")
        << at(0, 0, u"The Ltd"_qs) << at(10, 0, u"the LTD"_qs) << false;
    // Name and coordinates remain those of roma; the cleared flag alone has to prevent the match.
    PlaceFacts nowhere = roma;
    nowhere.hasPosition = false;
    QTest::newRow("no position") << nowhere << roma << false;
    // 0.0006 degrees of longitude at the equator, across the antimeridian: about 67 m.
    PlaceFacts east = roma;
    // Name and flag are copied from roma, so the distance decides. A plain subtraction of the
    // longitudes would give 359.9994 degrees and miss the match.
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
    // The answer must not depend on which directory a place came from, so each row is also run
    // with the two places swapped.
    QCOMPARE(isSamePlace(b, a), same);
}

void tst_SamePlace::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("normalized");
    // The ampersand and both parts of the compound legal form go, not just its last word.
    QTest::newRow("GmbH & Co. KG") << u"Schmidt GmbH & Co. KG"_qs << u"schmidt"_qs;
    // The sharp s becomes two letters, the accent is dropped, and the hyphen turns into a blank,
    // so the words stay separate.
    QTest::newRow("sharp s") << u"Stra\u00dfenbahn-Caf\u00e9"_qs << u"strassenbahn cafe"_qs;
    // The ligature is split into f and i, and the typographic apostrophes vanish like the plain
    // one.
    QTest::newRow("ligature and typographic apostrophe")
        << u"\ufb01sh \u2019n\u2019 chips"_qs << u"fish n chips"_qs;
    // Cyrillic letters are lower-cased and kept, while the quotation marks go. Reducing names to
    // ASCII would leave this one empty.
    QTest::newRow("not Latin") << u"\u041a\u0430\u0444\u0435 \u00ab\u041c\u0438\u0440\u00bb"_qs
                               << u"\u043a\u0430\u0444\u0435 \u043c\u0438\u0440"_qs;
}

void tst_SamePlace::names()
{
    QFETCH(QString, name);
    QFETCH(QString, normalized);
    QCOMPARE(normalizedPlaceName(name), normalized);
}

namespace {

// Varies the latitude alone, so the distance between two rows is the difference of their north
// values. Seven decimals resolve about a centimetre, far finer than the distances used here.
LeadRow placeRow(const QString &id, const QString &name, double north)
{
    LeadRow row;
    row[ColCategory] = u"pizza"_qs;
    row[ColBusinessName] = name;
    row[ColLatitude] = QString::number(52.52 + north / 111195.0, 'f', 7);
    row[ColLongitude] = u"13.405"_qs;
    row[PlaceIdValue] = id;
    return row;
}

} // namespace

// Each business once, its values from the directory that has them (OpenStreetMap first for
// where it is and when it opens, Overture Maps first for how to reach it), both ids kept; a
// place joins at most one other, the nearest.
void tst_SamePlace::mergesEachBusinessOnce()
{
    LeadRow roma = placeRow(u"node/1"_qs, u"Pizzeria Roma"_qs, 0);
    roma[ColAddress] = u"Hauptstr. 1"_qs;
    roma[ColCity] = u"Berlin"_qs;
    roma[ColOpeningHours] = u"Mo-Su 12:00-23:00"_qs;
    roma[ColPhone] = u"030 111"_qs;
    roma[ColEmail] = u"osm@roma.example"_qs;
    roma[ColDetailsLink] = u"https://www.openstreetmap.org/node/1"_qs;
    LeadRow napoli = placeRow(u"node/2"_qs, u"Napoli"_qs, 500);
    napoli[ColDetailsLink] = u"https://www.openstreetmap.org/node/2"_qs;

    // 30 m from roma, against 60 m for romaAgain: both qualify by name, and this one has to win.
    LeadRow romaOverture = placeRow(u"overture:a"_qs, u"Pizzeria Roma GmbH"_qs, 30);
    romaOverture[ColAddress] = u"Hauptstrasse 1"_qs;
    romaOverture[ColZipCode] = u"10115"_qs;
    romaOverture[ColPhone] = u"+49 30 222"_qs;
    romaOverture[ColWebsite] = u"https://roma.example"_qs;
    romaOverture[ColFacebook] = u"https://www.facebook.com/roma"_qs;
    romaOverture[ColEmail] = u"overture@roma.example"_qs;
    romaOverture[ColDetailsLink] = u"https://www.facebook.com/123"_qs;
    // Also the same as Roma by name, but further away than the first.
    LeadRow romaAgain = placeRow(u"overture:b"_qs, u"Pizzeria Roma"_qs, 60);
    // Napoli by the domain of its web site, near enough.
    LeadRow napoliOverture = placeRow(u"overture:c"_qs, u"Ristorante Napoli"_qs, 520);
    napoliOverture[ColEmail] = u"info@napoli.example"_qs;
    napoliOverture[ColDetailsLink] = u"https://www.facebook.com/456"_qs;
    napoliOverture[ColWebsite] = u"http://www.napoli-berlin.de/"_qs;
    // Without this the two would not join, since "Napoli" and "Ristorante Napoli" are different
    // names. It must be set before the merge call, which copies the rows into its argument lists.
    napoli[ColWebsite] = u"napoli-berlin.de"_qs;
    LeadRow far = placeRow(u"overture:d"_qs, u"Pizzeria Roma"_qs, 3000);

    // romaAgain is passed ahead of romaOverture on purpose: pairing with the first match instead
    // of the nearest would give node/1 the id overture:b.
    const MergedPlaces merged = mergeOpenPlaces({ roma, napoli },
        { romaAgain, romaOverture, napoliOverture, far }, u","_qs, u"DE"_qs);
    QCOMPARE(merged.foundInBoth, 2);
    // Six rows go in and two pairs are joined, which leaves four.
    QCOMPARE(int(merged.rows.size()), 4);
    QStringList ids;
    for (const LeadRow &row : merged.rows)
        ids.append(row[PlaceIdValue]);
    // The OpenStreetMap rows lead in their given order. The Overture rows left over follow in
    // theirs: overture:b, whose only match was taken, and overture:d at 3 km.
    QCOMPARE(ids,
        (QStringList { u"node/1|overture:a"_qs, u"node/2|overture:c"_qs, u"overture:b"_qs,
            u"overture:d"_qs }));

    const LeadRow &first = merged.rows[0];
    QCOMPARE(first[ColBusinessName], u"Pizzeria Roma"_qs);
    QCOMPARE(first[ColAddress], u"Hauptstr. 1"_qs);
    QCOMPARE(first[ColZipCode], u"10115"_qs); // OpenStreetMap has none
    QCOMPARE(first[ColOpeningHours], u"Mo-Su 12:00-23:00"_qs);
    // Both directories have a number, and Overture's is preferred. The address above goes the
    // other way round.
    QCOMPARE(first[ColPhone], u"+49 30 222"_qs);
    QCOMPARE(first[ColWebsite], u"https://roma.example"_qs);
    QCOMPARE(first[ColFacebook], u"https://www.facebook.com/roma"_qs);
    QCOMPARE(first[ColLatitude], roma[ColLatitude]);
    // Unlike the phone, the email is taken from OpenStreetMap although Overture has one too. Its
    // source must then name the OpenStreetMap page, or the address would be credited to the wrong
    // directory.
    QCOMPARE(first[ColEmail], u"osm@roma.example"_qs);
    QCOMPARE(first[ColEmailSource], u"https://www.openstreetmap.org/node/1"_qs);
    QCOMPARE(first[ColDetailsLink], u"https://www.openstreetmap.org/node/1"_qs);
    // OpenStreetMap has no address: Overture Maps' comes with its own source.
    QCOMPARE(merged.rows[1][ColEmail], u"info@napoli.example"_qs);
    QCOMPARE(merged.rows[1][ColEmailSource], u"https://www.facebook.com/456"_qs);
    // Both rows have a web site, and Overture's spelling of it replaces OpenStreetMap's.
    QCOMPARE(merged.rows[1][ColWebsite], u"http://www.napoli-berlin.de/"_qs);
}

QTEST_GUILESS_MAIN(tst_SamePlace)
#include "tst_sameplace.moc"
