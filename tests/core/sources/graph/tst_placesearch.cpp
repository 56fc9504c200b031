/*
 * Checks the helpers that build the first Graph place-search address and read its answer pages as
 * text. Qt Test calls each slot once per row of the slot with the same name plus _data, and QFETCH
 * picks up that row's columns by name. The rows share no state. They cover the address, the
 * cutting of a page into place objects, and the cursor that leads to the next page.
 */
#include "sources/graph/PlaceSearch.h"

#include <QTest>

class tst_PlaceSearch : public QObject
{
    Q_OBJECT

private slots:
    void firstPageUrlAndDistance_data();
    void firstPageUrlAndDistance();
    void cutsPlaceItems_data();
    void cutsPlaceItems();
    void readsCursor_data();
    void readsCursor();
};

void tst_PlaceSearch::firstPageUrlAndDistance_data()
{
    QTest::addColumn<int>("radius");
    QTest::addColumn<QString>("distance");
    QTest::newRow("no limit") << 0 << QString();
    // Zero and negative radii both mean no limit, so the distance parameter is left out altogether
    // instead of being sent as 0 or -5.
    QTest::newRow("negative") << -5 << QString();
    QTest::newRow("5000") << 5000 << u"&distance=5000"_qs;
}

void tst_PlaceSearch::firstPageUrlAndDistance()
{
    QFETCH(int, radius);
    QFETCH(QString, distance);
    QCOMPARE(firstPageUrl(u"https://graph.test/search"_qs, u"pizza & beer"_qs, u"40.71"_qs,
                 u"-74.00"_qs, u"TOK"_qs, radius),
        u"https://graph.test/search?limit=100&type=place&center=40.71,-74.00"
        "&q=pizza%20&%20beer&access_token=TOK"_qs
            + distance
            + u"&fields=id,name,checkins,link,phone,website,single_line_address,location,"
              "rating_count,overall_start_rating"_qs);
}

void tst_PlaceSearch::cutsPlaceItems_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("two places")
        << uR"({"data":[{"id":"1","name":"A","location":{"city":"X"},"rating_count":3},{"id":"2","name":"B","rating_count":0}],"paging":{}})"_qs
        << QStringList { uR"({"id":"1","name":"A","location":{"city":"X"},"rating_count":3})"_qs,
               uR"({"id":"2","name":"B","rating_count":0})"_qs };
    // Without rating_count the cut runs up to the start of the next object, so the first item
    // keeps its trailing comma and is not valid JSON by itself.
    QTest::newRow("object without rating_count ends at the next")
        << uR"({"data":[{"id":"1","name":"A","phone":"1"},{"id":"2","name":"B","rating_count":5}]})"_qs
        << QStringList { uR"({"id":"1","name":"A","phone":"1"},)"_qs,
               uR"({"id":"2","name":"B","rating_count":5})"_qs };
    // With no following object to stop at, the item runs to the end of the page and takes the
    // closing "]}" along.
    QTest::newRow("last object without rating_count")
        << uR"({"data":[{"id":"1","name":"A","rating_count":1},{"id":"2","name":"B"}]})"_qs
        << QStringList { uR"({"id":"1","name":"A","rating_count":1})"_qs,
               uR"({"id":"2","name":"B"}]})"_qs };
    QTest::newRow("error answer") << uR"({"error":{"message":"Invalid OAuth access token."}})"_qs
                                  << QStringList {};
}

void tst_PlaceSearch::cutsPlaceItems()
{
    QFETCH(QString, page);
    QFETCH(QStringList, items);
    QCOMPARE(placeItems(page), items);
}

void tst_PlaceSearch::readsCursor_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("has");
    QTest::addColumn<QString>("cursor");
    // The page holds two cursors; the "after" value is the one returned, not "before".
    QTest::newRow("cursor")
        << uR"({"data":[],"paging":{"cursors":{"before":"QVFIb","after":"QVFIc3"},"next":"https:\/\/x"}})"_qs
        << true << u"QVFIc3"_qs;
    QTest::newRow("no cursor") << uR"({"data":[],"paging":{"cursors":{"before":"QVFIb"}}})"_qs
                               << false << QString();
}

void tst_PlaceSearch::readsCursor()
{
    QFETCH(QString, page);
    QFETCH(bool, has);
    QFETCH(QString, cursor);
    QString got;
    QCOMPARE(pageCursor(page, got), has);
    // The "no cursor" row also requires that the output text is still empty after a false result.
    QCOMPARE(got, cursor);
}

QTEST_GUILESS_MAIN(tst_PlaceSearch)
#include "tst_placesearch.moc"
