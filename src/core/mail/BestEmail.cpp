/*
 * Chooses the one address of a list to write to first by giving each candidate a small score, the
 * lowest winning. bestEmail drops the domains that the caller's verdict rules out, compares the
 * rest with the web site's registrable domains, and ranks the local part through mailboxKind. The
 * only state kept is the table of role boxes, built at its first use and only read afterwards.
 */
#include "BestEmail.h"

#include "mail/PublicSuffix.h"

#include <QHash>

namespace {

// One table for both kinds; every other local part is a person's.
const QHash<QString, MailboxKind> &roleBoxes()
{
    // Keys have to be in lower case, because mailboxKind lowers the local part before the look-up.
    // A name entered in both lists would end up Special, as the later insert replaces the earlier.
    static const QHash<QString, MailboxKind> table = [] {
        QHash<QString, MailboxKind> t;
        for (const char *box : { "info", "kontakt", "contact", "office", "hello", "hallo", "mail",
                 "post", "buero", "bureau", "service", "team", "welcome", "reservations",
                 "bookings", "sales", "vertrieb" })
            t.insert(QLatin1String(box), MailboxKind::General);
        for (const char *box :
            { "jobs", "karriere", "career", "careers", "bewerbung", "presse", "press", "media",
                "datenschutz", "privacy", "dpo", "gdpr", "webmaster", "hostmaster", "postmaster",
                "abuse", "noreply", "no-reply", "donotreply", "newsletter", "unsubscribe",
                "rechnung", "invoice", "billing", "buchhaltung", "accounting" })
            t.insert(QLatin1String(box), MailboxKind::Special);
        return t;
    }();
    return table;
}

QString hostOf(const QString &website)
{
    QString address = website.trimmed();
    // Without a scheme QUrl would take "shop.de/kontakt" for a path and host() would be empty.
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("http://"));
    return QUrl(address, QUrl::TolerantMode).host();
}

} // namespace

QString emailDomain(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    return at < 0 ? QString() : address.mid(at + 1).trimmed().toLower();
}

MailboxKind mailboxKind(const QString &address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    QString local = (at < 0 ? address : address.left(at)).trimmed().toLower();
    // "info+shop" is the info box all the same.
    const qsizetype tag = local.indexOf(QLatin1Char('+'));
    // A plus at the very start is no tag: cutting there would leave an empty local part.
    if (tag > 0)
        local.truncate(tag);
    return roleBoxes().value(local, MailboxKind::Person);
}

QString bestEmail(const QStringList &addresses,
    const std::function<MailVerdict(const QString &)> &verdict, const QString &website,
    const QUrl &finalUrl)
{
    if (addresses.isEmpty())
        return {};
    QStringList siteDomains;
    for (const QString &host : { hostOf(website), finalUrl.host() }) {
        const QString domain = registrableDomain(host);
        // An empty domain must stay out, or an address whose own registrable domain is empty would
        // pass for one of the site's.
        if (!domain.isEmpty())
            siteDomains.append(domain);
    }
    const auto rank = [](MailboxKind kind) {
        return kind == MailboxKind::General ? 0 : kind == MailboxKind::Person ? 1 : 2;
    };
    QString best;
    int bestScore = 0;
    for (const QString &address : addresses) {
        const QString domain = emailDomain(address);
        if (domain.isEmpty() || verdict(domain) == MailVerdict::NoMail)
            continue;
        const bool ownSite = siteDomains.contains(registrableDomain(domain));
        // The site's own addresses score 0 to 2 and foreign ones 3 to 5, so the domain outweighs
        // the kind: "jobs@" at the site (2) beats "info@" elsewhere (3).
        const int score = (ownSite ? 0 : 3) + rank(mailboxKind(address));
        // The first of equals wins: the order of Email is the last rule.
        if (best.isEmpty() || score < bestScore) {
            best = address;
            bestScore = score;
        }
    }
    return best;
}
