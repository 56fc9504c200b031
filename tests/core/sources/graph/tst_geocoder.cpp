/*
 * Checks three free functions around geocoding: ExtractLatLong and geocodedCountryCode read an
 * answer's text, and geocodingRequestUrl builds the request. One test uses a literal answer, while
 * the table test feeds mostly generated answers to both readers and expects the first result's
 * values. Coordinates are compared as strings, so their digits must come through unrounded.
 */
#include "GeocodingAnswer.h"
#include "sources/graph/Geocoder.h"

#include <QTest>

class tst_Geocoder : public QObject
{
    Q_OBJECT

private slots:
    void cutsThreePairs();
    void readsCentre_data();
    void readsCentre(); // and the first result's country
    void encodesLocationAndKeepsKey();
};

// The published example: bounds, then location, then viewport.
void tst_Geocoder::cutsThreePairs()
{
    // Viewport repeats the numbers of bounds here, so this answer cannot show which of the two was
    // read; location has numbers of its own.
    const QString answer = uR"({
   "results" : [
      {
         "formatted_address" : "New York, NY, USA",
         "geometry" : {
            "bounds" : {
               "northeast" : {
                  "lat" : 40.9175771,
                  "lng" : -73.7002721
               },
               "southwest" : {
                  "lat" : 40.4773991,
                  "lng" : -74.2590899
               }
            },
            "location" : {
               "lat" : 40.7127753,
               "lng" : -74.0059728
            },
            "location_type" : "APPROXIMATE",
            "viewport" : {
               "northeast" : {
                  "lat" : 40.9175771,
                  "lng" : -73.7002721
               },
               "southwest" : {
                  "lat" : 40.4773991,
                  "lng" : -74.2590899
               }
            }
         },
         "place_id" : "ChIJOwg_06VPwokRYv534QaPC8g"
      }
   ],
   "status" : "OK"
}
)"_qs;
    // The outputs are filled as latitude then longitude, for northeast, southwest and location in
    // turn. Comparing them as one list checks the order as well as the values.
    QString pairs[6];
    ExtractLatLong(answer, pairs[0], pairs[1], pairs[2], pairs[3], pairs[4], pairs[5]);
    const QStringList got(std::begin(pairs), std::end(pairs));
    QCOMPARE(got,
        (QStringList { u"40.9175771"_qs, u"-73.7002721"_qs, u"40.4773991"_qs, u"-74.2590899"_qs,
            u"40.7127753"_qs, u"-74.0059728"_qs }));
}

void tst_Geocoder::readsCentre_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lng");
    QTest::addColumn<QString>("country");
    // The two results differ in both coordinates and country, so a value taken from the wrong one
    // shows up in the comparison.
    const GeocodingResult first { u"First"_qs, u"48.85"_qs, u"2.35"_qs, true, u"FR"_qs };
    const GeocodingResult second { u"Second"_qs, u"-33.86"_qs, u"151.2"_qs, true, u"AU"_qs };
    GeocodingResult firstNoBounds = first;
    firstNoBounds.bounds = false;
    GeocodingResult firstNoCountry = first;
    firstNoCountry.countryCode.clear();
    QTest::newRow("bounds, one result")
        << geocodingAnswer({ first }, u"OK"_qs) << u"48.85"_qs << u"2.35"_qs << u"FR"_qs;
    QTest::newRow("bounds, two results")
        << geocodingAnswer({ first, second }, u"OK"_qs) << u"48.85"_qs << u"2.35"_qs << u"FR"_qs;
    // Without bounds, location comes first and the viewport corners follow. The centre must still
    // be 48.85, not a corner's 48.851 or 48.852.
    QTest::newRow("no bounds, one result")
        << geocodingAnswer({ firstNoBounds }, u"OK"_qs) << u"48.85"_qs << u"2.35"_qs << u"FR"_qs;
    // The first bounds in the text now belong to the second result. A reader that searched past
    // the first result for them would end up with -33.86 as latitude.
    QTest::newRow("no bounds, later result has them") << geocodingAnswer({ firstNoBounds, second },
        u"OK"_qs) << u"48.85"_qs << u"2.35"_qs << u"FR"_qs;
    // AU occurs later in the text, but the country must belong to the same result as the centre,
    // so the code is empty.
    QTest::newRow("no country in the first result, one in a later")
        << geocodingAnswer({ firstNoCountry, second }, u"OK"_qs) << u"48.85"_qs << u"2.35"_qs
        << QString();
    // The word keep is what readsCentre() puts into the outputs beforehand. Getting it back proves
    // that an answer without results leaves the location outputs untouched, while the country code
    // is returned empty.
    QTest::newRow("zero results") << geocodingAnswer({}, u"ZERO_RESULTS"_qs) << u"keep"_qs
                                  << u"keep"_qs << QString();
    QTest::newRow("denied") << u"{\n   \"error_message\" : \"The provided API key is invalid.\","
                               "\n   \"results\" : [],\n   \"status\" : \"REQUEST_DENIED\"\n}\n"_qs
                            << u"keep"_qs << u"keep"_qs << QString();
    QTest::newRow("empty") << QString() << u"keep"_qs << u"keep"_qs << QString();
    QTest::newRow("not an answer")
        << u"<html>busy</html>"_qs << u"keep"_qs << u"keep"_qs << QString();
}

void tst_Geocoder::readsCentre()
{
    QFETCH(QString, answer);
    QFETCH(QString, lat);
    QFETCH(QString, lng);
    QFETCH(QString, country);
    // A non-empty start value is needed to tell an untouched output from a cleared one. Just the
    // last two, the location, are compared, so the table makes no promise about the corners.
    QString a = u"keep"_qs, b = a, c = a, d = a, e = a, f = a;
    ExtractLatLong(answer, a, b, c, d, e, f);
    QCOMPARE(e, lat);
    QCOMPARE(f, lng);
    QCOMPARE(geocodedCountryCode(answer), country);
}

void tst_Geocoder::encodesLocationAndKeepsKey()
{
    // The ã becomes the single byte %E3, its Latin-1 code, where UTF-8 would give %C3%A3. A space
    // becomes %20 and the underscore of the location %5F, while the key keeps its underscore and =
    // as they are.
    QCOMPARE(geocodingRequestUrl(u"https://geo.test/maps/api/geocode/json"_qs,
                 u"São Paulo & Co_"_qs, u"KEY_1=x"_qs),
        u"https://geo.test/maps/api/geocode/json?sensor=false&address="
        "S%E3o%20Paulo%20&%20Co%5F&key=KEY_1=x"_qs);
}

QTEST_GUILESS_MAIN(tst_Geocoder)
#include "tst_geocoder.moc"
