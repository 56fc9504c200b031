#include "MailCheck.h"

#include "mail/BestEmail.h"
#include "mail/EmailScanner.h"
#include "mail/EmailSources.h"
#include "mail/InternationalPhone.h"

#include <QEventLoop>

void completeContacts(LeadRow &row, const std::function<MailVerdict(const QString &)> &verdict,
    const QString &delimiter, const QUrl &finalUrl, const QString &region)
{
    const QStringList addresses = listedAddresses(row[ColEmail], delimiter);
    QStringList deliverable;
    QStringList undeliverable;
    for (const QString &address : addresses) {
        const QString domain = emailDomain(address);
        (!domain.isEmpty() && verdict(domain) == MailVerdict::NoMail ? undeliverable : deliverable)
            .append(address);
    }
    // Untouched unless something moved: Email keeps exactly what was found.
    if (!undeliverable.isEmpty()) {
        row[ColEmailSource]
            = keptEmailSources(addresses, row[ColEmailSource], deliverable, delimiter);
        row[ColEmail] = joinEmails(deliverable, delimiter);
        row[ColUndeliverable] = joinEmails(undeliverable, delimiter);
    }
    row[ColBestEmail] = bestEmail(deliverable, verdict, row[ColWebsite], finalUrl);
    QString country = countryRegionCode(row[ColCountry]);
    if (country.isEmpty())
        country = region;
    row[ColInternationalPhone] = internationalPhone(row[ColPhone], country);
}

MailCheck::MailCheck(QObject *parent)
    : QObject(parent)
{ }

MailCheck::~MailCheck() = default;

void MailCheck::begin(std::unique_ptr<MailDomainLookup> lookup, QHash<QString, MailVerdict> known,
    const QString &delimiter, List list)
{
    m_lookup = std::move(lookup);
    m_verdicts = std::move(known);
    m_learnt.clear();
    m_asked.clear();
    m_rows.clear();
    m_delimiter = delimiter;
    m_list = std::move(list);
    m_stopped = false;
    if (m_lookup) {
        connect(m_lookup.get(), &MailDomainLookup::verdictReady, this,
            [this](const QString &domain, MailVerdict verdict) {
                m_verdicts.insert(domain, verdict);
                m_learnt.insert(domain, verdict);
                listReady();
            });
    }
}

MailVerdict MailCheck::verdictOf(const QString &domain) const
{
    return m_verdicts.value(domain, MailVerdict::Unknown);
}

bool MailCheck::answered(const Entry &entry) const
{
    for (const QString &domain : entry.domains) {
        if (!m_verdicts.contains(domain))
            return false;
    }
    return true;
}

void MailCheck::complete(Entry &entry) const
{
    completeContacts(
        entry.row, [this](const QString &domain) { return verdictOf(domain); }, m_delimiter,
        entry.finalUrl, entry.region);
}

void MailCheck::take(LeadRow row, const QUrl &finalUrl, const QString &region)
{
    Entry entry { std::move(row), finalUrl, region, {} };
    if (m_lookup && !m_stopped) {
        for (const QString &address : listedAddresses(entry.row[ColEmail], m_delimiter)) {
            const QString domain = emailDomain(address);
            if (domain.isEmpty() || entry.domains.contains(domain))
                continue;
            entry.domains.append(domain);
            if (!m_verdicts.contains(domain) && !m_asked.contains(domain)) {
                m_asked.insert(domain);
                m_lookup->lookUp(domain);
            }
        }
    }
    m_rows.push_back(std::move(entry));
    listReady();
}

void MailCheck::listReady()
{
    while (!m_rows.empty() && (m_stopped || answered(m_rows.front()))) {
        Entry entry = std::move(m_rows.front());
        m_rows.pop_front();
        complete(entry);
        if (m_list)
            m_list(entry.row);
    }
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}

void MailCheck::finish()
{
    while (!m_rows.empty()) {
        QEventLoop loop;
        m_waits.append(&loop);
        const int code = loop.exec(QEventLoop::AllEvents);
        m_waits.removeOne(&loop);
        // The application is leaving: what is known is listed now.
        if (code != 0 && !m_rows.empty())
            stop();
    }
}

void MailCheck::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_lookup)
        m_lookup->abort();
    listReady();
}
