#include "MailCheck.h"

#include "mail/BestEmail.h"
#include "mail/EmailScanner.h"
#include "mail/EmailSources.h"
#include "mail/InternationalPhone.h"

#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

QString phoneOf(const LeadRow &row, const QString &region)
{
    QString country = countryRegionCode(row[ColCountry]);
    if (country.isEmpty())
        country = region;
    return internationalPhone(row[ColPhone], country);
}

// Every column but International Phone.
void completeAddresses(LeadRow &row, const std::function<MailVerdict(const QString &)> &verdict,
    const QString &delimiter, const QUrl &finalUrl)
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
}

} // namespace

void completeContacts(LeadRow &row, const std::function<MailVerdict(const QString &)> &verdict,
    const QString &delimiter, const QUrl &finalUrl, const QString &region)
{
    completeAddresses(row, verdict, delimiter, finalUrl);
    row[ColInternationalPhone] = phoneOf(row, region);
}

// International Phone by phone, country and region: each number is read once a run, on
// whichever thread asks first.
class PhoneBook final
{
public:
    QString of(const LeadRow &row, const QString &region)
    {
        if (row[ColPhone].isEmpty())
            return {};
        const QString key
            = row[ColPhone] + QChar(0x1F) + row[ColCountry] + QChar(0x1F) + region;
        {
            const std::lock_guard lock(m_mutex);
            const auto known = m_read.constFind(key);
            if (known != m_read.constEnd())
                return known.value();
        }
        QString phone = phoneOf(row, region);
        const std::lock_guard lock(m_mutex);
        m_read.insert(key, phone);
        return phone;
    }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_read.clear();
    }

private:
    std::mutex m_mutex;
    QHash<QString, QString> m_read;
};

namespace {

// A row's own work, apart from its domains: the directory's e-mail sources, the phone, and
// (addresses) the address columns where no verdict can change them.
void prepareRow(LeadRow &row, const QString &delimiter, const QString &region,
    const QUrl &finalUrl, bool addresses, PhoneBook &phones)
{
    fillDirectoryEmailSources(row, delimiter);
    if (addresses)
        completeAddresses(
            row, [](const QString &) { return MailVerdict::Unknown; }, delimiter, finalUrl);
    row[ColInternationalPhone] = phones.of(row, region);
}

} // namespace

// Makes rows ready on threads of their own: the phone library's parsing alone costs more than
// everything else a row costs on its way into the list. Rows are handed over in batches, and
// the rows done are told with one queued call until they are taken, so that a row costs the
// GUI thread little more than a push.
class RowWorkers final
{
public:
    struct Job
    {
        quint64 serial;
        LeadRow row;
        QUrl finalUrl;
        bool addresses; // the address columns too, and the row packed
    };
    // What the jobs of a batch share.
    struct Batch
    {
        QString delimiter;
        QString region;
        PlaceSourceKind source = PlaceSourceKind::Graph;
        bool keepRows = true;
        std::vector<Job> jobs;
    };
    struct Done
    {
        quint64 serial;
        ListedRow listed;
    };

    RowWorkers(PhoneBook &phones, std::function<void()> batchDone)
        : m_batchDone(std::move(batchDone))
        , m_phones(phones)
    {
        const int threads = qBound(1, QThread::idealThreadCount() / 2, 4);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~RowWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // GUI thread: jobs wait in a batch of the caller's until flush(); a batch holds the jobs of
    // one delimiter, region and way of listing.
    void add(Job job, const QString &delimiter, const QString &region,
        const RowPreparation &preparation)
    {
        if (!m_batch.jobs.empty()
            && (m_batch.delimiter != delimiter || m_batch.region != region
                || m_batch.source != preparation.source
                || m_batch.keepRows != preparation.keepRows))
            flush();
        if (m_batch.jobs.empty()) {
            m_batch.delimiter = delimiter;
            m_batch.region = region;
            m_batch.source = preparation.source;
            m_batch.keepRows = preparation.keepRows;
            m_batch.jobs.reserve(kBatch);
        }
        m_batch.jobs.push_back(std::move(job));
        if (m_batch.jobs.size() >= kBatch)
            flush();
    }
    void flush()
    {
        if (m_batch.jobs.empty())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_unfinished += m_batch.jobs.size();
            m_batches.push_back(std::move(m_batch));
        }
        m_batch = Batch();
        m_wake.notify_one();
    }
    // GUI thread: the rows done, in no particular order.
    std::vector<Done> takeDone()
    {
        std::vector<Batch> spent;
        std::vector<Done> done;
        {
            const std::lock_guard lock(m_mutex);
            m_donePosted = false;
            spent.swap(m_spent);
            done.swap(m_done);
        }
        // A spent batch's room is taken for the next one.
        if (!spent.empty() && m_batch.jobs.empty() && m_batch.jobs.capacity() == 0) {
            spent.back().jobs.clear();
            m_batch.jobs.swap(spent.back().jobs);
        }
        return done;
    }
    // Until every job handed over is done.
    void waitIdle()
    {
        flush();
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return m_unfinished == 0; });
    }

private:
    static constexpr size_t kBatch = 32;

    void work()
    {
        pthread_setname_np(pthread_self(), "row workers");
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_batches.empty(); });
            if (m_quit)
                return;
            Batch batch = std::move(m_batches.front());
            m_batches.pop_front();
            // Another thread takes the next batch meanwhile.
            if (!m_batches.empty())
                m_wake.notify_one();
            lock.unlock();
            std::vector<Done> done(batch.jobs.size());
            for (size_t i = 0; i < batch.jobs.size(); ++i) {
                Job &job = batch.jobs[i];
                prepareRow(job.row, batch.delimiter, batch.region, job.finalUrl, job.addresses,
                    m_phones);
                Done &d = done[i];
                d.serial = job.serial;
                d.listed.id = job.row[PlaceIdValue];
                if (job.addresses)
                    d.listed.lead.reset(PackedLead::create(job.row, batch.source));
                if (!job.addresses || batch.keepRows)
                    d.listed.row = std::make_unique<LeadRow>(std::move(job.row));
            }
            const size_t count = done.size();
            lock.lock();
            if (m_done.empty())
                m_done = std::move(done);
            else
                std::move(done.begin(), done.end(), std::back_inserter(m_done));
            // What is left of the rows goes back to be freed where it was made: freed here, it
            // would have the threads and the GUI thread wait for each other's allocator.
            m_spent.push_back(std::move(batch));
            m_unfinished -= count;
            if (m_unfinished == 0)
                m_idle.notify_all();
            const bool post = !m_donePosted;
            m_donePosted = true;
            if (post) {
                lock.unlock();
                m_batchDone();
                lock.lock();
            }
        }
    }

    std::function<void()> m_batchDone;
    PhoneBook &m_phones;
    Batch m_batch; // GUI thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Batch> m_batches;
    std::vector<Batch> m_spent; // done with, the rows' remains to be freed by the GUI thread
    size_t m_unfinished = 0; // jobs handed over, not yet in m_done
    std::vector<Done> m_done;
    bool m_donePosted = false;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

MailCheck::MailCheck(QObject *parent)
    : QObject(parent)
    , m_phones(std::make_unique<PhoneBook>())
{ }

MailCheck::~MailCheck()
{
    // The threads end before the object their queued calls name.
    m_workers.reset();
}

void MailCheck::begin(std::unique_ptr<MailDomainLookup> lookup, QHash<QString, MailVerdict> known,
    const QString &delimiter, List list, std::function<void()> listed, RowPreparation preparation)
{
    m_preparation = preparation;
    m_lookup = std::move(lookup);
    m_verdicts = std::move(known);
    m_learnt.clear();
    m_asked.clear();
    m_rows.clear();
    m_delimiter = delimiter;
    m_list = std::move(list);
    m_listed = std::move(listed);
    m_stopped = false;
    m_phones->clear();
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

bool MailCheck::domainsAnswered(const Entry &entry) const
{
    for (const QString &domain : entry.domains) {
        if (!m_verdicts.contains(domain))
            return false;
    }
    return true;
}

bool MailCheck::waitsForDomains() const
{
    if (m_stopped)
        return false;
    for (const Entry &entry : m_rows) {
        if (!domainsAnswered(entry))
            return true;
    }
    return false;
}

void MailCheck::complete(Entry &entry) const
{
    completeAddresses(
        *entry.listed.row, [this](const QString &domain) { return verdictOf(domain); },
        m_delimiter, entry.finalUrl);
}

void MailCheck::rowsPrepared()
{
    if (!m_workers)
        return;
    const quint64 first = m_rows.empty() ? 0 : m_rows.front().serial;
    for (RowWorkers::Done &done : m_workers->takeDone()) {
        // Of an earlier run.
        if (m_rows.empty() || done.serial < first || done.serial - first >= m_rows.size())
            continue;
        Entry &entry = m_rows[size_t(done.serial - first)];
        if (entry.serial != done.serial)
            continue;
        entry.listed = std::move(done.listed);
        entry.prepared = true;
    }
}

void MailCheck::awaitPrepared()
{
    if (!m_workers)
        return;
    m_workers->waitIdle();
    rowsPrepared();
}

void MailCheck::take(LeadRow row, const QUrl &finalUrl, const QString &region)
{
    Entry entry;
    entry.finalUrl = finalUrl;
    entry.serial = m_nextSerial++;
    // Where no verdict can change a row's address columns, they are filled beside the list.
    bool addressesFinal = !m_lookup && m_verdicts.isEmpty();
    if (m_lookup && !m_stopped) {
        const QStringList addresses = listedAddresses(row[ColEmail], m_delimiter);
        addressesFinal = addresses.isEmpty();
        for (const QString &address : addresses) {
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
    if (m_preparation.offThread && !m_stopped) {
        if (!m_workers) {
            m_workers = std::make_unique<RowWorkers>(*m_phones, [this] {
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        rowsPrepared();
                        listReady();
                    },
                    Qt::QueuedConnection);
            });
        }
        // A batch not full yet goes to the threads when the event loop next runs.
        if (!m_flushQueued) {
            m_flushQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_flushQueued = false;
                    m_workers->flush();
                },
                Qt::QueuedConnection);
        }
        entry.prepared = false;
        m_workers->add({ entry.serial, std::move(row), finalUrl, addressesFinal }, m_delimiter,
            region, m_preparation);
        m_rows.push_back(std::move(entry));
        return;
    }
    prepareRow(row, m_delimiter, region, finalUrl, false, *m_phones);
    entry.listed.id = row[PlaceIdValue];
    entry.listed.row = std::make_unique<LeadRow>(std::move(row));
    m_rows.push_back(std::move(entry));
    listReady();
}

void MailCheck::listReady()
{
    bool listed = false;
    // A row is never listed before its own work is done; stopped, not waiting for its domains.
    while (!m_rows.empty() && m_rows.front().prepared
        && (m_stopped || domainsAnswered(m_rows.front()))) {
        Entry entry = std::move(m_rows.front());
        m_rows.pop_front();
        if (!entry.listed.lead)
            complete(entry);
        if (m_list)
            m_list(entry.listed);
        listed = true;
    }
    if (listed && m_listed)
        m_listed();
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}

void MailCheck::finish()
{
    if (m_workers)
        m_workers->flush();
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

void MailCheck::settle()
{
    if (m_rows.empty())
        return;
    awaitPrepared();
    listReady();
}

void MailCheck::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // The rows handed to the threads are theirs until done: they are listed with the rest.
    awaitPrepared();
    if (m_lookup)
        m_lookup->abort();
    listReady();
}
