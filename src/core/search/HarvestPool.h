#pragma once

#include "mail/EmailHarvester.h"
#include "places/PackedLead.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class HarvestWorker;
struct Settings;
class QEventLoop;

// Reads the web sites of several places at once, each on a worker thread of its own with its own
// HTTP client, and lists the places in the order the directory gave them. A site's own pages are
// still read one after the other by its worker, and two places on one host are never read at the
// same time, so no server is asked for more than one page at a time.
//
// The pool lives on the GUI thread: the directory hands it places there, and rows are listed
// there; only the reading happens elsewhere.
class HarvestPool final : public QObject
{
    Q_OBJECT

public:
    // How a worker reads: made on the worker's thread before its first site, so that the HTTP
    // client it owns lives on that thread.
    struct Reader
    {
        // Reads one web site; stop turns true when the run that asked for it was stopped.
        std::function<SiteHarvest(
            const QString &website, Settings &settings, const std::atomic<bool> &stop)>
            read;
        // Breaks off the transfer under way; called on the worker's thread, inside read's wait.
        std::function<void()> abort;
    };
    using WorkerSetup = std::function<Reader()>;
    // Called on the GUI thread as soon as a place's site was read (or at once when it has none):
    // fills the row from the harvest; false when the place is not to be listed after all.
    using Finish = std::function<bool(LeadRow &row, const SiteHarvest &harvest)>;
    // A row's turn to be listed, in the directory's order (the row is the callee's to take);
    // held: it was handed to Hold before.
    using List = std::function<void(LeadRow &row, bool held)>;
    // A row read in full that waits behind a slower place: handed over once, as soon as its read
    // ends, so that it can be kept before its turn comes.
    using Hold = std::function<void(const LeadRow &row)>;

    explicit HarvestPool(WorkerSetup setup, QObject *parent = nullptr);
    ~HarvestPool() override;

    // Up to this many sites are read at once (1 to 16); takes effect at the next run.
    void setSitesAtOnce(int sites);
    int sitesAtOnce() const { return m_sitesAtOnce; }

    // A run begins: its sites are read with these settings (shared by the run's readers, who
    // drop failing proxies from its list), rows go to list as their turn comes, and rows read
    // ahead of their turn to hold.
    void begin(std::shared_ptr<Settings> settings, List list, Hold hold = {});
    // Takes the next place of the directory. website empty: nothing to read, the row follows
    // the rows before it. Returns once fewer places wait for a worker than there are workers,
    // events flowing meanwhile, or at once when the run was stopped.
    void submit(LeadRow row, const QString &website, Finish finish);
    // Waits, events flowing, until every place taken has been read and listed, or the run
    // was stopped.
    void finish();
    // Stop: every read is broken off at once; the places whose reading had ended are listed in
    // order, the others are not. Safe to call at any time, also from a nested wait.
    void stop();

    // A run is under way and every place taken is listed: a place with nothing to read would
    // be listed at once.
    bool holdsNone() const { return m_running && !m_stopped && m_places.empty(); }

    // How many sites are being read right now, and their hosts.
    int reading() const { return m_reading; }
    const QSet<QString> &hostsBeingRead() const { return m_hostsBeingRead; }

signals:
    void readingChanged(int sites);
    // A site's reading has ended (on the GUI thread, before its row is listed).
    void siteRead();

private:
    struct Place
    {
        quint64 ticket = 0;
        LeadRow row;
        QString website;
        QString host;
        Finish finish;
        enum class State { Waiting, Reading, Read } state = State::Waiting;
        bool listable = false; // Read, and Finish kept it
        bool held = false; // handed to Hold
    };
    struct Worker
    {
        QThread *thread = nullptr;
        HarvestWorker *object = nullptr;
        quint64 ticket = 0; // the place it reads; 0: idle
    };

    void schedule();
    void listReady();
    // Hands every row read ahead of its turn to Hold (once).
    void holdBack();
    // A place's read has ended: Finish has its say.
    static void settle(Place &place, const SiteHarvest &harvest);
    void harvested(quint64 ticket, const SiteHarvest &harvest);
    // Breaks off the read the worker is doing, if any.
    static void breakOffRead(const Worker &worker);
    // Every wait re-checks what it waits for.
    void wakeWaits();
    void ensureWorkers();
    void setReading(int sites);
    // Waits until done() holds, events flowing; every harvest and Stop wakes it.
    void waitUntil(const std::function<bool()> &done);

    WorkerSetup m_setup;
    int m_sitesAtOnce = 4;
    std::vector<Worker> m_workers;
    std::deque<Place> m_places;
    QSet<QString> m_hostsBeingRead;
    List m_list;
    Hold m_hold;
    std::shared_ptr<Settings> m_settings;
    quint64 m_nextTicket = 1;
    int m_reading = 0;
    int m_waiting = 0; // places taken that still wait for a worker
    QList<QEventLoop *> m_waits;
    bool m_stopped = false;
    // The stop of the current run, shared with its reads: a read of a stopped run still under
    // way when the next run begins must not see the new run's flag.
    std::shared_ptr<std::atomic<bool>> m_stop;
    bool m_running = false;
};

// A site's host as the pool keeps sites apart: lower case, without a leading "www.".
QString siteHost(const QString &website);
