/*
 * Sorts found addresses into contacts and noise. The page is first copied with its form values
 * blanked, two scanners then fill one list from that text, and each address not yet held must pass
 * isContactAddress. That check needs a registrable domain and a "no" from the placeholder, tracker
 * and message id tests, which read the parts before and after the last "@". The two rule tables
 * are built at first use and only read afterwards.
 */
#include "AddressRules.h"

#include "mail/EmailScanner.h"
#include "mail/HiddenEmails.h"
#include "mail/PublicSuffix.h"
#include "text/AsciiScan.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

QStringView localPartOf(QStringView address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QStringView() : address.left(at);
}

QStringView domainOf(QStringView address)
{
    // Without an "@" lastIndexOf gives -1, so mid(0) returns the whole text as the domain, while
    // localPartOf gives an empty view.
    return address.mid(address.lastIndexOf(QLatin1Char('@')) + 1);
}

} // namespace

const QList<PlaceholderRule> &placeholderRules()
{
    static const QList<PlaceholderRule> rules = {
        { QStringLiteral("domain.*") },
        { QStringLiteral("yourdomain.*") },
        { QStringLiteral("example.*") },
        { QStringLiteral("test.*") },
        { QStringLiteral("email.com") },
        { QStringLiteral("beispiel.de") },
        { QStringLiteral("adresse.de") },
        // A real mail service: only its sample mailboxes are samples.
        { QStringLiteral("mail.de"), true },
    };
    return rules;
}

const QStringList &sampleLocalParts()
{
    // Entries must stay in lower case: isPlaceholderAddress lowers the local part and then
    // compares exactly.
    static const QStringList parts = { QStringLiteral("your"), QStringLiteral("youremail"),
        QStringLiteral("yourmail"), QStringLiteral("yourname"), QStringLiteral("johndoe"),
        QStringLiteral("john.doe"), QStringLiteral("jane.doe"), QStringLiteral("max.mustermann"),
        QStringLiteral("deineemail"), QStringLiteral("ihre-email"), QStringLiteral("name"),
        QStringLiteral("email"), QStringLiteral("user"), QStringLiteral("test") };
    return parts;
}

bool isPlaceholderAddress(QStringView address)
{
    const QString domain = registrableDomain(domainOf(address));
    if (domain.isEmpty())
        return false;
    const QString name = domain.left(domain.indexOf(QLatin1Char('.')));
    const QString local = AsciiScan::toLower(localPartOf(address));
    for (const PlaceholderRule &rule : placeholderRules()) {
        // For the registrable domain "example.co.uk" name is "example", which equals "example.*"
        // less its last two characters. A rule without ".*" must equal the whole domain.
        const bool matches = rule.domain.endsWith(QLatin1String(".*"))
            ? name == QStringView(rule.domain).chopped(2)
            : domain == rule.domain;
        if (matches && (!rule.onlySampleLocalParts || sampleLocalParts().contains(local)))
            return true;
    }
    return false;
}

bool isTrackerId(QStringView address)
{
    const QStringView local = localPartOf(address);
    return local.size() == 32 && std::all_of(local.begin(), local.end(), isHexDigit);
}

bool isMessageId(QStringView address)
{
    const QStringView local = localPartOf(address);
    qsizetype digits = 0;
    while (digits < local.size() && isDigit(local[digits]))
        ++digits;
    // "20240131123045.ab@host" has 14 digits and then a dot, so it matches; "123456789012@host"
    // has no dot. The size check keeps the index inside a local part made of digits alone.
    return digits >= 12 && digits < local.size() && local[digits] == QLatin1Char('.');
}

bool isContactAddress(QStringView address)
{
    return !registrableDomain(domainOf(address)).isEmpty() && !isPlaceholderAddress(address)
        && !isTrackerId(address) && !isMessageId(address);
}

QString withoutFormFieldValues(const QString &page)
{
    // Stays empty until a value has to be blanked. Searching goes on in page, never in out, and a
    // page with nothing to blank is returned without a copy.
    QString out;
    // Every "=" is looked at (the exact search finds them many characters at a time); only the
    // two attribute names in front of one count.
    for (qsizetype equals = page.indexOf(QLatin1Char('=')); equals >= 0;
         equals = page.indexOf(QLatin1Char('='), equals + 1)) {
        bool named = false;
        for (const QStringView name : { QStringView(u"value"), QStringView(u"placeholder") }) {
            const qsizetype at = equals - name.size();
            // An attribute, not the end of a longer name ("data-value=").
            if (at > 0 && page[at - 1].isSpace()
                && AsciiScan::equalsIgnoringCase(QStringView(page).mid(at, name.size()), name))
                named = true;
        }
        if (!named)
            continue;
        const qsizetype open = equals + 1;
        if (open >= page.size())
            break;
        const QChar quote = page[open];
        qsizetype begin = open;
        qsizetype end;
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            begin = open + 1;
            end = page.indexOf(quote, begin);
            // A quote that is never closed makes the value run to the end of the page.
            if (end < 0)
                end = page.size();
        } else {
            end = open;
            while (end < page.size() && !page[end].isSpace() && page[end] != QLatin1Char('>'))
                ++end;
        }
        // Only a value that can hold an address, plain or hidden, is worth the copy.
        const QStringView value = QStringView(page).mid(begin, end - begin);
        const bool mayHold = std::any_of(value.begin(), value.end(), [](QChar c) {
            return c == QLatin1Char('@') || c == QLatin1Char('&') || c == QLatin1Char('%')
                || c == QLatin1Char('\\') || c == QLatin1Char(')') || c == QLatin1Char(']')
                || c == QLatin1Char('}');
        });
        if (mayHold && out.isEmpty())
            out = page;
        // One blank for each character keeps the length, so positions found in page also fit out.
        for (qsizetype i = begin; mayHold && i < end; ++i)
            out[i] = QLatin1Char(' ');
        equals = std::max(equals, end - 1);
    }
    return out.isEmpty() ? page : out;
}

void ExtractContactEmailsFromPage(QStringList &EmailList, const QString &ASource)
{
    const QString readable = withoutFormFieldValues(ASource);
    QStringList found;
    ExtractEmailsFromPage(found, readable);
    ExtractHiddenEmailsFromPage(found, readable);
    // A page can hold thousands (an archive): the list is looked up through a set.
    QSet<QString> held;
    held.reserve(EmailList.size());
    for (const QString &entry : std::as_const(EmailList))
        held.insert(AsciiScan::toLower(entry));
    for (const QString &address : std::as_const(found)) {
        QString key = AsciiScan::toLower(address);
        if (held.contains(key) || !isContactAddress(address))
            continue;
        // Held from here on, so a repeat later in found is skipped and the spelling met first is
        // the one kept.
        held.insert(std::move(key));
        EmailList.append(address);
    }
}
