/*
 * Turns an Overpass query into a JSON answer built from catalogue places, or an error message into
 * an HTML page. Each place id from the catalogue becomes an element whose position, type and tags
 * follow from its hash and its index j, so equal input gives an equal answer. runOverpassQuery
 * then picks the matches by index, and these are copied, sorted by id, cut to the limit and
 * printed. The generated elements are kept per thread between calls, so the later steps must work
 * on copies and leave the kept lists as they are.
 */
#include "OverpassAnswer.h"

#include "OverpassQuery.h"
#include "PlaceCatalog.h"
#include "PrettyJson.h"
#include "StableHash.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <numbers>

namespace {

// Inserted without escaping into both the JSON body and the HTML page, so the text must hold
// nothing that either format would need escaped.
const QByteArray copyright = "The data included in this document is from www.openstreetmap.org. "
                             "The data is made available under ODbL.";

constexpr const char16_t *amenities[] = { u"restaurant", u"cafe", u"bar", u"pub", u"fast_food",
    u"pharmacy", u"dentist", u"doctors", u"bank", u"clinic", u"library", u"fuel", u"car_wash",
    u"veterinary", u"kindergarten", u"ice_cream" };
// tagOtherKind picks from this list by hash modulo its length, so adding or reordering shops
// changes which neighbours appear for a given seed.
constexpr const char16_t *shops[] = { u"bakery", u"florist", u"hairdresser", u"butcher",
    u"supermarket", u"convenience", u"car_repair", u"bicycle", u"books", u"clothes", u"shoes",
    u"hardware", u"jewelry", u"optician", u"beauty", u"pet" };
constexpr const char16_t *cuisines[] = { u"pizza", u"sushi", u"burger", u"italian", u"chinese",
    u"indian", u"mexican", u"thai", u"japanese", u"kebab", u"vietnamese", u"greek", u"french" };
// Where a category is none of the above, the element carries it under one of these keys.
constexpr const char16_t *otherKeys[] = { u"craft", u"office", u"shop", u"healthcare", u"leisure" };
constexpr const char16_t *places[] = { u"Old Town Square", u"Harbour Market", u"Riverside Mall" };

// Takes the array by reference so that its length is deduced. The comparison is case-sensitive,
// which is why tagCategory lower-cases its value first.
template <size_t N> bool listed(const char16_t *const (&values)[N], const QString &value)
{
    for (const char16_t *item : values) {
        if (value == QStringView(item))
            return true;
    }
    return false;
}

// A country that is not listed comes back unchanged, so addr:country then holds the full name, and
// an empty one stays empty and is left out by tagAddress.
QString countryCode(const QString &country)
{
    if (country == QLatin1String("United States"))
        return QStringLiteral("US");
    if (country == QLatin1String("Germany"))
        return QStringLiteral("DE");
    if (country == QLatin1String("Canada"))
        return QStringLiteral("CA");
    if (country == QLatin1String("Brazil"))
        return QStringLiteral("BR");
    if (country == QLatin1String("Poland"))
        return QStringLiteral("PL");
    return country;
}

using Tags = QMap<QString, QString>; // the query service writes tags in key order

// The vocabulary value that the query's pattern matches as a whole, if any: "dentists?" is a
// dentist, "car[ _]repair" a car_repair shop.
QString vocabularyValue(const OverpassQuery &query)
{
    if (query.categoryPattern.isEmpty())
        return {};
    // The parentheses make both anchors apply to the whole pattern. Without them "bar|cafe" would
    // become "^bar|cafe$", which also matches longer words that merely start or end that way.
    const QString whole = QStringLiteral("^(") + query.categoryPattern + QStringLiteral(")$");
    QString found;
    const auto search = [&](const auto &values) {
        for (const char16_t *value : values) {
            if (found.isEmpty()
                && posixSearch(whole, query.categoryCaseInsensitive, QString::fromUtf16(value)))
                found = QString::fromUtf16(value);
        }
    };
    // The first match in list order wins, not the first alternative of the pattern: "bar|cafe"
    // gives cafe, because amenities holds cafe before bar. Cuisines go first, so a pattern that
    // fits both a cuisine and a shop counts as the cuisine.
    search(cuisines);
    search(amenities);
    search(shops);
    return found;
}

// A non-empty known value is used as it stands. Otherwise the category is lower-cased and its
// blanks become single underscores, so "Ice  Cream" is looked up as ice_cream and tagged as an
// amenity.
void tagCategory(Tags &tags, const QString &category, const QString &known, int j)
{
    const QString value = category.toLower();
    const QString underscored
        = known.isEmpty() ? value.simplified().replace(QLatin1Char(' '), QLatin1Char('_')) : known;
    if (listed(cuisines, underscored)) {
        // A cuisine needs two tags, since it only describes an amenity: pizza at j = 3 is a
        // fast_food with cuisine pizza, at j = 4 a restaurant.
        tags.insert(QStringLiteral("amenity"),
            j % 3 == 0 ? QStringLiteral("fast_food") : QStringLiteral("restaurant"));
        tags.insert(QStringLiteral("cuisine"), underscored);
    } else if (listed(amenities, underscored)) {
        tags.insert(QStringLiteral("amenity"), underscored);
    } else if (listed(shops, underscored)) {
        tags.insert(QStringLiteral("shop"), underscored);
    } else {
        // An unlisted category keeps its blanks here, in the lower-cased form. Its hash picks the
        // key, so every element of one search carries the same key.
        tags.insert(QString::fromUtf16(otherKeys[stableHash(value) % std::size(otherKeys)]), value);
    }
}

// A neighbour of another kind: a shop of the vocabulary that the query did not ask for.
void tagOtherKind(Tags &tags, const OverpassQuery &query, quint64 h, int j)
{
    // Starts at the shop the hash points to and wraps round the list once. The search is
    // unanchored, unlike in vocabularyValue, so a shop that contains a match anywhere is passed
    // over: "car" rules out car_repair. A pattern that matches every shop leaves the element
    // without a category tag.
    for (size_t k = 0; k < std::size(shops); ++k) {
        const QString value = QString::fromUtf16(shops[(h + k) % std::size(shops)]);
        if (query.categoryPattern.isEmpty()
            || !posixSearch(query.categoryPattern, query.categoryCaseInsensitive, value)) {
            tagCategory(tags, value, value, j);
            return;
        }
    }
}

void tagAddress(Tags &tags, const Place &p, int j)
{
    // Splits at the first blank: "12 Main Street" gives number "12" and street "Main Street".
    // Without a blank, or with one at the very start, both stay empty and put leaves their tags
    // out.
    const qsizetype blank = p.street.indexOf(QLatin1Char(' '));
    const QString number = blank > 0 ? p.street.left(blank) : QString();
    const QString street = blank > 0 ? p.street.mid(blank + 1) : QString();
    const QString country = countryCode(p.country);
    const auto put = [&tags](const char *key, const QString &value) {
        if (!value.isEmpty())
            tags.insert(QString::fromLatin1(key), value);
    };
    // Compares country codes rather than names, so countryCode must have run first. Countries
    // other than Canada and Germany get addr:state if the place has a state.
    const auto region = [&] {
        // Canada's regions are provinces; German addresses are mapped without their state.
        if (country == QLatin1String("CA"))
            put("addr:province", p.state);
        else if (country != QLatin1String("DE"))
            put("addr:state", p.state);
    };
    // The last digit of j picks the form of the address, so 0 to 5 give the fullest one and 6 to 9
    // each a partial one.
    switch (j % 10) {
    case 6: // the street without a number
        put("addr:street", street);
        put("addr:city", p.city);
        put("addr:country", country);
        break;
    case 7: // a named place without a street
        put("addr:housenumber", number);
        // The last digit is 7 here, yet j modulo three still varies: j = 7 gives Harbour Market,
        // 17 Riverside Mall and 27 Old Town Square.
        put("addr:place", QString::fromUtf16(places[j % std::size(places)]));
        put("addr:city", p.city);
        put("addr:postcode", p.zip);
        region();
        break;
    case 8: // no address at all
        break;
    case 9: // the whole address in one tag
        put("addr:full", p.singleLineAddress());
        put("addr:city", p.city);
        break;
    default:
        put("addr:housenumber", number);
        put("addr:street", street);
        put("addr:city", p.city);
        put("addr:postcode", p.zip);
        region();
        put("addr:country", country);
    }
}

void tagContact(Tags &tags, const Place &p, int j, const PlaceCatalog &catalog)
{
    const QString phone = p.phone.isEmpty() ? QStringLiteral("+1 555-0100") : p.phone;
    // Remainders 4 and 5 get no phone tag. The cycles of six and eight overlap to give mixed
    // cases: j = 7 has a phone but neither mail nor site, and j = 23 has no contact at all.
    if (j % 6 <= 2)
        tags.insert(QStringLiteral("phone"), phone);
    else if (j % 6 == 3)
        tags.insert(QStringLiteral("contact:phone"), phone);

    const QString email = QStringLiteral("info@") + p.mailDomain;
    const QString site = catalog.httpSite(p);
    // Returns before the switch, so a bench element always has a website tag and never an e-mail
    // tag, while the phone tag above still varies with j.
    if (catalog.profile() == Profile::Bench) {
        tags.insert(QStringLiteral("website"), site);
        return;
    }
    switch (j % 8) {
    case 0:
        tags.insert(QStringLiteral("email"), email);
        break;
    case 1:
        tags.insert(QStringLiteral("contact:email"), email);
        break;
    case 2:
        tags.insert(QStringLiteral("website"), site);
        break;
    case 3:
        tags.insert(QStringLiteral("contact:website"), site);
        break;
    case 4:
        tags.insert(QStringLiteral("url"), site);
        break;
    case 5:
        tags.insert(QStringLiteral("email"), email);
        tags.insert(QStringLiteral("website"), site);
        break;
    case 6:
        // Points at the TLS port of the loopback server, so that some sites are reached over https
        // while the others use the address from httpSite.
        tags.insert(QStringLiteral("website"),
            QStringLiteral("https://127.0.0.1:%1/site/%2/").arg(catalog.tlsPort()).arg(p.id));
        break;
    default:
        break;
    }
}

struct Element
{
    QByteArray type;
    quint64 id = 0;
    double lat = 0;
    double lon = 0;
    Tags tags;
};

// Seven places, as the query service writes every coordinate (151.0000000, -33.8700000).
QByteArray coordinate(double value)
{
    return QByteArray::number(value, 'f', 7);
}

QByteArray elementText(const Element &e)
{
    QByteArray out
        = "{\n  \"type\": \"" + e.type + "\",\n  \"id\": " + QByteArray::number(e.id) + ",\n";
    // Only a node has its own coordinates. Ways and relations carry theirs in a center object, so
    // a reader has to handle both shapes.
    if (e.type == "node")
        out += "  \"lat\": " + coordinate(e.lat) + ",\n  \"lon\": " + coordinate(e.lon) + ",\n";
    else
        out += "  \"center\": {\n    \"lat\": " + coordinate(e.lat)
            + ",\n    \"lon\": " + coordinate(e.lon) + "\n  },\n";
    out += "  \"tags\": {\n";
    // A comma follows every tag but the last, as JSON allows none before the closing brace. The
    // text ends without a line break because overpassAnswer puts the separators between elements.
    for (auto it = e.tags.begin(); it != e.tags.end(); ++it) {
        out += "    " + jsonString(it.key()) + ": " + jsonString(it.value())
            + (std::next(it) == e.tags.end() ? "\n" : ",\n");
    }
    return out + "  }\n}";
}

void place(Element &e, const OverpassQuery &query, QRandomGenerator &random, int j)
{
    const OverpassArea &area = query.area;
    // Both numbers are drawn before the shape is looked at, and the caller has already drawn one
    // for the id. Adding or reordering draws moves every generated place.
    const double u = random.generateDouble();
    const double v = random.generateDouble();
    if (area.around) {
        // Evenly over the circle, kept a little inside its edge.
        const double distance = area.radius * 0.95 * std::sqrt(u);
        const double bearing = 2 * std::numbers::pi * v;
        const double metresPerDegree = 111320.0;
        // A degree of longitude shrinks with the cosine of the latitude, to half its equator
        // length at 60 degrees. The floor of 0.01 keeps the division below from blowing up at the
        // poles.
        const double cosLat = std::max(0.01, std::cos(area.lat * std::numbers::pi / 180));
        e.lat = area.lat + distance * std::cos(bearing) / metresPerDegree;
        e.lon = area.lon + distance * std::sin(bearing) / (metresPerDegree * cosLat);
    } else {
        e.lat = area.south + u * (area.north - area.south);
        e.lon = area.west + v * (area.east - area.west);
    }
    // A point past a pole lies on the far side of it; one past the antimeridian, east of -180
    // (as the places of Fiji's eastern islands do).
    if (e.lat > 90 || e.lat < -90) {
        // Latitude 91 becomes 89 and -91 becomes -89, each on the opposite meridian. The longitude
        // may pass 180 here, so it has to be wrapped afterwards.
        e.lat = (e.lat > 0 ? 180 : -180) - e.lat;
        e.lon += 180;
    }
    // Brings the longitude into -180 to 180: 190 becomes -170.
    e.lon = std::remainder(e.lon, 360.0);
    // Some points were mapped with fewer places: their text ends in zeros.
    const double scale = j % 25 == 12 ? 1e2 : j % 6 == 2 ? 1e4 : 1e7;
    e.lat = std::clamp(std::round(e.lat * scale) / scale, -90.0, 90.0);
    e.lon = std::clamp(std::round(e.lon * scale) / scale, -180.0, 180.0);
}

} // namespace

HttpResponse overpassAnswer(const OverpassQuery &query, const PlaceCatalog &catalog, quint64 seed,
    const QString &remark, int limit)
{
    const QString searchKey = QStringLiteral("osm|") + query.category;
    // Lower-cased, so the spelling of the category does not change the ids of a search, while
    // another area text or seed does.
    const quint64 search
        = stableHash(searchKey.toLower() + QLatin1Char('|') + query.areaText, seed);
    // The tiles of one area ask for the same places again and again: the last area's are kept.
    struct Generated
    {
        QString key;
        const PlaceCatalog *catalog = nullptr;
        QList<Element> all;
        QList<OverpassCandidate> candidates;
    };
    // One entry per thread, so no lock is needed. A call with another key replaces it.
    thread_local Generated kept;
    // Holds what the generated elements depend on, with the category in its original case because
    // names are built from it. The remark and the limit are left out, as they are applied to
    // copies afterwards. The catalogue is compared by address beside the key.
    const QString key = QString::number(seed) + QLatin1Char('|') + searchKey + QLatin1Char('|')
        + query.areaText + QLatin1Char('|') + query.categoryPattern
        + (query.categoryCaseInsensitive ? QLatin1Char('i') : QLatin1Char('c'));
    if (kept.key != key || kept.catalog != &catalog) {
        kept = Generated { key, &catalog, {}, {} };
        QList<Element> &all = kept.all;
        QList<OverpassCandidate> &candidates = kept.candidates;
        // The catalogue's places of this search lend their names, addresses and web sites; its
        // repeats are for the paged search and are left out here.
        QStringList ids;
        QSet<QString> seen;
        // The set only tests for repeats while the list keeps the order of first appearance, since
        // the index j decides most of an element's traits: a, b, a, c becomes a, b, c, and c gets
        // j = 2.
        for (const QString &id : catalog.searchIds(searchKey, query.areaText)) {
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }

        const QString known = vocabularyValue(query);
        // Each type takes its base from other bits of the search hash and has its own range. Node
        // ids can pass nine thousand million, so they need 64 bits.
        const quint64 nodeBase = 200000000ULL + search % 9000000000ULL;
        const quint64 wayBase = 20000000ULL + (search >> 16) % 1000000000ULL;
        const quint64 relationBase = 10000ULL + (search >> 32) % 17000000ULL;
        // The bench's places are all found, in the catalogue's order: nodes of the kind asked for,
        // each with a name.
        const bool bench = catalog.profile() == Profile::Bench;
        for (int j = 0; j < ids.size(); ++j) {
            Place p;
            catalog.place(ids.at(j), p);
            const quint64 h = stableHash(ids.at(j), seed);
            // The generator is seeded in 32-bit words, so both halves of the hash are passed to
            // let all 64 bits count.
            const quint32 seedWords[2] = { static_cast<quint32>(h), static_cast<quint32>(h >> 32) };
            QRandomGenerator random(seedWords, 2);

            Element e;
            // Each index owns a block of a thousand ids, so within one type ids are unique and
            // rise with j: a draw of 345 at j = 2 gives 2345, and j = 3 starts at 3000.
            const quint64 step = static_cast<quint64>(j) * 1000 + random.bounded(1000);
            if (bench) {
                e.type = "node";
                e.id = nodeBase + step;
            } else if (j % 29 == 7) {
                e.type = "relation";
                e.id = relationBase + step;
                e.tags.insert(QStringLiteral("type"), QStringLiteral("multipolygon"));
            } else if (j % 4 == 1) {
                e.type = "way";
                e.id = wayBase + step;
                e.tags.insert(QStringLiteral("building"), QStringLiteral("yes"));
            } else {
                e.type = "node";
                e.id = nodeBase + step;
            }
            place(e, query, random, j);

            // Every seventh place is a neighbour of another kind, which the query must pass over.
            const bool neighbour = !bench && j % 7 == 3;
            if (neighbour)
                tagOtherKind(e.tags, query, h, j);
            else
                tagCategory(e.tags, query.category, known, j);
            // Outside the bench, places such as j = 5 and j = 22 stay nameless, and a place whose
            // catalogue name is empty gets no name tag in either profile.
            if ((bench || j % 17 != 5) && !p.name.isEmpty()) {
                QString name = p.name;
                // Keeps the first word of the name and adds the category with a capital: "Rosen
                // Haus" in a search for "dentist" becomes "Rosen Dentist" at j = 11. At j = 38 the
                // element is a neighbour and keeps its name, which would otherwise claim the wrong
                // trade.
                if (j % 9 == 2 && !neighbour) // named after what it sells, as many are
                    name = p.name.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ')
                        + query.category.left(1).toUpper() + query.category.mid(1);
                e.tags.insert(QStringLiteral("name"), name);
            }
            tagAddress(e.tags, p, j);
            tagContact(e.tags, p, j, catalog);
            if (j % 3 == 0)
                e.tags.insert(QStringLiteral("opening_hours"),
                    QStringLiteral("Mo-Sa 11:00-22:00; Su 12:00-21:00"));
            if (j % 5 == 0)
                e.tags.insert(QStringLiteral("wheelchair"),
                    j % 10 == 0 ? QStringLiteral("yes") : QStringLiteral("limited"));

            // Both lists must grow together, because the indices that runOverpassQuery returns for
            // candidates are used to read from all.
            all.append(e);
            candidates.append({ QString::fromLatin1(e.type), e.lat, e.lon, e.tags });
        }
    }
    const QList<Element> &all = kept.all;
    const QList<OverpassCandidate> &candidates = kept.candidates;

    // The query itself decides which of them it finds.
    QList<Element> nodes, ways, relations;
    for (const int i : runOverpassQuery(query, candidates)) {
        const Element &e = all.at(i);
        (e.type == "node" ? nodes : e.type == "way" ? ways : relations).append(e);
    }
    // Ids differ within a type, so the order is fully determined although std::sort is not stable.
    for (QList<Element> *list : { &nodes, &ways, &relations })
        std::sort(list->begin(), list->end(),
            [](const Element &a, const Element &b) { return a.id < b.id; });
    QString said = remark;
    // A result of exactly limit elements is left whole and keeps the given remark.
    if (limit > 0 && nodes.size() + ways.size() + relations.size() > limit) {
        // The server stops where its time ran out: what it had printed by then stays.
        qsizetype room = limit;
        // The room is used up in printing order. With limit 5 and 4 nodes, 3 ways and 2 relations,
        // all nodes and one way remain, and the relations are emptied.
        for (QList<Element> *list : { &nodes, &ways, &relations }) {
            list->resize(std::min(list->size(), room));
            room -= list->size();
        }
        said = QStringLiteral(
            "runtime error: Query timed out in \"query\" at line 3 after 60 seconds.");
    }

    // Nodes, then ways, then relations, each in id order, as "out" lists them.
    QByteArray body
        = "{\n  \"version\": 0.6,\n  \"generator\": \"Overpass API 0.7.62.1 084b4234\",\n"
          "  \"osm3s\": {\n    \"timestamp_osm_base\": \"2026-01-05T08:41:27Z\",\n"
          "    \"copyright\": \""
        + copyright + "\"\n  },\n  \"elements\": [\n\n";
    // Shared by all three lists, so a comma also stands between the last node and the first way,
    // and an empty result prints a valid empty array.
    bool first = true;
    for (const QList<Element> *list : { &nodes, &ways, &relations }) {
        for (const Element &e : *list) {
            if (!first)
                body += ",\n";
            body += elementText(e);
            first = false;
        }
    }
    body += "\n\n  ]";
    // The array is closed without a comma, so the remark brings its own, and the object stays
    // valid JSON with or without it.
    if (!said.isEmpty())
        body += ",\n  \"remark\": " + jsonString(said);
    body += "\n}\n";

    HttpResponse response;
    response.contentType = "application/json";
    response.body = body;
    return response;
}

HttpResponse overpassError(int status, const QString &message)
{
    HttpResponse response;
    response.status = status;
    response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
                    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">\n"
                    "<head>\n"
                    "  <meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" "
                    "lang=\"en\"/>\n"
                    "  <title>OSM3S Response</title>\n"
                    "</head>\n<body>\n\n<p>"
        + copyright + "</p>\n<p><strong style=\"color:#FF0000\">Error</strong>: "
        + message.toHtmlEscaped().toUtf8() + " </p>\n\n</body>\n</html>\n";
    return response;
}
