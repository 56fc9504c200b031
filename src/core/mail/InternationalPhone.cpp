#include "InternationalPhone.h"

#include <QHash>
#include <QLocale>
#include <QUrl>
#include <phonenumbers/phonenumberutil.h>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

QString nameKey(const QString &name)
{
    QString key;
    for (const QChar c : name) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

const QHash<QString, QString> &countriesByName()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (int i = 1; i <= int(QLocale::LastTerritory); ++i) {
            const auto territory = QLocale::Territory(i);
            const QString code = QLocale::territoryToCode(territory);
            if (code.size() == 2)
                t.insert(nameKey(QLocale::territoryToString(territory)), code);
        }
        // The names directories write that Qt spells otherwise.
        const char *const aliases[][2] = { { "USA", "US" }, { "United States of America", "US" },
            { "UK", "GB" }, { "Great Britain", "GB" }, { "England", "GB" }, { "Scotland", "GB" },
            { "Wales", "GB" }, { "Northern Ireland", "GB" }, { "Czech Republic", "CZ" },
            { "Russia", "RU" }, { "South Korea", "KR" }, { "Korea", "KR" }, { "Holland", "NL" },
            { "The Netherlands", "NL" }, { "Vietnam", "VN" }, { "Ivory Coast", "CI" },
            { "Turkey", "TR" }, { "Macedonia", "MK" }, { "Hong Kong", "HK" }, { "Macau", "MO" },
            { "UAE", "AE" } };
        for (const auto &alias : aliases)
            t.insert(nameKey(QLatin1String(alias[0])), QLatin1String(alias[1]));
        return t;
    }();
    return table;
}

} // namespace

QString countryRegionCode(const QString &country)
{
    const QString text = country.trimmed();
    if (text.size() == 2 && text[0].isLetter() && text[1].isLetter()) {
        const QString code = text.toUpper();
        if (QLocale::codeToTerritory(code) != QLocale::AnyTerritory)
            return code;
        // Qt does not know the code "UK" as a territory.
        return code == u"UK" ? QStringLiteral("GB") : QString();
    }
    return countriesByName().value(nameKey(text));
}

QString internationalPhone(const QString &phone, const QString &region)
{
    QString text = QUrl::fromPercentEncoding(phone.trimmed().toUtf8()).trimmed();
    if (text.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        text.remove(0, 4);
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    const PhoneNumberUtil &util = *PhoneNumberUtil::GetInstance();
    const std::string regionCode = region.isEmpty() ? std::string("ZZ") : region.toStdString();
    PhoneNumber number;
    if (util.Parse(text.toStdString(), regionCode, &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        return {};
    // A number is taken only where it belongs: a German number in a German place, or any
    // number written with its country code when the place's country is not known.
    const bool valid = region.isEmpty() ? util.IsValidNumber(number)
                                        : util.IsValidNumberForRegion(number, regionCode);
    if (!valid)
        return {};
    std::string e164;
    util.Format(number, PhoneNumberUtil::E164, &e164);
    return QString::fromStdString(e164);
}
