#include "MailCheck.h"

#include "mail/BestEmail.h"
#include "mail/EmailScanner.h"
#include "mail/EmailSources.h"
#include "mail/InternationalPhone.h"

#include <QEventLoop>
#include <QThread>
#include <condition_variable>
#include <mutex>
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

// Reads phones on threads of their own: the phone library's parsing costs more than everything
// else a row costs on its way into the list. Jobs are handed over in batches, and each batch
// done is told with one queued call, so that a row costs the GUI thread no more than a push.
class PhoneWorkers final
{
public:
    struct Job
    {
        quint64 serial;
        QString phone;
        QString country;
        QString region;
    };
    struct Done
    {
        quint64 serial;
        QString e164;
    };

    explicit PhoneWorkers(std::function<void()> batchDone)
        : m_batchDone(std::move(batchDone))
    {
        const int threads = qBound(1, QThread::idealThreadCount() / 2, 4);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~PhoneWorkers()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // GUI thread: jobs wait in a batch of the caller's until flush().
    void add(Job job)
    {
        m_batch.push_back(std::move(job));
        if (m_batch.size() >= kBatch)
            flush();
    }
    void flush()
    {
        if (m_batch.empty())
            return;
        {
            const std::lock_guard lock(m_mutex);
            for (Job &job : m_batch)
                m_jobs.push_back(std::move(job));
        }
        m_batch.clear();
        m_wake.notify_all();
    }
    bool hasBatch() const { return !m_batch.empty(); }
    std::vector<Done> takeDone()
    {
        const std::lock_guard lock(m_mutex);
        m_donePosted = false;
        return std::exchange(m_done, {});
    }

private:
    static constexpr size_t kBatch = 64;
    static constexpr size_t kTake = 16; // jobs a thread takes at a time

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            std::vector<Job> taken;
            while (!m_jobs.empty() && taken.size() < kTake) {
                taken.push_back(std::move(m_jobs.front()));
                m_jobs.pop_front();
            }
            lock.unlock();
            std::vector<Done> done;
            done.reserve(taken.size());
            for (const Job &job : taken) {
                const QString country = countryRegionCode(job.country);
                done.push_back({ job.serial,
                    internationalPhone(job.phone, country.isEmpty() ? job.region : country) });
            }
            lock.lock();
            for (Done &d : done)
                m_done.push_back(std::move(d));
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
    std::vector<Job> m_batch; // GUI thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::vector<Done> m_done;
    bool m_donePosted = false;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

MailCheck::MailCheck(QObject *parent)
    : QObject(parent)
{ }

MailCheck::~MailCheck()
{
    // The threads end before the object their queued calls name.
    m_phones.reset();
}

void MailCheck::begin(std::unique_ptr<MailDomainLookup> lookup, QHash<QString, MailVerdict> known,
    const QString &delimiter, List list, bool phonesOffThread)
{
    m_phonesOffThread = phonesOffThread;
    m_phonesRead.clear();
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
        entry.row, [this](const QString &domain) { return verdictOf(domain); }, m_delimiter,
        entry.finalUrl);
    // Stopped, a row is listed before its phone was read: it is read now.
    entry.row[ColInternationalPhone]
        = entry.phoneDone ? entry.phone : phoneOf(entry.row, entry.region);
}

void MailCheck::phonesDone()
{
    if (!m_phones)
        return;
    const quint64 first = m_rows.empty() ? 0 : m_rows.front().serial;
    for (PhoneWorkers::Done &done : m_phones->takeDone()) {
        // Of a row listed already (Stop), or of an earlier run.
        if (m_rows.empty() || done.serial < first || done.serial - first >= m_rows.size())
            continue;
        Entry &entry = m_rows[size_t(done.serial - first)];
        if (entry.serial != done.serial)
            continue;
        entry.phone = std::move(done.e164);
        entry.phoneDone = true;
    }
    listReady();
}

void MailCheck::take(LeadRow row, const QUrl &finalUrl, const QString &region)
{
    Entry entry;
    entry.row = std::move(row);
    entry.finalUrl = finalUrl;
    entry.region = region;
    entry.serial = m_nextSerial++;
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
    if (!entry.row[ColPhone].isEmpty()) {
        // A row that waits anyway (for its domains, or behind a row that waits) has its phone
        // read beside the list; one listed at once reads it now, each number once a run.
        const bool waits = !m_stopped && (!m_rows.empty() || !domainsAnswered(entry));
        if (m_phonesOffThread && waits) {
            if (!m_phones) {
                m_phones = std::make_unique<PhoneWorkers>([this] {
                    QMetaObject::invokeMethod(this, &MailCheck::phonesDone, Qt::QueuedConnection);
                });
            }
            // A batch not full yet goes to the threads when the event loop next runs.
            if (!m_phones->hasBatch())
                QMetaObject::invokeMethod(
                    this, [this] { m_phones->flush(); }, Qt::QueuedConnection);
            entry.phoneDone = false;
            m_phones->add({ entry.serial, entry.row[ColPhone], entry.row[ColCountry], region });
        } else {
            const QString key
                = entry.row[ColPhone] + QChar(0x1F) + entry.row[ColCountry] + QChar(0x1F) + region;
            auto known = m_phonesRead.constFind(key);
            if (known == m_phonesRead.constEnd())
                known = m_phonesRead.insert(key, phoneOf(entry.row, region));
            entry.phone = known.value();
        }
    }
    m_rows.push_back(std::move(entry));
    listReady();
}

void MailCheck::listReady()
{
    while (!m_rows.empty()
        && (m_stopped || (m_rows.front().phoneDone && domainsAnswered(m_rows.front())))) {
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
    if (m_phones)
        m_phones->flush();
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
