/*
 * Runs the parsers, the query builder, the tile geometry and the settings code on fixed input and
 * compares what they return. Tile tests go from `osmSearchTile` through `osmQueryBoxes` and
 * `osmQuadrants`, and check the boxes against points computed here. Category tests take the
 * pattern of `overpassCategoryPattern` in three steps: as text, through the POSIX engine in
 * `posixMatches`, and read back from its quoted form by `qlStringValue`. The matching depends on
 * the locale that `initTestCase` sets before the first test.
 */
#include "places/ResultColumns.h"
#include "settings/PasswordProtector.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"
#include "sources/osm/OsmAnswers.h"
#include "sources/osm/OsmPlaceSource.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <numbers>
#include <regex.h>

// The OpenStreetMap directory without a network: the published answer layouts, the query
// builder and its category pattern, Retry-After, the row mapping, and the choice of directory.
class tst_OsmAnswers : public QObject
{
    Q_OBJECT

private slots:
    void readsNominatimLayout_data();
    void readsNominatimLayout();
    // Qt Test calls this slot by its name before the first test, whatever its place in this list.
    void initTestCase();
    void buildsQueryForTheArea();
    void categoryWordsMatchAsMeant_data();
    void categoryWordsMatchAsMeant();
    void categoryPatternText_data();
    void categoryPatternText();
    void anyCategoryFindsItself();
    void categoryCannotChangeTheQuery_data();
    void categoryCannotChangeTheQuery();
    void readsRetryAfter_data();
    void readsRetryAfter();
    void readsOverpassLayout();
    void mapsTagsToColumns_data();
    void mapsTagsToColumns();
    void writesShortestCoordinates_data();
    void writesShortestCoordinates();
    void settingsTagAndDefaultRule();
    void tilesOfAnArea();
    void tilesAcrossTheAntimeridianAndThePoles_data();
    void tilesAcrossTheAntimeridianAndThePoles();
    void queryOfBoxesAcrossTheAntimeridian();
    void tellsCutRemarks_data();
    void tellsCutRemarks();
};

void tst_OsmAnswers::readsNominatimLayout_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("outcome");
    // lat, lon, south, north, west, east, country code
    QTest::addColumn<QStringList>("texts");

    // The published jsonv2 layout: numbers written as strings, the box as [S, N, W, E].
    QTest::newRow("found") << QByteArray(
        R"([{"place_id":8,"licence":"Data © OpenStreetMap)"
        R"( contributors","osm_type":"relation","osm_id":1,)"
        R"("lat":"-33.8698439","lon":"151.2082848",)"
        R"("category":"boundary","type":"administrative",)"
        R"("place_rank":16,"importance":0.8,)"
        R"("addresstype":"city","name":"Sydney",)"
        R"("display_name":"Sydney, NSW, Australia",)"
        R"("address":{"city":"Sydney","country":"Australia","country_code":"au"},)"
        R"("boundingbox":["-34.1732416","-33.3641481",)"
        R"("150.2665442","151.3430209"]},)"
        R"({"lat":"1","lon":"2","boundingbox":["0","1","2","3"]}])")
                           << int(NominatimOutcome::Found)
                           << QStringList { u"-33.8698439"_qs, u"151.2082848"_qs, u"-34.1732416"_qs,
                                  u"-33.3641481"_qs, u"150.2665442"_qs, u"151.3430209"_qs,
                                  u"au"_qs };
    // The address details are optional: without them the country code stays empty and the place
    // still counts as found.
    QTest::newRow("found, no address details")
        << QByteArray(R"([{"lat":"1","lon":"2","boundingbox":["0","1","2","3"]}])")
        << int(NominatimOutcome::Found)
        << QStringList { u"1"_qs, u"2"_qs, u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs, QString() };
    // An empty array is a proper answer that nothing matched, so it is kept apart from
    // `Unreadable`, which covers a body that cannot be used.
    QTest::newRow("empty array") << QByteArray("[]") << int(NominatimOutcome::NotFound)
                                 << QStringList();
    QTest::newRow("not json") << QByteArray("<html>busy</html>")
                              << int(NominatimOutcome::Unreadable) << QStringList();
    // Valid JSON is not enough: the top level must be an array.
    QTest::newRow("an object") << QByteArray(R"({"error":"x"})")
                               << int(NominatimOutcome::Unreadable) << QStringList();
    // The texts go into the query as written; one that is not a number must not.
    QTest::newRow("lat not a number")
        << QByteArray(R"([{"lat":"1);out;(","lon":"2","boundingbox":["0","1","2","3"]}])")
        << int(NominatimOutcome::Unreadable) << QStringList();
    // The box is required even beside a good centre, since a search without a radius is built from
    // it.
    QTest::newRow("no bounding box") << QByteArray(R"([{"lat":"1","lon":"2"}])")
                                     << int(NominatimOutcome::Unreadable) << QStringList();
}

void tst_OsmAnswers::readsNominatimLayout()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, outcome);
    QFETCH(QStringList, texts);
    NominatimPlace place;
    QCOMPARE(int(parseNominatimAnswer(answer, place)), outcome);
    // Rows without a place leave the list empty, and then the content of `place` is not compared.
    if (!texts.isEmpty()) {
        QCOMPARE((QStringList { place.lat, place.lon, place.south, place.north, place.west,
                     place.east, place.countryCode }),
            texts);
    }
}

void tst_OsmAnswers::buildsQueryForTheArea()
{
    // The order here is lat, lon, south, north, west, east. `OsmTile` below is filled as south,
    // west, north, east, so the two lists of numbers cannot be swapped.
    NominatimPlace area { u"-33.8698439"_qs, u"151.2082848"_qs, u"-34.17"_qs, u"-33.36"_qs,
        u"150.26"_qs, u"151.34"_qs };
    // The part that does not depend on the area: ten filters in a union, so an element is found
    // when its name or one of nine tags matches. Each filter reads the set `.named`, and `i` makes
    // it ignore case.
    const QString body = u"(\n"
                         "  nwr.named[\"name\"~\"Pizza\",i];\n"
                         "  nwr.named[\"amenity\"~\"Pizza\",i];\n"
                         "  nwr.named[\"shop\"~\"Pizza\",i];\n"
                         "  nwr.named[\"cuisine\"~\"Pizza\",i];\n"
                         "  nwr.named[\"craft\"~\"Pizza\",i];\n"
                         "  nwr.named[\"office\"~\"Pizza\",i];\n"
                         "  nwr.named[\"healthcare\"~\"Pizza\",i];\n"
                         "  nwr.named[\"tourism\"~\"Pizza\",i];\n"
                         "  nwr.named[\"leisure\"~\"Pizza\",i];\n"
                         "  nwr.named[\"sport\"~\"Pizza\",i];\n"
                         ");\n"
                         "out center tags;\n"_qs;
    // The named elements of the area once, then the filters over that set.
    QCOMPARE(overpassQuery(u"Pizza"_qs, area, 1500),
        u"[out:json][timeout:60];\n"
        "nwr[\"name\"](around:1500,-33.8698439,151.2082848)->.named;\n"_qs
            + body);
    // A radius of zero or less selects the bounding box. Its texts appear exactly as Nominatim
    // wrote them, reordered to south, west, north, east as the query language wants them.
    for (const int radius : { 0, -5 }) {
        QCOMPARE(overpassQuery(u"Pizza"_qs, area, radius),
            u"[out:json][timeout:60];\n"
            "nwr[\"name\"](-34.17,150.26,-33.36,151.34)->.named;\n"_qs
                + body);
    }
    // A tile narrows the area; the area itself, box or circle, stays in the query.
    const OsmTile tile { -33.765, 150.26, -33.36, 150.8 };
    // This tile is the north-west quarter of the area. Two filters in a row must both hold, so an
    // element has to lie in the area and in the tile. The tile's numbers are printed with seven
    // decimals, while the area's texts stay as written.
    QCOMPARE(overpassQuery(u"Pizza"_qs, area, 0, &tile),
        u"[out:json][timeout:60];\n"
        "nwr[\"name\"](-34.17,150.26,-33.36,151.34)(-33.7650000,150.2600000,-33.3600000,"
        "150.8000000)->.named;\n"_qs
            + body);
    QCOMPARE(overpassQuery(u"Pizza"_qs, area, 1500, &tile),
        u"[out:json][timeout:60];\n"
        "nwr[\"name\"](around:1500,-33.8698439,151.2082848)(-33.7650000,150.2600000,-33.3600000,"
        "150.8000000)->.named;\n"_qs
            + body);
}

void tst_OsmAnswers::tilesOfAnArea()
{
    NominatimPlace area { u"-33.8698439"_qs, u"151.2082848"_qs, u"-34.17"_qs, u"-33.36"_qs,
        u"150.26"_qs, u"151.34"_qs };
    // With radius 0 the tile is the bounding box itself, its texts turned into numbers.
    const OsmTile box = osmSearchTile(area, 0);
    QCOMPARE(box, (OsmTile { -34.17, 150.26, -33.36, 151.34 }));
    // The box around a circle of 5 km: 5 km to each side of the centre, whatever radius of the
    // Earth a server measures with (the equator's is 0.34% longer than the poles').
    const OsmTile circle = osmSearchTile(area, 5000);
    // Half the height in degrees, times 111320 metres per degree. The lower bound makes sure that
    // the circle is not clipped, and the upper one, 5017 m, that the box is no larger than the
    // difference between the radii explains.
    const double halfHeight = (circle.north - circle.south) * 111320 / 2;
    QVERIFY2(
        halfHeight >= 5000 && halfHeight < 5000 * 1.0034, qPrintable(QString::number(halfHeight)));
    // The span is the full side, twice the radius: at least 10000 m and under 10034 m.
    QVERIFY(osmTileSpanMetres(circle) >= 10000 && osmTileSpanMetres(circle) < 10000 * 1.0034);
    // The box must stay centred on the place; 1e-9 of a degree is about a tenth of a millimetre on
    // the ground.
    QVERIFY(qAbs((circle.north + circle.south) / 2 - -33.8698439) < 1e-9);
    QVERIFY(qAbs((circle.east + circle.west) / 2 - 151.2082848) < 1e-9);

    // North-west, north-east, south-west, south-east; together exactly the tile.
    const std::array<OsmTile, 4> quarters = osmQuadrants(box);
    // Works out to -33.765 and 150.8. Neighbouring quarters share these edges exactly, so no gap
    // opens between them.
    const double midLat = (-34.17 + -33.36) / 2, midLon = (150.26 + 151.34) / 2;
    QCOMPARE(quarters[0], (OsmTile { midLat, 150.26, -33.36, midLon }));
    QCOMPARE(quarters[1], (OsmTile { midLat, midLon, -33.36, 151.34 }));
    QCOMPARE(quarters[2], (OsmTile { -34.17, 150.26, midLat, midLon }));
    QCOMPARE(quarters[3], (OsmTile { -34.17, midLon, midLat, 151.34 }));
    // The longer side: about 100 km across at Sydney's latitude, 90 km from south to north.
    QVERIFY(qAbs(osmTileSpanMetres(box) - 100000) < 1000);
    // A quarter has half the side, about 50 km. The slack is there because a degree of longitude
    // has a different length at another latitude.
    QVERIFY(qAbs(osmTileSpanMetres(quarters[0]) - osmTileSpanMetres(box) / 2) < 500);
}

namespace {

// The great-circle distance on the smallest sphere the box allows for.
double metresBetween(double lat1, double lon1, double lat2, double lon2)
{
    // Degrees to radians. The next value is the haversine of the angle between the points, which
    // stays accurate for short distances.
    const double r = std::numbers::pi / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2)
        + std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    // Rounding can lift the root just above 1, where `asin` would give NaN; `min` prevents that.
    return 2 * 6356752.3 * std::asin(std::min(1.0, std::sqrt(a)));
}

// Edges count as inside, so a point on the line between two boxes is found. Longitudes are
// compared as plain numbers with no wrapping, so the caller must bring them into ±180 first.
bool inBoxes(const QList<OsmTile> &boxes, double lat, double lon)
{
    return std::any_of(boxes.begin(), boxes.end(), [&](const OsmTile &b) {
        return lat >= b.south && lat <= b.north && lon >= b.west && lon <= b.east;
    });
}

} // namespace

// Every point of the circle lies in the boxes a server is asked for, which stay within ±180 and
// ±90: across the antimeridian (Suva's circle reaches the Lau islands, east of 180) and around a
// pole (the circle holds every longitude there).
void tst_OsmAnswers::tilesAcrossTheAntimeridianAndThePoles_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("boxes");
    // At this latitude 300 km is about 2.8 degrees of longitude, so the circle reaches about 181.3
    // east. That gives one box up to 180 and a second from -180 to about -178.7.
    QTest::newRow("Suva, 300 km") << -18.14 << 178.44 << 300000 << 2;
    // The same crossing from the other side: 100 km at 65 north is about 2.1 degrees, which leads
    // west past -180.
    QTest::newRow("west of the antimeridian") << 65.0 << -179.2 << 100000 << 2;
    // The pole is 0.2 degrees away, about 22 km, so a circle of 30 km contains it. A single box
    // over all longitudes is then enough.
    QTest::newRow("89.8 N, 30 km: the pole inside") << 89.8 << 0.0 << 30000 << 1;
    // With 20 km the pole stays outside, but the circle still spreads about 64 degrees to each
    // side of 170 east. It passes 180, hence two boxes.
    QTest::newRow("89.8 N, 20 km: the pole outside") << 89.8 << 170.0 << 20000 << 2;
    QTest::newRow("89.9 S, 50 km") << -89.9 << 45.0 << 50000 << 1;
    QTest::newRow("Sydney, 5 km") << -33.87 << 151.21 << 5000 << 1;
}

void tst_OsmAnswers::tilesAcrossTheAntimeridianAndThePoles()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, radius);
    QFETCH(int, boxes);
    NominatimPlace centre;
    // The place keeps its coordinates as text, so the numbers go through `coordinateText`. The
    // bounding box can stay empty because a positive radius needs just the centre.
    centre.lat = coordinateText(lat);
    centre.lon = coordinateText(lon);
    // The tile may run past 180 degrees, as one piece; `osmQueryBoxes` then cuts it into boxes a
    // server accepts.
    const OsmTile tile = osmSearchTile(centre, radius);
    const QList<OsmTile> asked = osmQueryBoxes(tile);
    QCOMPARE(asked.size(), boxes);
    for (const OsmTile &box : asked) {
        // The strict comparisons also rule out a box without height, and the next line one without
        // width.
        QVERIFY(box.south >= -90 && box.north <= 90 && box.south < box.north);
        QVERIFY(box.west >= -180 && box.east <= 180 && box.west < box.east);
    }
    // The quadrants of the tile, as a cut answer splits it, hold the same points between them.
    QList<OsmTile> quartered;
    for (const OsmTile &quarter : osmQuadrants(tile))
        quartered += osmQueryBoxes(quarter);
    // Points on and just inside the circle, all round it, and its centre.
    int checked = 0;
    // 1/64 is exact in binary, so the sum meets 1 without rounding and the loop makes 64 turns,
    // one for each bearing.
    for (double along = 0; along < 1; along += 1.0 / 64) {
        // The outer points stop at 0.999 of the radius, so that rounding cannot put one outside
        // the circle. Part 0 is the centre, whatever the bearing.
        for (const double part : { 0.0, 0.5, 0.999 }) {
            // The distance as an angle at the Earth's centre, in radians: 299700 m gives about
            // 0.0471. It uses the same sphere as `metresBetween`, which must agree with it below.
            const double d = radius * part / 6356752.3;
            const double bearing = 2 * std::numbers::pi * along;
            const double r = std::numbers::pi / 180;
            // The point reached from the centre by going the angle `d` along the bearing, where 0
            // is north. The longitude uses `atan2`, so it comes out right when the path leads over
            // a pole.
            const double lat2 = std::asin(std::sin(lat * r) * std::cos(d)
                + std::cos(lat * r) * std::sin(d) * std::cos(bearing));
            double lon2 = lon * r
                + std::atan2(std::sin(bearing) * std::sin(d) * std::cos(lat * r),
                    std::cos(d) - std::sin(lat * r) * std::sin(lat2));
            // Brings the longitude back into ±180, for example 181.2 to -178.8, because `inBoxes`
            // does not wrap.
            lon2 = std::remainder(lon2 / r, 360.0);
            // Checks the test's own point with a second formula before it is used to judge the
            // boxes.
            QVERIFY(metresBetween(lat, lon, lat2 / r, lon2) <= radius);
            QVERIFY2(inBoxes(asked, lat2 / r, lon2),
                qPrintable(u"%1,%2"_qs.arg(lat2 / r, 0, 'f', 5).arg(lon2, 0, 'f', 5)));
            // The quarters must cover the point as well, otherwise splitting a tile would lose
            // places near its edges.
            QVERIFY(inBoxes(quartered, lat2 / r, lon2));
            ++checked;
        }
    }
    // Shows that the loops really ran over all 192 points.
    QCOMPARE(checked, 64 * 3);
}

// A tile across the antimeridian is the union of its two boxes, each with the area's own filter;
// so is a bounding box that Nominatim writes across it (west > east).
void tst_OsmAnswers::queryOfBoxesAcrossTheAntimeridian()
{
    // One line of the filters is enough here, to show that they still follow once the set is built
    // from two boxes.
    const QString body = u"  nwr.named[\"name\"~\"x\",i];\n"_qs;
    // The box of this place does not show up in the query below, because the radius takes
    // precedence over it.
    NominatimPlace suva { u"-18.14"_qs, u"178.44"_qs, u"-18.2"_qs, u"-18.1"_qs, u"178.4"_qs,
        u"178.5"_qs };
    // East is 181.25, past the antimeridian. The second box therefore runs from -180 to 181.25 -
    // 360 = -178.75.
    const OsmTile tile { -18.5, 179.5, -18.0, 181.25 };
    const QString tiled = overpassQuery(u"x"_qs, suva, 300000, &tile);
    QVERIFY2(
        tiled.startsWith(u"[out:json][timeout:60];\n(\n"
                         "  nwr[\"name\"](around:300000,-18.14,178.44)(-18.5000000,179.5000000,"
                         "-18.0000000,180.0000000);\n"
                         "  nwr[\"name\"](around:300000,-18.14,178.44)(-18.5000000,-180.0000000,"
                         "-18.0000000,-178.7500000);\n"
                         ")->.named;\n(\n"_qs),
        qPrintable(tiled));
    QVERIFY(tiled.contains(body));

    NominatimPlace fiji { u"-17.7"_qs, u"178.0"_qs, u"-21.0"_qs, u"-12.4"_qs, u"177.0"_qs,
        u"-178.2"_qs };
    // West is greater than east in the answer, so 360 is added to the east edge: -178.2 becomes
    // 181.8. Inside the code a tile thus keeps west below east.
    QCOMPARE(osmSearchTile(fiji, 0), (OsmTile { -21.0, 177.0, -12.4, 181.8 }));
    const QString whole = overpassQuery(u"x"_qs, fiji, 0);
    // A box that has to be split is printed from numbers with seven decimals, unlike an unsplit
    // one, which keeps the texts of the answer.
    QVERIFY2(
        whole.startsWith(u"[out:json][timeout:60];\n(\n"
                         "  nwr[\"name\"](-21.0000000,177.0000000,-12.4000000,180.0000000);\n"
                         "  nwr[\"name\"](-21.0000000,-180.0000000,-12.4000000,-178.2000000);\n"
                         ")->.named;\n"_qs),
        qPrintable(whole));
    // A tile in the western part meets only that part of the area.
    const OsmTile west { -21.0, 177.0, -12.4, 179.0 };
    // The tile ends at 179, so the part of the area from -180 to -178.2 cannot meet it and is
    // dropped. One statement is left, and no union is written.
    QVERIFY2(overpassQuery(u"x"_qs, fiji, 0, &west)
                 .startsWith(u"[out:json][timeout:60];\n"
                             "nwr[\"name\"](-21.0000000,177.0000000,-12.4000000,180.0000000)"
                             "(-21.0000000,177.0000000,-12.4000000,179.0000000)->.named;\n"_qs),
        qPrintable(overpassQuery(u"x"_qs, fiji, 0, &west)));
}

void tst_OsmAnswers::tellsCutRemarks_data()
{
    // A cut remark means that the server stopped before it was done, so the elements in the answer
    // may not be all there are.
    QTest::addColumn<QString>("remark");
    QTest::addColumn<bool>("cut");
    QTest::newRow("timed out")
        << u"runtime error: Query timed out in \"query\" at line 3 after 60 seconds."_qs << true;
    QTest::newRow("ran out of memory") << u"runtime error: Query ran out of memory in \"recurse\" "
                                          "at line 5. It would need at least 0 MB of RAM."_qs
                                       << true;
    // The message about memory comes in two wordings, "ran out" and "run out", and both must be
    // recognised.
    QTest::newRow("run out of memory")
        << u"runtime error: Query run out of memory using about 2048 MB of RAM."_qs << true;
    // This one mentions a timeout but only reports the limits, so the word alone must not decide.
    QTest::newRow("another remark")
        << u"runtime remark: Timeout is 60 and maxsize is 536870912."_qs << false;
    QTest::newRow("none") << QString() << false;
}

void tst_OsmAnswers::tellsCutRemarks()
{
    QFETCH(QString, remark);
    QFETCH(bool, cut);
    QCOMPARE(isCutOverpassRemark(remark), cut);
}

namespace {

// The server's matching: a POSIX extended expression, case folded, over the UTF-8 bytes.
bool posixMatches(const QString &pattern, const QString &text, QString *error = nullptr)
{
    regex_t compiled;
    // `REG_NOSUB` asks for a plain yes or no, with no positions of the match. The UTF-8 copies
    // live until the call returns, which is long enough because the compiled form does not refer
    // to them.
    const int failure
        = regcomp(&compiled, pattern.toUtf8().constData(), REG_EXTENDED | REG_ICASE | REG_NOSUB);
    // A pattern that does not compile also returns false. A caller that must tell this from a
    // plain mismatch passes `error` and looks at it first.
    if (failure != 0) {
        if (error) {
            char message[200];
            regerror(failure, &compiled, message, sizeof message);
            *error = QString::fromUtf8(message);
        }
        return false;
    }
    // Zero means a match. The search is not anchored, so the pattern may be found anywhere in the
    // text.
    const bool matched = regexec(&compiled, text.toUtf8().constData(), 0, nullptr, 0) == 0;
    // A compiled expression owns memory and must be released on every path after a successful
    // `regcomp`.
    regfree(&compiled);
    return matched;
}

// The value of a quoted QL string read as the query language reads it; empty with ok false
// when the string does not end where the text ends.
QString qlStringValue(const QString &quoted, bool &ok)
{
    // The walk starts behind the opening quote and stops at the first quote that has no backslash
    // before it.
    QString value;
    qsizetype i = 1;
    for (; i < quoted.size() && quoted[i] != u'"'; ++i) {
        // The backslash is dropped and the character behind it is taken as it is, so two
        // backslashes in the string leave one for the expression.
        if (quoted[i] == u'\\')
            ++i;
        value += quoted[i];
    }
    // The closing quote must be the very last character; an earlier one would mean that the rest
    // of the text is read as query code.
    ok = quoted.startsWith(u'"') && i == quoted.size() - 1;
    return value;
}

} // namespace

// By now the application object exists, which on Unix takes the locale from the environment.
// Setting it here therefore overrides that, and the results do not depend on the machine.
void tst_OsmAnswers::initTestCase()
{
    // The server's case-insensitive flag folds ASCII letters only; so does the C locale here.
    setlocale(LC_ALL, "C");
}

void tst_OsmAnswers::categoryWordsMatchAsMeant_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("text"); // a tag value or a name
    QTest::addColumn<bool>("matched");

    // The row's name is built from both texts, so a failure shows at once which pair went wrong.
    const auto row = [](const char *category, const char *text, bool matched) {
        QTest::addRow("%s ~ %s", category, text)
            << QString::fromUtf8(category) << QString::fromUtf8(text) << matched;
    };
    // Blanks as the tags write them, or as a name does.
    row("car repair", "car_repair", true);
    row("car repair", "Car Repair Centre", true);
    row("Car   Repair", "car_repair", true);
    row(" car repair ", "car_repair", true);
    // A typed blank stands for one blank or underscore. It cannot be left out, and a hyphen does
    // not take its place.
    row("car repair", "carrepair", false);
    row("car repair", "car-repair", false);
    // The last word's plural also finds its singular; other words are kept as typed.
    row("dentists", "dentist", true);
    row("dentists", "Dentists on Main", true);
    row("DENTISTS", "dentist", true);
    row("bakeries", "bakery", true);
    row("Bakeries", "BAKERIES", true);
    // Only "ies" as a whole is exchanged for "y"; the stem "baker" is not enough.
    row("bakeries", "baker", false);
    // After ch, sh, ss, x and zz the whole "es" may be missing, not just the "s".
    row("churches", "church", true);
    row("dishes", "dish", true);
    row("glasses", "glass", true);
    row("boxes", "box", true);
    // The doubled z is not undone: the stem is "quizz", not "quiz".
    row("quizzes", "quizz", true);
    row("ice creams", "ice_cream", true);
    // The plural is in the first word here, so it is kept and "car" does not match it.
    row("cars repair", "car_repair", false);
    // A word in "ss" is not taken for a plural. The rule goes by spelling alone, though, so "bus"
    // in the next row does find "bu".
    row("glass", "glas", false);
    row("bus", "bu", true);
    row("as", "as", true); // a stem under two letters keeps its "s"
    row("as", "a", false);
    // Letters beyond ASCII in either case.
    row("café", "CAFÉ", true);
    row("Café", "café", true);
    row("BÄCKEREI", "Bäckerei", true);
    // Both cases of an accented letter match, but the accent itself counts: "A" is not "Ä".
    row("BÄCKEREI", "backerei", false);
    row("café", "cafe", false);
    row("żabka", "Żabka Express", true);
    // Everything else means itself.
    row("a.b", "axb", false);
    row("a.b", "A.B", true);
    row(".*", "anything", false);
    row("(x|y)", "y", false);
    row("(x|y)", "(X|Y)", true);
    row("50% [off]", "50% [OFF]", true);
    row("pizza", "Pizza Hut", true);
    // The match goes one way: the category must be found in the text, not the text in the
    // category.
    row("pizza", "pizz", false);
}

// The built pattern is run through a POSIX engine, as the server does, not through the code that
// built it.
void tst_OsmAnswers::categoryWordsMatchAsMeant()
{
    QFETCH(QString, category);
    QFETCH(QString, text);
    QFETCH(bool, matched);
    const QString pattern = overpassCategoryPattern(category);
    QString error;
    const bool result = posixMatches(pattern, text, &error);
    // Checked before the result, because a pattern that failed to compile would otherwise pass in
    // the rows that expect no match.
    QVERIFY2(error.isEmpty(), qPrintable(pattern + u": "_qs + error));
    QVERIFY2(result == matched, qPrintable(pattern));
}

void tst_OsmAnswers::categoryPatternText_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("blanks") << u"car  repair"_qs << u"car[ _]repair"_qs;
    QTest::newRow("s") << u"car repairs"_qs << u"car[ _]repairs?"_qs;
    // The added "Y" follows the case of the typed ending.
    QTest::newRow("ies") << u"BAKERIES"_qs << u"BAKER(IES|Y)"_qs;
    QTest::newRow("ches") << u"churches"_qs << u"church(es)?"_qs;
    QTest::newRow("ss") << u"glass"_qs << u"glass"_qs;
    // The engine folds ASCII letters only, so both cases are spelled out. It compares bytes, so a
    // bracket holding é and É would match single bytes of them; the group keeps each letter whole.
    QTest::newRow("accents") << u"Café"_qs << u"Caf(é|É)"_qs;
    QTest::newRow("no case") << u"ß 日本"_qs << u"ß[ _]日本"_qs;
    // This letter takes two code units. Both halves have to be turned into the other case
    // together.
    QTest::newRow("beyond 16 bits") << u"𐐀"_qs << u"(𐐀|𐐨)"_qs;
    // Blanks alone become one blank, not an empty pattern, which would match every text.
    QTest::newRow("blanks only") << u"   "_qs << u"[ _]"_qs;
}

void tst_OsmAnswers::categoryPatternText()
{
    QFETCH(QString, category);
    QFETCH(QString, pattern);
    QCOMPARE(overpassCategoryPattern(category), pattern);
}

// Whatever is typed, the pattern compiles and finds the typed text itself, its blanks as one.
void tst_OsmAnswers::anyCategoryFindsItself()
{
    // Mixes plural endings, control characters, quotes, the special characters of expressions and
    // letters beyond ASCII, so that the random texts often bring several of the rules together.
    const QString alphabet = u"aZs sies ches xes\t\n\\\"'^$.|?*+()[]{}-_/,;:~#é日ÄßΣ"_qs
        + QString::fromUcs4(U"\U00010400", 1);
    // The fixed seed gives the same 2000 texts in each run, so a failure can be repeated.
    QRandomGenerator random(19);
    for (int round = 0; round < 2000; ++round) {
        QString category;
        const int length = 1 + int(random.bounded(12));
        for (int i = 0; i < length; ++i) {
            // The index counts code units, so it can land on either half of the last letter.
            const int at = int(random.bounded(int(alphabet.size())));
            // The letter beyond 16 bits is two code units, taken together.
            if (alphabet.at(at).isLowSurrogate())
                category += alphabet.mid(at - 1, 2);
            else if (alphabet.at(at).isHighSurrogate())
                category += alphabet.mid(at, 2);
            else
                category += alphabet.at(at);
        }
        QString typed = category;
        for (QChar &c : typed) {
            if (c.unicode() < 0x20)
                c = u' ';
        }
        // Trims the ends and makes each run of blanks one, as the pattern does: a tab, two blanks
        // and "a" become "a".
        typed = typed.simplified();
        // For blanks alone the pattern still wants one blank, so an empty text would not be found.
        if (typed.isEmpty())
            typed = u" "_qs;
        // Upper case as well, where the case is one letter: beyond ASCII, "ß" would be "SS".
        QString upper = typed;
        for (QChar &c : upper) {
            // The way back through `toLower` admits a letter only when its upper case leads to it
            // again.
            if (c.toUpper() != c && c.toUpper().toLower() == c)
                c = c.toUpper();
        }
        const QString pattern = overpassCategoryPattern(category);
        QString error;
        QVERIFY2(posixMatches(pattern, typed, &error) && posixMatches(pattern, upper),
            qPrintable(category + u" -> "_qs + pattern + u" "_qs + error));
    }
}

void tst_OsmAnswers::categoryCannotChangeTheQuery_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("literal"); // the QL string the category becomes

    // A quote means nothing to the expression, so it is escaped once, for the string.
    QTest::newRow("quote") << u"Joe's \"Diner\""_qs << u"\"Joe's[ _]\\\"Diner\\\"\""_qs;
    // Escaping happens twice, first for the expression and then for the string: one typed
    // backslash becomes two, then four. In this source each of those is doubled again, which makes
    // eight.
    QTest::newRow("backslash") << u"a\\b"_qs << u"\"a\\\\\\\\b\""_qs;
    QTest::newRow("bracket") << u"]"_qs << u"\"\\\\]\""_qs;
    QTest::newRow("semicolon") << u";"_qs << u"\";\""_qs;
    QTest::newRow("dot star") << u".*"_qs << u"\"\\\\.\\\\*\""_qs;
    // The typed quote gets its backslash, so the string does not end there, and the brackets lose
    // their meaning in the expression. The semicolons can stay bare inside the string.
    QTest::newRow("breakout") << u"pizza\"];node(1);out;("_qs
                              << u"\"pizza\\\"\\\\];node\\\\(1\\\\);out;\\\\(\""_qs;
    // The line break counts as a blank, so the string stays on one line.
    QTest::newRow("line break") << u"a\nb"_qs << u"\"a[ _]b\""_qs;
    QTest::newRow("accents") << u"Café"_qs << u"\"Caf(é|É)\""_qs;
    QTest::newRow("plural after a quote") << u"\"x\" cakes"_qs << u"\"\\\"x\\\"[ _]cakes?\""_qs;
}

// Reads the QL string the way the query language does: it must end where the builder ended it,
// and its expression must match the typed text, whatever the text holds, and nothing that only
// an expression the user did not mean would match.
void tst_OsmAnswers::categoryCannotChangeTheQuery()
{
    QFETCH(QString, category);
    QFETCH(QString, literal);
    QCOMPARE(overpassQuotedString(overpassCategoryPattern(category)), literal);

    bool ok = false;
    // The expected literal is read here instead of calling the builder again; the comparison above
    // has shown that both are the same.
    const QString regex = qlStringValue(literal, ok);
    QVERIFY(ok); // the first unescaped quote is the last character
    QString typed = category;
    // The pattern has a blank in place of the line break, so the text to be found needs one too.
    typed.replace(u'\n', u' ');
    QString error;
    // The letters around the text show that it is found in the middle of a name, and the upper
    // case that letters beyond ASCII are covered.
    QVERIFY2(posixMatches(regex, u"x"_qs + typed.toUpper() + u"y"_qs, &error),
        qPrintable(regex + u" "_qs + error));
    if (category == u".*"_qs)
        QVERIFY(!posixMatches(regex, u"anything"_qs));

    NominatimPlace area { u"1"_qs, u"2"_qs, u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs };
    const QString query = overpassQuery(category, area, 100);
    // One copy in each of the ten filters, all of them unchanged.
    QCOMPARE(query.count(literal), 10);
    // The query still ends in its own last statement, so the category has added nothing behind it.
    QVERIFY(query.trimmed().endsWith(u"out center tags;"_qs));
}

void tst_OsmAnswers::readsRetryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("seconds");
    // -1 stands for no usable value, so the caller can tell it from a real wait, which is at least
    // one second.
    QTest::newRow("absent") << QByteArray() << qint64(-1);
    QTest::newRow("seconds") << QByteArray("120") << qint64(120);
    QTest::newRow("zero waits a second") << QByteArray("0") << qint64(1);
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    // Longer waits are cut to 86400 seconds.
    QTest::newRow("a day at most") << QByteArray("999999") << qint64(24 * 3600);
    // Counted from the fixed time of the test, 19:58:30, to 20:00:00, which is 90 seconds.
    QTest::newRow("IMF-fixdate") << QByteArray("Sun, 14 Dec 2026 20:00:00 GMT") << qint64(90);
    // A moment that has passed, or is just now, gives the shortest wait of one second, not zero or
    // a negative number.
    QTest::newRow("date past") << QByteArray("Sun, 14 Dec 2026 19:00:00 GMT") << qint64(1);
    QTest::newRow("date now") << QByteArray("Sun, 14 Dec 2026 19:58:30 GMT") << qint64(1);
    // From 19:58:30 to midnight is 4 hours, 1 minute and 30 seconds, or 14490 seconds.
    QTest::newRow("next day") << QByteArray("Mon, 15 Dec 2026 00:00:00 GMT")
                              << qint64(4 * 3600 + 90);
    // A day that does not exist makes the value unusable; it is not moved on to the next month.
    QTest::newRow("no such day") << QByteArray("Sun, 31 Nov 2026 20:00:00 GMT") << qint64(-1);
    QTest::newRow("words") << QByteArray("soon") << qint64(-1);
}

void tst_OsmAnswers::readsRetryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, seconds);
    // The current time is passed in, so the result does not depend on the clock.
    const QDateTime now(QDate(2026, 12, 14), QTime(19, 58, 30), Qt::UTC);
    QCOMPARE(retryAfterSeconds(value, now), seconds);
}

void tst_OsmAnswers::readsOverpassLayout()
{
    // A node has its position directly, while a way or relation has it under `center`, which the
    // query asks for with `out center`. The last node has whole numbers and no name.
    const QByteArray answer = R"({
  "version": 0.6,
  "generator": "Overpass API 0.7.62",
  "osm3s": {"timestamp_osm_base": "2024-05-01T10:00:00Z",
            "copyright": "The data included in this document is from www.openstreetmap.org."},
  "elements": [
    {"type": "node", "id": 1001, "lat": -33.8700000, "lon": 151.0000000,
     "tags": {"amenity": "restaurant", "name": "Luigi's"}},
    {"type": "way", "id": 2002, "center": {"lat": 48.1, "lon": 11.5},
     "nodes": [1, 2, 3], "tags": {"shop": "bakery", "name": "Brot"}},
    {"type": "relation", "id": 3003, "center": {"lat": 1.25, "lon": -2.5},
     "members": [], "tags": {"name": "Mall"}},
    {"type": "node", "id": 4004, "lat": 1, "lon": 2, "tags": {"amenity": "bench"}}
  ],
  "remark": "runtime error: Query timed out in \"query\" at line 3 after 60 seconds."
})";
    OverpassAnswer result;
    QVERIFY(parseOverpassAnswer(answer, result));
    // The remark is handed on and does not make parsing fail, so the elements that did arrive can
    // still be used.
    QCOMPARE(result.remark,
        u"runtime error: Query timed out in \"query\" at line 3 after 60 seconds."_qs);
    // The parser keeps the nameless bench; dropping it is left to `osmRow` below.
    QCOMPARE(result.elements.size(), 4);
    QCOMPARE(result.elements[0].type, u"node"_qs);
    QCOMPARE(result.elements[0].id, 1001);
    QCOMPARE(coordinateText(result.elements[0].lat), u"-33.87"_qs);
    QCOMPARE(coordinateText(result.elements[0].lon), u"151"_qs);
    QCOMPARE(result.elements[1].type, u"way"_qs);
    QCOMPARE(coordinateText(result.elements[1].lat), u"48.1"_qs);
    QCOMPARE(coordinateText(result.elements[2].lon), u"-2.5"_qs);

    // Rows in the answer's order; nameless elements are skipped.
    QStringList ids;
    // The id joins type and number, since OpenStreetMap counts nodes, ways and relations
    // separately and the same number can occur in each.
    for (const OsmElement &e : result.elements) {
        LeadRow row;
        if (osmRow(u"food"_qs, u"Sydney"_qs, e, row))
            ids.append(row[PlaceIdValue]);
    }
    QCOMPARE(ids, (QStringList { u"node/1001"_qs, u"way/2002"_qs, u"relation/3003"_qs }));

    // An XML body is refused, not read as an answer without elements.
    OverpassAnswer bad;
    QVERIFY(!parseOverpassAnswer("<?xml version=\"1.0\"?><osm/>", bad));
}

void tst_OsmAnswers::mapsTagsToColumns_data()
{
    QTest::addColumn<QByteArray>("tags");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");

    const QByteArray full
        = R"({"name":"N","addr:housenumber":"12","addr:street":"Main St",)"
          R"("addr:city":"Springfield","addr:state":"IL","addr:postcode":"62701",)"
          R"("addr:country":"US","phone":"+1 555","email":"a@b.example",)"
          R"("website":"https://n.example"})";
    QTest::newRow("name") << full << int(ColBusinessName) << u"N"_qs;
    // This directory has no source for reviews or checkins, so both columns stay empty even for a
    // full set of tags.
    QTest::newRow("reviews empty") << full << int(ColReviews) << QString();
    QTest::newRow("checkins empty") << full << int(ColCheckins) << QString();
    QTest::newRow("address") << full << int(ColAddress) << u"12 Main St"_qs;
    QTest::newRow("city") << full << int(ColCity) << u"Springfield"_qs;
    QTest::newRow("state") << full << int(ColState) << u"IL"_qs;
    QTest::newRow("zip") << full << int(ColZipCode) << u"62701"_qs;
    QTest::newRow("country") << full << int(ColCountry) << u"US"_qs;
    // The parts are joined by commas, except that state and postcode share one part with a blank
    // between them.
    QTest::newRow("full address") << full << int(ColFullAddress)
                                  << u"12 Main St, Springfield, IL 62701, US"_qs;
    QTest::newRow("phone") << full << int(ColPhone) << u"+1 555"_qs;
    QTest::newRow("email") << full << int(ColEmail) << u"a@b.example"_qs;
    QTest::newRow("website") << full << int(ColWebsite) << u"https://n.example"_qs;

    QTest::newRow("street without number") << QByteArray(R"({"name":"N","addr:street":"Main St"})")
                                           << int(ColAddress) << u"Main St"_qs;
    // `addr:place` is used where there is no street. A house number with neither, as in the next
    // row, gives no address at all.
    QTest::newRow("place without street")
        << QByteArray(R"({"name":"N","addr:housenumber":"3","addr:place":"Hamlet"})")
        << int(ColAddress) << u"3 Hamlet"_qs;
    QTest::newRow("number alone") << QByteArray(R"({"name":"N","addr:housenumber":"3"})")
                                  << int(ColAddress) << QString();
    QTest::newRow("province") << QByteArray(R"({"name":"N","addr:province":"ON"})") << int(ColState)
                              << u"ON"_qs;
    QTest::newRow("state before province")
        << QByteArray(R"({"name":"N","addr:state":"S","addr:province":"P"})") << int(ColState)
        << u"S"_qs;
    // A complete address is taken as it stands, and the city is not added to it.
    QTest::newRow("addr:full wins") << QByteArray(R"({"name":"N","addr:full":"Somewhere 1",)"
                                                  R"("addr:city":"C"})")
                                    << int(ColFullAddress) << u"Somewhere 1"_qs;
    QTest::newRow("zip without state")
        << QByteArray(R"({"name":"N","addr:city":"C","addr:postcode":"1000"})")
        << int(ColFullAddress) << u"C, 1000"_qs;
    QTest::newRow("no address") << QByteArray(R"({"name":"N"})") << int(ColFullAddress)
                                << QString();
    QTest::newRow("contact:phone")
        << QByteArray(R"({"name":"N","contact:phone":"2"})") << int(ColPhone) << u"2"_qs;
    // The plain tag wins when both are present.
    QTest::newRow("phone before contact:phone")
        << QByteArray(R"({"name":"N","phone":"1","contact:phone":"2"})") << int(ColPhone)
        << u"1"_qs;
    QTest::newRow("contact:email") << QByteArray(R"({"name":"N","contact:email":"c@d.example"})")
                                   << int(ColEmail) << u"c@d.example"_qs;
    // For the website, `url` comes last and is used when the other tag is missing.
    QTest::newRow("contact:website")
        << QByteArray(R"({"name":"N","contact:website":"w","url":"u"})") << int(ColWebsite)
        << u"w"_qs;
    QTest::newRow("url") << QByteArray(R"({"name":"N","url":"u"})") << int(ColWebsite) << u"u"_qs;
    // The text is not trimmed: the blank at its start must survive.
    QTest::newRow("opening hours as written")
        << QByteArray(
               R"({"name":"N","opening_hours":" Mo-Fr 09:00-18:00; Sa 10:00-14:00; PH off"})")
        << int(ColOpeningHours) << u" Mo-Fr 09:00-18:00; Sa 10:00-14:00; PH off"_qs;
    QTest::newRow("no opening hours") << full << int(ColOpeningHours) << QString();
    // Category and location come from the search that the test passes to `osmRow`, not from the
    // tags.
    QTest::newRow("category") << full << int(ColCategory) << u"Food"_qs;
    QTest::newRow("location") << full << int(ColLocation) << u"Springfield, IL"_qs;
    QTest::newRow("latitude") << full << int(ColLatitude) << u"-33.87"_qs;
    QTest::newRow("longitude") << full << int(ColLongitude) << u"151"_qs;
    QTest::newRow("map link")
        << full << int(ColMapLink)
        << u"https://www.openstreetmap.org/?mlat=-33.87&mlon=151#map=19/-33.87/151"_qs;
    QTest::newRow("details link") << full << int(ColDetailsLink)
                                  << u"https://www.openstreetmap.org/way/77"_qs;
    QTest::newRow("place id") << full << int(PlaceIdValue) << u"way/77"_qs;

    // Each network into its own column, as written or from a bare handle.
    const QByteArray social
        = R"({"name":"N","contact:facebook":"https://www.Facebook.com/CafeRoma/",)"
          R"("facebook":"ignored","instagram":"@caferoma","contact:linkedin":"cafe-roma",)"
          R"("twitter":"caferoma","contact:youtube":"caferoma","tiktok":"@caferoma"})";
    // `contact:facebook` wins over the plain tag. The host is put in lower case and the last slash
    // dropped, but the case of the path is kept.
    QTest::newRow("facebook tag") << social << int(ColFacebook)
                                  << u"https://www.facebook.com/CafeRoma"_qs;
    QTest::newRow("instagram tag")
        << social << int(ColInstagram) << u"https://www.instagram.com/caferoma"_qs;
    // A bare LinkedIn handle is left as written, while the bare handles of the other networks
    // become links.
    QTest::newRow("linkedin tag") << social << int(ColLinkedIn) << u"cafe-roma"_qs;
    QTest::newRow("twitter tag") << social << int(ColX) << u"https://x.com/caferoma"_qs;
    // YouTube and TikTok addresses carry an `@` before the handle: it is added when missing and
    // not doubled when present.
    QTest::newRow("youtube tag") << social << int(ColYouTube)
                                 << u"https://www.youtube.com/@caferoma"_qs;
    QTest::newRow("tiktok tag") << social << int(ColTikTok)
                                << u"https://www.tiktok.com/@caferoma"_qs;
    QTest::newRow("no profile tags") << full << int(ColFacebook) << QString();
}

void tst_OsmAnswers::mapsTagsToColumns()
{
    QFETCH(QByteArray, tags);
    QFETCH(int, column);
    QFETCH(QString, value);
    OsmElement element;
    // Type, number and position are the same for every row; the expected ids, links and
    // coordinates depend on them.
    element.type = u"way"_qs;
    element.id = 77;
    element.hasPosition = true;
    element.lat = -33.8700000;
    element.lon = 151.0000000;
    element.tags = QJsonDocument::fromJson(tags).object();
    LeadRow row;
    // Each row has a name tag, without which there would be no row to compare.
    QVERIFY(osmRow(u"Food"_qs, u"Springfield, IL"_qs, element, row));
    QCOMPARE(row[column], value);
}

void tst_OsmAnswers::writesShortestCoordinates_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("trailing zeros") << -33.8700000 << u"-33.87"_qs;
    QTest::newRow("whole") << 151.0000000 << u"151"_qs;
    QTest::newRow("seven decimals") << 48.1371079 << u"48.1371079"_qs;
    // Small values must not turn into exponent form such as 5e-05.
    QTest::newRow("near zero") << 0.00005 << u"0.00005"_qs;
    QTest::newRow("zero") << 0.0 << u"0"_qs;
}

void tst_OsmAnswers::writesShortestCoordinates()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(coordinateText(value), text);
    // The short text must read back as the very same number, so nothing is lost by leaving out
    // digits.
    QCOMPARE(text.toDouble(), value);
}

void tst_OsmAnswers::settingsTagAndDefaultRule()
{
    // Without a choice the Graph directory is taken only where its sign-in can work.
    ServicesConfig none;
    ServicesConfig page;
    page.tokenPage = u"https://t.example/token"_qs;
    ServicesConfig app;
    app.appId = u"123"_qs;
    // With neither a sign-in page nor an app id the choice falls on OpenStreetMap. The third
    // argument of the next line turns it to Graph even then.
    QCOMPARE(chosenPlaceSource(QString(), none), PlaceSourceKind::OpenStreetMap);
    QCOMPARE(chosenPlaceSource(QString(), none, true), PlaceSourceKind::Graph);
    QCOMPARE(chosenPlaceSource(QString(), page), PlaceSourceKind::Graph);
    QCOMPARE(chosenPlaceSource(QString(), app), PlaceSourceKind::Graph);
    // A stored choice decides on its own, even against what the services would suggest.
    QCOMPARE(chosenPlaceSource(u"openstreetmap"_qs, page, true), PlaceSourceKind::OpenStreetMap);
    QCOMPARE(chosenPlaceSource(u"graph"_qs, none), PlaceSourceKind::Graph);
    // This function does not look at the services, so an empty text means Graph here, unlike in
    // `chosenPlaceSource`.
    QCOMPARE(placeSourceKind(QString()), PlaceSourceKind::Graph);

    // The tag: written after the formula guard when a choice is made, read back; an unknown value
    // is no choice.
    QTemporaryDir dir;
    // Key and settings file both live in the temporary folder, which is removed at the end, so the
    // user's own settings are not touched.
    const PasswordProtector protector(dir.filePath(u"settings.key"_qs));
    const QString file = dir.filePath(u"settings.dat"_qs);
    Settings s;
    s.cmbPlaceSource = u"openstreetmap"_qs;
    QVERIFY(SaveSettings(s, file, protector));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compares the raw bytes with their line ends, so another tag between these three would fail
    // the test.
    QVERIFY(f.readAll().contains("<%%eDelimiter%%>,<%%/eDelimiter%%>\r\n"
                                 "<%%cGuardFormulas%%>-1<%%/cGuardFormulas%%>\r\n"
                                 "<%%cmbPlaceSource%%>openstreetmap<%%/cmbPlaceSource%%>\r\n"));
    Settings loaded;
    QVERIFY(LoadSettings(loaded, file, protector));
    QCOMPARE(loaded.cmbPlaceSource, u"openstreetmap"_qs);
    QVERIFY(readSettingsBytes(loaded, "<%%cmbPlaceSource%%>graph<%%/cmbPlaceSource%%>", protector));
    QCOMPARE(loaded.cmbPlaceSource, u"graph"_qs);
    // Starts from fresh settings, because otherwise "graph" from the step before could be left in
    // the field and blur the result.
    loaded = Settings {};
    QVERIFY(readSettingsBytes(loaded, "<%%cmbPlaceSource%%>bing<%%/cmbPlaceSource%%>", protector));
    QCOMPARE(loaded.cmbPlaceSource, QString());
}

QTEST_GUILESS_MAIN(tst_OsmAnswers)
#include "tst_osmanswers.moc"
