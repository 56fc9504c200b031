#pragma once

#include "net/MailDomainLookup.h"
#include "places/PackedLead.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>

class QEventLoop;

// Fills the columns that rest on a row's contacts: the addresses of Email on domains that take
// no mail move to Undeliverable (same separator, same order), Best Email is chosen, and Phone
// is written in international form. verdict tells what is known of a domain; region is the
// place's country when its Country column names none (an ISO code, or empty).
void completeContacts(LeadRow &row, const std::function<MailVerdict(const QString &)> &verdict,
    const QString &delimiter, const QUrl &finalUrl = QUrl(), const QString &region = QString());

class PhoneWorkers;

// The last step of a row before it is listed: the domains of its addresses are looked up (each
// once a run, beside whatever else the run does), and rows are listed in the order they came,
// each as soon as its own domains are answered. Lives on the GUI thread.
class MailCheck final : public QObject
{
    Q_OBJECT

public:
    using List = std::function<void(const LeadRow &row)>;

    explicit MailCheck(QObject *parent = nullptr);
    ~MailCheck() override;

    // A run begins. lookup null: the check is off and every domain counts as unknown. known:
    // the verdicts kept from earlier runs. delimiter: eDelimiter of the run. phonesOffThread:
    // the phones of rows that wait for domains (or behind such rows) are read on threads of the
    // check's own meanwhile. A row that can be listed at once is listed within take().
    void begin(std::unique_ptr<MailDomainLookup> lookup, QHash<QString, MailVerdict> known,
        const QString &delimiter, List list, bool phonesOffThread = false);
    // Takes a row whose Email is complete; finalUrl is where its web site's redirects ended.
    void take(LeadRow row, const QUrl &finalUrl = QUrl(), const QString &region = QString());
    // Waits, events flowing, until every row taken has been listed.
    void finish();
    // Every row taken is listed at once with what is known by now; nothing is lost, nothing
    // more is asked in this run.
    void stop();

    // The verdicts this run learnt by asking.
    const QHash<QString, MailVerdict> &learnt() const { return m_learnt; }
    // How many rows wait for their domains or their phones, and whether any waits for domains.
    int waiting() const { return int(m_rows.size()); }
    bool waitsForDomains() const;
    int lookupsAsked() const { return m_lookup ? m_lookup->lookupsAsked() : 0; }

private:
    struct Entry
    {
        LeadRow row;
        QUrl finalUrl;
        QString region;
        QStringList domains;
        quint64 serial = 0; // consecutive in m_rows
        bool phoneDone = true;
        QString phone; // International Phone, once phoneDone
    };

    MailVerdict verdictOf(const QString &domain) const;
    bool domainsAnswered(const Entry &entry) const;
    void listReady();
    void complete(Entry &entry) const;
    void phonesDone();

    std::unique_ptr<MailDomainLookup> m_lookup;
    QHash<QString, MailVerdict> m_verdicts;
    QHash<QString, MailVerdict> m_learnt;
    QSet<QString> m_asked;
    std::deque<Entry> m_rows;
    QString m_delimiter;
    List m_list;
    QList<QEventLoop *> m_waits;
    bool m_stopped = false;
    bool m_phonesOffThread = false;
    quint64 m_nextSerial = 1;
    std::unique_ptr<PhoneWorkers> m_phones; // made at the first phone read off the GUI thread
    QHash<QString, QString> m_phonesRead; // International Phone by phone, country and region
};
