#include "AddressRules.h"

#include "mail/BestEmail.h"
#include "mail/EmailScanner.h"
#include "mail/HiddenEmails.h"
#include "mail/PublicSuffix.h"
#include "text/AsciiScan.h"
#include "text/WorkingText.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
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
    static const QStringList parts = { QStringLiteral("you"), QStringLiteral("your"),
        QStringLiteral("youremail"),
        QStringLiteral("yourmail"), QStringLiteral("yourname"), QStringLiteral("johndoe"),
        QStringLiteral("john.doe"), QStringLiteral("jane.doe"), QStringLiteral("max.mustermann"),
        QStringLiteral("deineemail"), QStringLiteral("ihre-email"), QStringLiteral("name"),
        QStringLiteral("email"), QStringLiteral("user"), QStringLiteral("test") };
    return parts;
}

const QList<SampleName> &sampleNames()
{
    static const QList<SampleName> names = {
        { QStringLiteral("firstname"), QStringLiteral("lastname") },
        { QStringLiteral("first"), QStringLiteral("last") },
        { QStringLiteral("vorname"), QStringLiteral("nachname") },
        { QStringLiteral("voornaam"), QStringLiteral("achternaam") },
        { QStringLiteral("voornaam"), QStringLiteral("familienaam") },
        { QStringLiteral("prenom"), QStringLiteral("nom") },
        { QStringLiteral("nome"), QStringLiteral("cognome") },
        { QStringLiteral("nombre"), QStringLiteral("apellido") },
        { QStringLiteral("nome"), QStringLiteral("sobrenome") },
        { QStringLiteral("nome"), QStringLiteral("apelido") },
        { QStringLiteral("fornamn"), QStringLiteral("efternamn") },
        { QStringLiteral("fornavn"), QStringLiteral("efternavn") },
        { QStringLiteral("fornavn"), QStringLiteral("etternavn") },
        { QStringLiteral("etunimi"), QStringLiteral("sukunimi") },
        { QStringLiteral("imie"), QStringLiteral("nazwisko") },
        { QStringLiteral("jmeno"), QStringLiteral("prijmeni") },
        { QStringLiteral("meno"), QStringLiteral("priezvisko") },
        { QStringLiteral("keresztnev"), QStringLiteral("vezeteknev") },
        { QStringLiteral("prenume"), QStringLiteral("nume") },
        { QStringLiteral("ime"), QStringLiteral("prezime") },
        { QStringLiteral("ime"), QStringLiteral("priimek") },
        { QStringLiteral("eesnimi"), QStringLiteral("perenimi") },
        { QStringLiteral("vardas"), QStringLiteral("pavarde") },
        { QStringLiteral("vards"), QStringLiteral("uzvards") },
        { QStringLiteral("ad"), QStringLiteral("soyad") },
    };
    return names;
}

bool isSampleName(QStringView localPart)
{
    const QString local = AsciiScan::toLower(localPart);
    for (const SampleName &name : sampleNames()) {
        if (local.size() < name.first.size() + name.last.size() || !local.startsWith(name.first)
            || !local.endsWith(name.last))
            continue;
        const QStringView between
            = QStringView(local).mid(name.first.size(), local.size() - name.first.size() - name.last.size());
        if (between.isEmpty() || between == u"." || between == u"_" || between == u"-")
            return true;
    }
    return false;
}

const QList<QStringList> &syntaxExampleParts()
{
    static const QList<QStringList> parts = {
        { QStringLiteral("user"), QStringLiteral("username"), QStringLiteral("name"),
            QStringLiteral("yourname"), QStringLiteral("someone"), QStringLiteral("somebody"),
            QStringLiteral("foo"), QStringLiteral("me"), QStringLiteral("you"),
            QStringLiteral("local-part"), QStringLiteral("localpart"), QStringLiteral("mailbox"),
            QStringLiteral("recipient"), QStringLiteral("address"), QStringLiteral("login"),
            QStringLiteral("account"), QStringLiteral("nobody") },
        { QStringLiteral("host"), QStringLiteral("hostname"), QStringLiteral("server"),
            QStringLiteral("mailserver"), QStringLiteral("mail-server"), QStringLiteral("domain"),
            QStringLiteral("somedomain"), QStringLiteral("mydomain"), QStringLiteral("company"),
            QStringLiteral("mycompany"), QStringLiteral("yourcompany"), QStringLiteral("somewhere"),
            QStringLiteral("provider"), QStringLiteral("isp"), QStringLiteral("site"),
            QStringLiteral("website"), QStringLiteral("yoursite"), QStringLiteral("mysite"),
            QStringLiteral("bar") },
    };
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
        const bool matches = rule.domain.endsWith(QLatin1String(".*"))
            ? name == QStringView(rule.domain).chopped(2)
            : domain == rule.domain;
        if (matches && (!rule.onlySampleLocalParts || sampleLocalParts().contains(local)))
            return true;
    }
    // "vorname.nachname@firma.de" tells how the staff's addresses are made, at any domain;
    // "user@host.com" how an address is written.
    return isSampleName(local)
        || (syntaxExampleParts().at(0).contains(local) && syntaxExampleParts().at(1).contains(name));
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
    if (digits >= 12 && digits < local.size() && local[digits] == QLatin1Char('.'))
        return true;
    // A mail archive's id: a short random part, letters and digits with a digit among them, at a
    // machine whose name ends in digits ("k3x9qz@mx04.lists.shop.org"), never at the domain itself.
    if (local.size() < 5 || local.size() > 8
        || !std::all_of(local.begin(), local.end(), [](QChar c) { return isDigit(c) || isAsciiLetter(c); })
        || std::none_of(local.begin(), local.end(), isDigit))
        return false;
    const QStringView host = domainOf(address);
    const QStringView first = host.left(host.indexOf(QLatin1Char('.')));
    if (first.isEmpty() || !isDigit(first.back()))
        return false;
    const QString registrable = registrableDomain(host);
    return !registrable.isEmpty() && host.size() > registrable.size();
}

bool isNullDevice(QStringView address)
{
    return AsciiScan::equalsIgnoringCase(localPartOf(address), u"null");
}

QString withoutGluedDigits(const QString &address)
{
    const QStringView local = localPartOf(address);
    qsizetype digits = 0;
    while (digits < local.size() && isDigit(local[digits]))
        ++digits;
    if (digits == 0 || digits == local.size())
        return address;
    const QString rest = address.mid(digits);
    return mailboxKind(rest) == MailboxKind::Person ? address : rest;
}

bool isContactAddress(QStringView address)
{
    return !registrableDomain(domainOf(address)).isEmpty() && !isPlaceholderAddress(address)
        && !isTrackerId(address) && !isMessageId(address) && !isNullDevice(address);
}

namespace {

// The tag that holds a position, found from positions that only move forward: the last "<" and
// ">" before it are followed along the page, so every tag is read once however many attributes
// it has.
class EnclosingTag
{
public:
    explicit EnclosingTag(QStringView page)
        : m_page(page)
        , m_opens(page, u'<')
        , m_closes(page, u'>')
    { }

    // Whether position lies inside a tag whose name is name (letter case ignored).
    bool isInside(qsizetype position, QStringView name)
    {
        follow(m_opens, m_lastOpen, position);
        follow(m_closes, m_lastClose, position);
        if (m_lastOpen < 0 || m_lastOpen < m_lastClose)
            return false;
        const QStringView tag = m_page.mid(m_lastOpen + 1, name.size() + 1);
        return tag.size() == name.size() + 1 && AsciiScan::equalsIgnoringCase(tag.first(name.size()), name)
            && (tag.back().isSpace() || tag.back() == QLatin1Char('/'));
    }

    // Whether the tag that isInside last found is a visible input that people type into (its
    // type, letter case ignored, is none, "text", "email" or "search"); hidden fields, buttons
    // and choices carry what the form sends.
    bool isTypedInput()
    {
        if (m_typeOf == m_lastOpen)
            return m_typed;
        m_typeOf = m_lastOpen;
        m_typed = true;
        const qsizetype end = std::min(m_opens.from(m_lastOpen + 1), m_closes.from(m_lastOpen + 1));
        const QStringView tag = m_page.mid(m_lastOpen, end - m_lastOpen);
        for (qsizetype at = AsciiScan::indexOf(tag, u"type="); at >= 0;
             at = AsciiScan::indexOf(tag, u"type=", at + 5)) {
            if (at == 0 || !tag[at - 1].isSpace())
                continue;
            qsizetype begin = at + 5;
            const QChar quote = begin < tag.size() ? tag[begin] : QChar();
            if (quote == QLatin1Char('"') || quote == QLatin1Char('\''))
                ++begin;
            qsizetype stop = begin;
            while (stop < tag.size() && (tag[stop].isLetter() || tag[stop] == QLatin1Char('-')))
                ++stop;
            const QStringView type = tag.mid(begin, stop - begin);
            m_typed = type.isEmpty() || AsciiScan::equalsIgnoringCase(type, u"text")
                || AsciiScan::equalsIgnoringCase(type, u"email")
                || AsciiScan::equalsIgnoringCase(type, u"search");
            break;
        }
        return m_typed;
    }

private:
    static void follow(AsciiScan::CharFinder &finder, qsizetype &last, qsizetype position)
    {
        for (qsizetype next = finder.from(last + 1); next < position; next = finder.from(next + 1))
            last = next;
    }

    QStringView m_page;
    AsciiScan::CharFinder m_opens;
    AsciiScan::CharFinder m_closes;
    qsizetype m_lastOpen = -1;
    qsizetype m_lastClose = -1;
    qsizetype m_typeOf = -2;
    bool m_typed = true;
};

// Whether a typed input's value is a sample: an address in it, plain or hidden, is a placeholder
// or uses a sample local part ("you@shop.de").
bool isSampleValue(QStringView value)
{
    const QString decoded = decodedView(value);
    QStringList addresses = emailMatches(decoded);
    addresses += writtenOutEmails(decoded);
    return std::any_of(addresses.cbegin(), addresses.cend(), [](const QString &address) {
        return isPlaceholderAddress(address)
            || sampleLocalParts().contains(AsciiScan::toLower(localPartOf(address)));
    });
}

} // namespace

QString withoutFormFieldValues(const QString &page)
{
    // The page with the blanked values is written in one pass, from the first one on: runs
    // between them are copied, the values written as blanks (no copy of the page made first and
    // then changed).
    QString out;
    QChar *written = nullptr;
    qsizetype copied = 0;
    const QChar *source = page.constData();
    EnclosingTag tag(page);
    // A form shows one sample in many fields; each is judged once. The keys are the page's own
    // characters.
    QHash<QStringView, bool> samples;
    QStringView lastSample;
    bool lastVerdict = false;
    // Every "=" is looked at (the exact search finds them many characters at a time); only the
    // two attribute names in front of one count.
    for (qsizetype equals = AsciiScan::indexOfChar(page, u'=', 0); equals >= 0;
         equals = AsciiScan::indexOfChar(page, u'=', equals + 1)) {
        bool placeholder = false;
        bool value = false;
        for (const QStringView name : { QStringView(u"value"), QStringView(u"placeholder") }) {
            const qsizetype at = equals - name.size();
            // An attribute, not the end of a longer name ("data-value=").
            if (at > 0 && page[at - 1].isSpace()
                && AsciiScan::equalsIgnoringCase(QStringView(page).mid(at, name.size()), name))
                (name.size() == 5 ? value : placeholder) = true;
        }
        if (!placeholder && !value)
            continue;
        const qsizetype open = equals + 1;
        if (open >= page.size())
            break;
        const QChar quote = page[open];
        qsizetype begin = open;
        qsizetype end;
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            begin = open + 1;
            end = AsciiScan::indexOfChar(page, quote.unicode(), begin);
            if (end < 0)
                end = page.size();
        } else {
            end = open;
            while (end < page.size() && !page[end].isSpace() && page[end] != QLatin1Char('>'))
                ++end;
        }
        // Only a value that can hold an address, plain or hidden, is worth judging.
        const QStringView text = QStringView(page).mid(begin, end - begin);
        const bool mayHold = std::any_of(text.begin(), text.end(), [](QChar c) {
            return c == QLatin1Char('@') || c == QLatin1Char('&') || c == QLatin1Char('%')
                || c == QLatin1Char('\\') || c == QLatin1Char(')') || c == QLatin1Char(']')
                || c == QLatin1Char('}');
        });
        // A hint is never an address; a value is one unless a typed input shows it as a sample.
        // The field judged last is compared first: a form repeats one sample field after field.
        const auto sample = [&samples, &lastSample, &lastVerdict](QStringView value) {
            if (!lastSample.isNull() && value == lastSample)
                return lastVerdict;
            auto known = samples.constFind(value);
            if (known == samples.constEnd())
                known = samples.insert(value, isSampleValue(value));
            lastSample = value;
            lastVerdict = *known;
            return lastVerdict;
        };
        const bool blank = mayHold
            && (placeholder
                || (tag.isInside(equals, u"input") && tag.isTypedInput() && sample(text)));
        if (blank) {
            if (!written) {
                out = uninitializedText(page.size());
                written = out.data();
            }
            written = std::copy(source + copied, source + begin, written);
            written = std::fill_n(written, end - begin, QLatin1Char(' '));
            copied = end;
        }
        equals = std::max(equals, end - 1);
    }
    if (!written)
        return page;
    std::copy(source + copied, source + page.size(), written);
    return out;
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
    for (const QString &foundAddress : std::as_const(found)) {
        const QString address = withoutGluedDigits(foundAddress);
        QString key = AsciiScan::toLower(address);
        if (held.contains(key) || !isContactAddress(address))
            continue;
        held.insert(std::move(key));
        EmailList.append(address);
    }
}
