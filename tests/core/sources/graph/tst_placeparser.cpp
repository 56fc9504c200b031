/*
 * Checks how one place item is cut into fields from its raw JSON text, and how e-mail addresses
 * are collected from a details page. Each `_data` slot fills a table, and Qt Test runs the slot of
 * the same name once per row. `cutsFields` parses the whole item but compares the one field the
 * row names. `readsEmailsOfDetailsPage` checks both results of its call, the returned text and the
 * list filled on the way.
 */
#include "sources/graph/PlaceParser.h"

#include <QTest>

class tst_PlaceParser : public QObject
{
    Q_OBJECT

private slots:
    void cutsFields_data();
    void cutsFields();
    void readsEmailsOfDetailsPage_data();
    void readsEmailsOfDetailsPage();
};

namespace {
const QString fullItem
    = uR"({"id":"1001","name":"Caf\u00e9 Rome","checkins":45,"link":"http:\/\/www.facebook.com\/cafe.rome","phone":"+1 555 0100","website":"www.caferome.test","single_line_address":"12 Main St, Springfield","location":{"city":"Springfield","country":"United States","latitude":39.78,"longitude":-89.65,"state":"IL","street":"12 Main St","zip":"62701"},"rating_count":12})"_qs;
}

void tst_PlaceParser::cutsFields_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    const auto row
        = [](const char *name, const QString &item, const QString &field, const QString &expected) {
              QTest::newRow(name) << item << field << expected;
          };
    row("id", fullItem, u"FBID"_qs, u"1001"_qs);
    // The name is passed on undecoded: the expected text holds the backslash and `u00e9`, not the
    // letter.
    row("name keeps its escape", fullItem, u"BBusinessName"_qs, uR"(Caf\u00e9 Rome)"_qs);
    row("checkins", fullItem, u"BCheckins"_qs, u"45"_qs);
    row("latitude", fullItem, u"BLat"_qs, u"39.78"_qs);
    row("longitude", fullItem, u"BLong"_qs, u"-89.65"_qs);
    row("rating count", fullItem, u"BTalkingAbout"_qs, u"12"_qs);
    row("street", fullItem, u"BAddress"_qs, u"12 Main St"_qs);
    row("zip", fullItem, u"BZip"_qs, u"62701"_qs);
    row("country", fullItem, u"BCountry"_qs, u"United States"_qs);
    row("phone", fullItem, u"BPhone"_qs, u"+1 555 0100"_qs);
    // The cut takes the trailing comma along, so the item stays well formed without its phone.
    row("no phone", QString(fullItem).remove(uR"("phone":"+1 555 0100",)"_qs), u"BPhone"_qs,
        QString());
    row("map link", fullItem, u"BMapLink"_qs,
        u"http://maps.google.com/maps?q=12+Main+St,+Springfield"_qs);
    // The expected text is not a raw string, so it holds the real letter: unlike the name, the
    // address is decoded before it enters the link.
    row("map link of the decoded address",
        uR"({"id":"1","single_line_address":"333 Market Street, S\u00e3o Paulo","rating_count":1})"_qs,
        u"BMapLink"_qs, u"http://maps.google.com/maps?q=333+Market+Street,+S\u00e3o+Paulo"_qs);
    // A blank is written as `+`, so a typed plus must become `%2B`; a bare `#` or `&` would end
    // the query early.
    row("map link keeps the query whole",
        uR"({"id":"1","single_line_address":"Unit #3 & 4, 1+1 Rd, 100% Mall","rating_count":1})"_qs,
        u"BMapLink"_qs, u"http://maps.google.com/maps?q=Unit+%233+%26+4,+1%2B1+Rd,+100%25+Mall"_qs);
    row("no full address, no map link",
        uR"({"id":"1","name":"A","single_line_address":"","rating_count":1})"_qs, u"BMapLink"_qs,
        QString());
    row("details link from http", fullItem, u"BDetails"_qs,
        u"https://www.facebook.com/cafe.rome?sk=info"_qs);
    row("details link from https",
        uR"({"id":"1","link":"https:\/\/www.facebook.com\/cafe.rome","rating_count":1})"_qs,
        u"BDetails"_qs, u"https://www.facebook.com/cafe.rome?sk=info"_qs);
    row("no link", uR"({"id":"1","name":"A","rating_count":1})"_qs, u"BDetails"_qs, QString());
    // The link is looked up by exact case, while id, name and checkins are found in upper case
    // too.
    row("link mark needs lower case", uR"({"id":"1","LINK":"http:\/\/x.test","rating_count":1})"_qs,
        u"BDetails"_qs, QString());
    row("website gets a scheme", fullItem, u"BWeb"_qs, u"http://www.caferome.test"_qs);
    row("https website unchanged",
        uR"({"id":"1","website":"https:\/\/a.test\/x","rating_count":1})"_qs, u"BWeb"_qs,
        u"https://a.test/x"_qs);
    row("first of two websites", uR"({"id":"1","website":"a.test b.test","rating_count":1})"_qs,
        u"BWeb"_qs, u"http://a.test"_qs);
    row("blank after the colon", uR"({"id":"1","website": "a.test","rating_count":1})"_qs,
        u"BWeb"_qs, u"http://a.test"_qs);
    row("empty website", uR"({"id":"1","website":"","rating_count":1})"_qs, u"BWeb"_qs, QString());
    row("marks found in any letter case",
        uR"({"ID":"7","NAME":"Upper","CHECKINS":3,"rating_count":1})"_qs, u"BBusinessName"_qs,
        u"Upper"_qs);
    // Without a closing quote the field stays empty instead of taking the rest of the text.
    row("missing end mark", uR"({"id":"1","name":"open)"_qs, u"BBusinessName"_qs, QString());
}

void tst_PlaceParser::cutsFields()
{
    QFETCH(QString, item);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const PlaceRecord p = parsePlaceFields(item);
    const QHash<QString, QString> fields {
        { u"FBID"_qs, p.FBID },
        { u"BBusinessName"_qs, p.BBusinessName },
        { u"BTalkingAbout"_qs, p.BTalkingAbout },
        { u"BCheckins"_qs, p.BCheckins },
        { u"BFAddress"_qs, p.BFAddress },
        { u"BAddress"_qs, p.BAddress },
        { u"BCity"_qs, p.BCity },
        { u"BState"_qs, p.BState },
        { u"BZip"_qs, p.BZip },
        { u"BCountry"_qs, p.BCountry },
        { u"BPhone"_qs, p.BPhone },
        { u"BWeb"_qs, p.BWeb },
        { u"BLat"_qs, p.BLat },
        { u"BLong"_qs, p.BLong },
        { u"BMapLink"_qs, p.BMapLink },
        { u"BDetails"_qs, p.BDetails },
    };
    // `value()` gives an empty string for an unknown key, so a misspelt field name would pass in
    // rows that expect nothing.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
    QVERIFY(p.BEmail.isEmpty());
}

void tst_PlaceParser::readsEmailsOfDetailsPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("emails");
    // `&#064;` is an encoded `@`. The addresses come back sorted, and the two spellings of Anna's
    // count as one, the first being kept.
    const QString page = u"<p>zed&#064;cafe.test</p><p>Anna@Cafe.test</p><p>anna@cafe.test</p>"_qs;
    // The addresses are joined by a semicolon when the comma is the delimiter, and by a comma
    // otherwise.
    QTest::newRow("comma") << page << u","_qs << u"Anna@Cafe.test;zed@cafe.test"_qs;
    QTest::newRow("semicolon") << page << u";"_qs << u"Anna@Cafe.test,zed@cafe.test"_qs;
    QTest::newRow("tab") << page << u"\t"_qs << u"Anna@Cafe.test,zed@cafe.test"_qs;
    QTest::newRow("none") << u"<p>no mail</p>"_qs << u","_qs << QString();
}

void tst_PlaceParser::readsEmailsOfDetailsPage()
{
    QFETCH(QString, page);
    QFETCH(QString, delimiter);
    QFETCH(QString, emails);
    // The list starts with an old entry, which must be gone afterwards, even when the page has no
    // address.
    QStringList list { u"left@over.test"_qs };
    QCOMPARE(emailsFromDetailsPage(list, page, delimiter), emails);
    QCOMPARE(list.join(QLatin1Char('|')),
        QString(emails)
            .replace(QLatin1Char(';'), QLatin1Char('|'))
            .replace(QLatin1Char(','), QLatin1Char('|')));
}

QTEST_GUILESS_MAIN(tst_PlaceParser)
#include "tst_placeparser.moc"
