#include "HarvestPool.h"

#include "net/HostGate.h"
#include "settings/Settings.h"

#include <QEventLoop>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <optional>

// Lives on a worker thread and owns what the worker reads with, so that it is made, used and
// destroyed there.
class HarvestWorker final : public QObject
{
public:
    std::optional<HarvestPool::Reader> reader;
};

QString siteHost(const QString &website)
{
    const QString host = HostGate::keyOf(QUrl(website, QUrl::TolerantMode));
    // An address the network layer cannot read is its own site: it fails on its own.
    return host.isEmpty() ? website : host;
}

HarvestPool::HarvestPool(WorkerSetup setup, QObject *parent)
    : QObject(parent)
    , m_setup(std::move(setup))
    , m_stop(std::make_shared<std::atomic<bool>>(false))
{ }

HarvestPool::~HarvestPool()
{
    m_stop->store(true);
    for (Worker &worker : m_workers) {
        breakOffRead(worker);
        worker.thread->quit();
    }
    // Every read was broken off, so the threads end at once; what they own goes with them.
    for (Worker &worker : m_workers) {
        worker.thread->wait();
        delete worker.thread;
    }
}

void HarvestPool::setSitesAtOnce(int sites)
{
    m_sitesAtOnce = std::clamp(sites, kMinSitesAtOnce, kMaxSitesAtOnce);
}

void HarvestPool::breakOffRead(const Worker &worker)
{
    // Runs inside the worker's nested wait, on the worker's own thread.
    HarvestWorker *object = worker.object;
    QMetaObject::invokeMethod(object, [object] {
        if (object->reader && object->reader->abort)
            object->reader->abort();
    });
}

void HarvestPool::wakeWaits()
{
    for (QEventLoop *loop : std::as_const(m_waits))
        loop->quit();
}

void HarvestPool::ensureWorkers()
{
    while (int(m_workers.size()) < m_sitesAtOnce) {
        Worker worker;
        worker.thread = new QThread;
        worker.thread->setObjectName(QStringLiteral("site reader"));
        worker.object = new HarvestWorker;
        worker.object->moveToThread(worker.thread);
        connect(worker.thread, &QThread::finished, worker.object, &QObject::deleteLater);
        worker.thread->start();
        m_workers.push_back(worker);
    }
}

void HarvestPool::begin(std::shared_ptr<Settings> settings, List list, Hold hold)
{
    m_settings = std::move(settings);
    m_list = std::move(list);
    m_hold = std::move(hold);
    m_places.clear();
    m_waiting = 0;
    m_hostsBeingRead.clear();
    m_stopped = false;
    m_running = true;
    // Reads of an earlier, stopped run may still be winding down: they keep their own flag.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    ensureWorkers();
}

void HarvestPool::submit(LeadRow row, const QString &website, Finish finish)
{
    if (m_stopped || !m_running)
        return;
    Place place;
    place.ticket = m_nextTicket++;
    place.row = std::move(row);
    place.website = website;
    place.finish = std::move(finish);
    if (website.isEmpty())
        settle(place, SiteHarvest());
    else
        place.host = siteHost(website);
    m_waiting += place.state == Place::State::Waiting;
    m_places.push_back(std::move(place));
    schedule();
    listReady();
    holdBack();
    // The directory reads ahead only as far as the workers can follow.
    waitUntil([this] { return m_stopped || m_waiting < m_sitesAtOnce; });
}

void HarvestPool::finish()
{
    waitUntil([this] { return m_stopped || m_places.empty(); });
    m_running = false;
    setReading(0);
}

void HarvestPool::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_stop->store(true);
    for (Worker &worker : m_workers) {
        if (worker.ticket == 0)
            continue;
        breakOffRead(worker);
    }
    // What was read in full is not lost: those places are listed in order, as if the places
    // still being read were never found.
    if (m_running) {
        for (Place &place : m_places) {
            if (place.listable && m_list)
                m_list(place.row, place.held);
        }
    }
    m_places.clear();
    m_waiting = 0;
    m_hostsBeingRead.clear();
    m_running = false;
    setReading(0);
    wakeWaits();
}

void HarvestPool::schedule()
{
    for (Place &place : m_places) {
        // Places behind a slow site pile up once read; only the waiting ones need a worker.
        if (m_waiting == 0)
            break;
        if (place.state != Place::State::Waiting || m_hostsBeingRead.contains(place.host))
            continue;
        const auto idle = std::find_if(m_workers.begin(), m_workers.end(),
            [](const Worker &worker) { return worker.ticket == 0; });
        if (idle == m_workers.end() || m_reading >= m_sitesAtOnce)
            break;
        place.state = Place::State::Reading;
        --m_waiting;
        m_hostsBeingRead.insert(place.host);
        idle->ticket = place.ticket;
        setReading(m_reading + 1);

        HarvestWorker *object = idle->object;
        const quint64 ticket = place.ticket;
        const QString website = place.website;
        const std::shared_ptr<std::atomic<bool>> stop = m_stop;
        const WorkerSetup setup = m_setup;
        const std::shared_ptr<Settings> settings = m_settings;
        QPointer<HarvestPool> pool(this);
        QMetaObject::invokeMethod(object, [object, ticket, website, settings, stop, setup, pool] {
            if (!object->reader)
                object->reader = setup();
            SiteHarvest harvest;
            if (!stop->load())
                harvest = object->reader->read(website, *settings, *stop);
            // The pool may be gone by now; the queued call then simply never runs.
            QMetaObject::invokeMethod(pool.data(), [pool, ticket, harvest] {
                if (pool)
                    pool->harvested(ticket, harvest);
            });
        });
    }
}

void HarvestPool::harvested(quint64 ticket, const SiteHarvest &harvest)
{
    for (Worker &worker : m_workers) {
        if (worker.ticket == ticket) {
            worker.ticket = 0;
            break;
        }
    }
    // A read of a stopped run ends here: its worker is free again, nothing else happens.
    const auto place = std::find_if(
        m_places.begin(), m_places.end(), [ticket](const Place &p) { return p.ticket == ticket; });
    if (place != m_places.end()) {
        settle(*place, harvest);
        m_hostsBeingRead.remove(place->host);
        setReading(std::max(0, m_reading - 1));
        emit siteRead();
    }
    if (!m_stopped) {
        schedule();
        listReady();
    }
    if (!m_stopped)
        holdBack();
    wakeWaits();
}

void HarvestPool::settle(Place &place, const SiteHarvest &harvest)
{
    place.state = Place::State::Read;
    place.listable = place.finish(place.row, harvest);
}

void HarvestPool::holdBack()
{
    if (!m_hold)
        return;
    for (Place &place : m_places) {
        if (place.listable && !place.held) {
            place.held = true;
            m_hold(place.row);
        }
    }
}

void HarvestPool::listReady()
{
    while (!m_places.empty() && m_places.front().state == Place::State::Read) {
        Place place = std::move(m_places.front());
        m_places.pop_front();
        if (m_list && place.listable)
            m_list(place.row, place.held);
        // Listing may run Stop (a recorder's notice, a prompt): nothing more then.
        if (m_stopped)
            return;
    }
}

void HarvestPool::setReading(int sites)
{
    if (sites == m_reading)
        return;
    m_reading = sites;
    emit readingChanged(sites);
}

void HarvestPool::waitUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        m_waits.append(&loop);
        const int code = loop.exec(QEventLoop::AllEvents);
        m_waits.removeOne(&loop);
        // The application is leaving: nothing can be waited for any more.
        if (code != 0) {
            stop();
            return;
        }
    }
}
