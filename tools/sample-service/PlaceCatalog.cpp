#include "PlaceCatalog.h"

#include "StableHash.h"

#include <QRandomGenerator>

namespace {

// Ids are "1", nine digits that stand for the search, five for the place's position in it.
constexpr int positionDigits = 5;
constexpr int searchDigits = 9;
constexpr int idLength = 1 + searchDigits + positionDigits;

struct City
{
    const char16_t *city;
    const char16_t *state;
    const char16_t *zip;
    const char16_t *country;
};

constexpr City cities[] = {
    { u"Springfield", u"IL", u"62701", u"United States" },
    { u"München", u"Bayern", u"80331", u"Germany" },
    { u"Montréal", u"QC", u"H2X 1Y4", u"Canada" },
    { u"São Paulo", u"SP", u"01310-100", u"Brazil" },
    { u"Austin", u"TX", u"78701", u"United States" },
    { u"Kraków", u"Małopolskie", u"31-042", u"Poland" },
};

constexpr const char16_t *streets[] = { u"Main St", u"Oak Avenue", u"Königstraße",
    u"Rue Sainte-Catherine", u"Avenida Paulista", u"Market Street" };

constexpr const char16_t *firstWords[] = { u"Café", u"Golden", u"Crème", u"Señor", u"Blue",
    u"Bäckerei", u"Zoë's", u"Northside", u"Smørrebrød", u"Smith & Sons", u"Joe's", u"Élan" };

constexpr const char16_t *secondWords[] = { u"Kitchen", u"Studio", u"Market", u"Bistro", u"Garage",
    u"Salon", u"Bakery", u"Florist", u"Dental", u"Print" };

template <typename T, size_t N> const T &pick(const T (&items)[N], QRandomGenerator &random)
{
    return items[random.bounded(static_cast<quint32>(N))];
}

QString asciiSlug(const QString &text)
{
    QString slug;
    // Accents come off by decomposition; letters without an ASCII base are dropped.
    for (const QChar c : text.toLower().normalized(QString::NormalizationForm_D)) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            slug.append(c);
    }
    return slug.left(16);
}

} // namespace

QString Place::singleLineAddress() const
{
    QString text;
    if (!street.isEmpty())
        text = street + QStringLiteral(", ");
    text += city + QStringLiteral(", ") + state;
    if (!zip.isEmpty())
        text += QLatin1Char(' ') + zip;
    return text;
}

PlaceCatalog::PlaceCatalog(
    quint64 seed, Profile profile, int size, quint16 httpPort, quint16 tlsPort, SiteRules sites)
    : m_seed(seed)
    , m_profile(profile)
    , m_size(qBound(0, size, 99999))
    , m_httpPort(httpPort)
    , m_tlsPort(tlsPort)
    , m_sites(sites)
{
    m_sites.hosts = qBound(1, m_sites.hosts, 254);
    m_sites.deadPercent = qBound(0, m_sites.deadPercent, 100);
}

QStringList siteHostAddresses(const SiteRules &sites)
{
    QStringList hosts;
    for (int i = 1; i <= qBound(1, sites.hosts, 254); ++i)
        hosts.append(QStringLiteral("127.0.0.%1").arg(i));
    return hosts;
}

QString PlaceCatalog::httpSite(const Place &place) const
{
    return QStringLiteral("http://%1:%2/site/").arg(place.siteHost).arg(m_httpPort) + place.id;
}

QStringList PlaceCatalog::searchIds(const QString &query, const QString &center) const
{
    const quint64 search
        = stableHash(query.toLower() + QLatin1Char('|') + center, m_seed) % 1000000000ULL;
    const QString prefix = QStringLiteral("1%1").arg(search, searchDigits, 10, QLatin1Char('0'));
    QStringList ids;
    ids.reserve(m_size + m_size / 37 + 1);
    for (int j = 0; j < m_size; ++j) {
        ids.append(prefix + QStringLiteral("%1").arg(j, positionDigits, 10, QLatin1Char('0')));
        // Now and then a place of the page before comes again, as the live directory does.
        if (m_profile == Profile::Mixed && j % 37 == 36 && j >= 100)
            ids.append(ids.at(ids.size() - 95));
    }
    return ids;
}

bool PlaceCatalog::place(const QString &id, Place &out) const
{
    if (id.size() != idLength || !id.startsWith(QLatin1Char('1')))
        return false;
    bool ok = false;
    const int j = id.right(positionDigits).toInt(&ok);
    if (!ok || j >= m_size)
        return false;
    for (const QChar c : id) {
        if (!c.isDigit())
            return false;
    }

    const quint64 h = stableHash(id, m_seed);
    const quint32 seedWords[2] = { static_cast<quint32>(h), static_cast<quint32>(h >> 32) };
    QRandomGenerator random(seedWords, 2);
    const bool mixed = m_profile == Profile::Mixed;
    Place p;
    p.id = id;
    // Neighbours in a search live on different hosts; the round moves on by one host every time
    // it starts again, so that what recurs every few places (every fourth place has no site)
    // leaves no host without sites. Only the plain port listens on them all: an https site stays
    // on 127.0.0.1, whose certificate it has.
    const int hosts = m_sites.hosts;
    p.siteHost = QStringLiteral("127.0.0.%1").arg(1 + (j + j / hosts) % hosts);
    // The dead sites are spread evenly over a search, exactly deadPercent of every hundred
    // places in a row, from a starting point the seed and the search choose.
    const int offset
        = int(stableHash(id.left(1 + searchDigits) + QStringLiteral("|dead"), m_seed) % 100);
    p.deadSite = (j + offset) * m_sites.deadPercent % 100 < m_sites.deadPercent;
    const QString http = QStringLiteral("http://%1:%2").arg(p.siteHost).arg(m_httpPort);
    const QString https = QStringLiteral("https://127.0.0.1:%1").arg(m_tlsPort);

    const QString first = QString::fromUtf16(pick(firstWords, random));
    p.name = first + QLatin1Char(' ') + QString::fromUtf16(pick(secondWords, random));
    if (mixed && j % 23 == 11)
        p.name += QStringLiteral(" \U0001F355"); // beyond the first plane: two code units
    if (mixed && j % 50 == 13)
        p.name.clear();
    p.checkins = static_cast<int>(random.bounded(5000));
    p.ratingCount = static_cast<int>(random.bounded(900));

    const City &city = pick(cities, random);
    p.street = QStringLiteral("%1 %2")
                   .arg(1 + random.bounded(400))
                   .arg(QString::fromUtf16(pick(streets, random)));
    if (mixed && j % 9 == 4)
        p.street.clear();
    p.city = QString::fromUtf16(city.city);
    p.state = QString::fromUtf16(city.state);
    p.zip = QString::fromUtf16(city.zip);
    if (mixed && j % 11 == 5)
        p.zip.clear();
    p.country = QString::fromUtf16(city.country);
    p.latOffset = (static_cast<double>(random.bounded(20000)) - 10000.0) / 200000.0;
    p.lngOffset = (static_cast<double>(random.bounded(20000)) - 10000.0) / 200000.0;
    p.phone = QStringLiteral("+1 555-%1").arg(random.bounded(10000), 4, 10, QLatin1Char('0'));
    if (mixed && j % 5 == 3)
        p.phone.clear();

    // Details links are written with either scheme and always point at the TLS port: a reader
    // that does not switch them to https cannot fetch them.
    const QString linkScheme = j % 2 == 0 ? QStringLiteral("http") : QStringLiteral("https");
    p.link = QStringLiteral("%1://127.0.0.1:%2/details/%3").arg(linkScheme).arg(m_tlsPort).arg(id);
    if (mixed && j % 20 == 7)
        p.link.clear();

    const QString site = QStringLiteral("/site/") + id;
    if (mixed) {
        switch ((j / 4) % 5) {
        case 0:
            p.website = http + site;
            break;
        case 1:
            p.website = QStringLiteral("%1:%2").arg(p.siteHost).arg(m_httpPort) + site;
            break;
        case 2:
            p.website = https + site;
            break;
        case 3:
            p.website = http + site + QLatin1Char(' ') + http + site + QStringLiteral("/en");
            break;
        default:
            p.website = http + site + QLatin1Char('/');
            break;
        }
        if (j % 4 == 1)
            p.website.clear();
        static constexpr DetailsMail kinds[] = { DetailsMail::Plain, DetailsMail::EncodedAt,
            DetailsMail::CaseTwins, DetailsMail::None };
        p.detailsMail = kinds[(j / 3) % 4];
        p.richSite = true;
    } else {
        p.website = http + site;
        const int tenth = j % 10;
        p.detailsMail
            = tenth == 0 || tenth == 3 || tenth == 6 ? DetailsMail::None : DetailsMail::Plain;
        p.richSite = false;
    }
    // Under a suffix that exists: the thorough search lists no address at a reserved name such as
    // ".example". The name marks every address as a sample's.
    p.mailDomain = asciiSlug(first) + id.right(4) + QStringLiteral(".quorvex-sample.com");
    out = p;
    return true;
}
