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

class RowWorkers;
class PhoneBook;

// A row on its way into the list, known by its place id: packed as the list keeps it once its
// columns are final (lead), and its values (row) where the list packs it itself or the rows are
// kept.
struct ListedRow
{
    QString id;
    PackedLeadPtr lead;
    std::unique_ptr<LeadRow> row;
};

// How a run's rows are made ready besides the domains. offThread: their own work (the
// directory's e-mail sources, the phone, and with the check off the address columns and the
// packing) is done on threads of the check's own, and each row is listed once it is done, in
// the order the rows came; else within take(). source: the directory packed rows are of.
// keepRows: a packed row keeps its values too.
struct RowPreparation
{
    bool offThread = false;
    PlaceSourceKind source = PlaceSourceKind::Graph;
    bool keepRows = true;
};

// The last step of a row before it is listed: the domains of its addresses are looked up (each
// once a run, beside whatever else the run does), and rows are listed in the order they came,
// each as soon as its own domains are answered. Lives on the GUI thread.
class MailCheck final : public QObject
{
    Q_OBJECT

public:
    using List = std::function<void(ListedRow &row)>;

    explicit MailCheck(QObject *parent = nullptr);
    ~MailCheck() override;

    // A run begins. lookup null: the check is off and every domain counts as unknown. known:
    // the verdicts kept from earlier runs. delimiter: eDelimiter of the run. list takes each row
    // in turn; listed (if set) is called once the rows that could be listed at a time are.
    void begin(std::unique_ptr<MailDomainLookup> lookup, QHash<QString, MailVerdict> known,
        const QString &delimiter, List list, std::function<void()> listed = {},
        RowPreparation preparation = {});
    // Takes a row whose Email is complete; finalUrl is where its web site's redirects ended.
    void take(LeadRow row, const QUrl &finalUrl = QUrl(), const QString &region = QString());
    // Waits, events flowing, until every row taken has been listed.
    void finish();
    // Every row taken is listed at once with what is known by now; nothing is lost, nothing
    // more is asked in this run.
    void stop();
    // Lists at once every row that waits only for its own work (not for domains).
    void settle();

    // The verdicts this run learnt by asking.
    const QHash<QString, MailVerdict> &learnt() const { return m_learnt; }
    // How many rows wait for their domains or their own work, and whether any waits for domains.
    int waiting() const { return int(m_rows.size()); }
    bool waitsForDomains() const;
    int lookupsAsked() const { return m_lookup ? m_lookup->lookupsAsked() : 0; }

private:
    struct Entry
    {
        ListedRow listed;
        QUrl finalUrl;
        QStringList domains;
        quint64 serial = 0; // consecutive in m_rows
        bool prepared = true; // its own work is done
    };

    MailVerdict verdictOf(const QString &domain) const;
    bool domainsAnswered(const Entry &entry) const;
    void listReady();
    void complete(Entry &entry) const;
    void rowsPrepared();
    // The rows handed to the threads are done with there.
    void awaitPrepared();

    std::unique_ptr<MailDomainLookup> m_lookup;
    QHash<QString, MailVerdict> m_verdicts;
    QHash<QString, MailVerdict> m_learnt;
    QSet<QString> m_asked;
    std::deque<Entry> m_rows;
    QString m_delimiter;
    List m_list;
    std::function<void()> m_listed;
    RowPreparation m_preparation;
    QList<QEventLoop *> m_waits;
    bool m_stopped = false;
    bool m_flushQueued = false;
    quint64 m_nextSerial = 1;
    std::unique_ptr<PhoneBook> m_phones;
    std::unique_ptr<RowWorkers> m_workers; // made at the first row prepared off the GUI thread
};
