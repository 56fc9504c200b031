#include "SamePlace.h"

#include "mail/SiteDomain.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numbers>

double greatCircleMetres(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kEarthRadiusMetres = 6371008.8;
    const auto radians = [](double degrees) { return degrees * std::numbers::pi / 180; };
    // Haversine: exact enough at a few metres and stable for points close together.
    const double dLat = radians(lat2 - lat1);
    const double dLon = radians(lon2 - lon1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(radians(lat1)) * std::cos(radians(lat2)) * std::sin(dLon / 2)
            * std::sin(dLon / 2);
    return 2 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

namespace {

// Words that only say what kind of company it is, in the countries whose forms a directory's
// names carry most, and the article.
constexpr QStringView kLegalForms[] = {
    u"the",
    u"gmbh",
    u"mbh",
    u"ag",
    u"kg",
    u"ohg",
    u"ug",
    u"co",
    u"ltd",
    u"limited",
    u"inc",
    u"incorporated",
    u"llc",
    u"llp",
    u"plc",
    u"corp",
    u"sa",
    u"sas",
    u"sarl",
    u"srl",
    u"spa",
    u"bv",
    u"nv",
};

bool isLegalForm(QStringView word)
{
    for (const QStringView form : kLegalForms) {
        if (word == form)
            return true;
    }
    return false;
}

} // namespace

PlaceFacts placeFactsOf(const LeadRow &row)
{
    PlaceFacts facts;
    bool latOk = false;
    bool lonOk = false;
    facts.latitude = row[ColLatitude].toDouble(&latOk);
    facts.longitude = row[ColLongitude].toDouble(&lonOk);
    facts.hasPosition = latOk && lonOk;
    facts.phone = row[ColInternationalPhone];
    facts.website = row[ColWebsite];
    facts.name = row[ColBusinessName];
    return facts;
}

QString normalizedPlaceName(QStringView name)
{
    const QString folded = name.toString().toCaseFolded().normalized(QString::NormalizationForm_KD);
    QString plain;
    plain.reserve(folded.size());
    for (const QChar c : folded) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing)
            continue;
        if (c == u'.' || c == u'\'' || c == u'\u2019')
            continue;
        plain += c.isLetterOrNumber() ? c : QChar(u' ');
    }
    // Letters with no decomposition of their own.
    plain.replace(u'\u00df', QLatin1StringView("ss"));
    plain.replace(u'\u00f8', u'o');
    plain.replace(u'\u0142', u'l');
    plain.replace(u'\u00e6', QLatin1StringView("ae"));
    plain.replace(u'\u0153', QLatin1StringView("oe"));
    QStringList words;
    for (const QString &word : plain.split(u' ', Qt::SkipEmptyParts)) {
        if (!isLegalForm(word))
            words.append(word);
    }
    return words.join(u' ');
}

SamePlaceKey samePlaceKey(const PlaceFacts &facts)
{
    SamePlaceKey key;
    key.hasPosition = facts.hasPosition;
    key.latitude = facts.latitude;
    key.longitude = facts.longitude;
    key.phone = facts.phone;
    key.domain = siteDomain(facts.website);
    key.name = normalizedPlaceName(facts.name);
    return key;
}

bool isSamePlace(const SamePlaceKey &a, const SamePlaceKey &b)
{
    if (!a.hasPosition || !b.hasPosition
        || greatCircleMetres(a.latitude, a.longitude, b.latitude, b.longitude) > kSamePlaceMetres)
        return false;
    if (!a.phone.isEmpty() && a.phone == b.phone)
        return true;
    if (!a.domain.isEmpty() && a.domain == b.domain)
        return true;
    return !a.name.isEmpty() && a.name == b.name;
}

bool isSamePlace(const PlaceFacts &a, const PlaceFacts &b)
{
    return isSamePlace(samePlaceKey(a), samePlaceKey(b));
}
