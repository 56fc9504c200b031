/*
 * Gathers listed rows on the caller's thread and passes them, with run starts, run ends and
 * deletions, to a JournalWorker on a thread of its own. Rows collect in m_outbox; handOver() turns
 * them into one change, and send() counts that change and posts it. Results come back as signals,
 * are kept in members and announced by answered(). Calls that need a result sit in waitFor(), a
 * nested event loop, so other code may run before they return. The worker sees changes in the
 * order they were posted, so handOver() must come before a change that has to follow the rows.
 */
#include "LeadJournal.h"

#include "places/PlaceIds.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {

// How long the last try at the end of the program waits for a file that another program holds.
constexpr int kLastTryMs = 2000;

// Runs work on the worker's thread, since a queued call is executed where its receiver lives.
// Calls posted from one thread run there in the order they were posted, and the other methods rely
// on that order.
template <typename Work> void post(JournalWorker *worker, Work &&work)
{
    QMetaObject::invokeMethod(worker, std::forward<Work>(work), Qt::QueuedConnection);
}

} // namespace

LeadJournal::LeadJournal(const QString &fileName, Program program, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_program(program)
    , m_worker(new JournalWorker(fileName, program == Program::Desktop, kLatencyMs))
{
    m_worker->moveToThread(&m_thread);
    // The worker is deleted on its own thread as that thread ends; the wait() in the destructor
    // lasts until this is over.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &JournalWorker::sessionTaken, this, [this](qint64 session) {
        m_session = session;
        emit answered();
    });
    connect(m_worker, &JournalWorker::written, this, [this](qint64 changes) {
        m_written = changes;
        if (allWritten())
            emit everythingWritten();
        emit answered();
    });
    connect(m_worker, &JournalWorker::waitingForFile, this, [this](bool waiting) {
        m_waitingForFile = waiting;
        emit waitingForFileChanged(waiting);
        emit answered();
    });
    connect(m_worker, &JournalWorker::knownIds, this, [this](int request, const KnownIds &ids) {
        // An answer to an older request is dropped: requestKnownIds() has since raised the number,
        // and the old ids may lack what changed in between.
        if (request != m_knownRequest)
            return;
        m_known = ids;
        m_knownReady = true;
        emit answered();
    });
    connect(m_worker, &JournalWorker::previousCount, this, [this](qint64 rows) {
        m_previousCount = rows;
        emit answered();
    });
    connect(m_worker, &JournalWorker::previousRows, this, [this](const JournalRows &rows) {
        m_previousRows = rows;
        emit answered();
    });
    connect(m_worker, &JournalWorker::spareBatch, this,
        [this](const std::shared_ptr<std::vector<JournalRow>> &batch) {
            // At most two empty batches are kept for queueRow(); a further one is released here.
            if (m_spare.size() < 2)
                m_spare.push_back(batch);
        });
    connect(m_worker, &JournalWorker::notice, this, &LeadJournal::notice);
    connect(m_worker, &JournalWorker::failed, this, [this](const QString &text) {
        m_failed = true;
        // With no run set, queueRow() and runEnded() do nothing from here on, and answered() wakes
        // a waitFor() that tests m_failed.
        m_run = 0;
        m_outbox.reset();
        emit notice(text);
        emit answered();
    });
    m_thread.setObjectName(QStringLiteral("lead journal"));
    m_thread.start();
}

LeadJournal::~LeadJournal()
{
    // Closing the program during a run stops it.
    if (m_run != 0)
        runEnded(RunOutcome::Stopped);
    handOver();
    // The thread quits from inside the last posted call, so the changes posted before it reach the
    // worker first. Quitting from this thread could end the loop with calls still in the queue.
    post(m_worker, [worker = m_worker] {
        worker->finish(kLastTryMs);
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

QString LeadJournal::defaultFileName()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Velmora/Quorvex/leads.sqlite");
}

void LeadJournal::open()
{
    if (m_opened || m_failed)
        return;
    m_opened = true;
    post(m_worker, [worker = m_worker] { worker->open(true); });
}

bool LeadJournal::waitForOpen()
{
    open();
    waitFor([this] { return m_failed || m_session != 0; });
    return !m_failed && m_session != 0;
}

bool LeadJournal::waitFor(const std::function<bool()> &done, const std::function<bool()> &stopped)
{
    if (done())
        return true;
    // Answers come only from the event loop, so none can slip by between the test above and
    // the loop below.
    QEventLoop loop;
    const auto check = [&] {
        if (done() || (stopped && stopped()))
            loop.quit();
    };
    connect(this, &LeadJournal::answered, &loop, check);
    QTimer poll;
    // stopped() can turn true without an answer from the worker, so it is also asked every 50 ms.
    // Without it only answered() ends the loop, and done() has to cover a failed journal itself.
    if (stopped) {
        connect(&poll, &QTimer::timeout, &loop, check);
        poll.start(50);
    }
    loop.exec();
    return done();
}

void LeadJournal::send(JournalChange change)
{
    // Counted before posting, so that allWritten() is false from this moment until written()
    // reports a number at least as high.
    ++m_sent;
    post(m_worker, [worker = m_worker, change = std::move(change)]() mutable {
        worker->add(std::move(change));
    });
}

void LeadJournal::handOver()
{
    if (!m_outbox)
        return;
    JournalChange change;
    change.kind = JournalChange::Kind::Rows;
    change.rows = std::move(m_outbox);
    m_outbox.reset();
    send(std::move(change));
}

qint64 LeadJournal::previousSessionRowCount()
{
    // The worker looks for earlier rows only when the file is opened for the desktop program. In
    // other cases no count would come and the wait below would not end.
    if (!m_opened || m_program != Program::Desktop)
        return 0;
    waitFor([this] { return m_failed || m_previousCount >= 0; });
    return m_failed ? 0 : std::max<qint64>(m_previousCount, 0);
}

RestoredRows LeadJournal::previousSessionRows()
{
    if (previousSessionRowCount() <= 0)
        return {};
    // The rows are asked for once; a later call gets a copy of the same answer.
    if (!m_previousRowsAsked) {
        m_previousRowsAsked = true;
        post(m_worker, [worker = m_worker] { worker->readPreviousRows(); });
    }
    waitFor([this] { return m_failed || m_previousRows; });
    return m_previousRows ? *m_previousRows : RestoredRows();
}

void LeadJournal::recordRestore()
{
    JournalChange change;
    change.kind = JournalChange::Kind::Restored;
    send(std::move(change));
}

void LeadJournal::declineRestore()
{
    JournalChange change;
    change.kind = JournalChange::Kind::Declined;
    send(std::move(change));
}

void LeadJournal::writeNow()
{
    handOver();
    post(m_worker, [worker = m_worker] { worker->writeNow(); });
}

bool LeadJournal::allWritten() const
{
    // Rows still in the outbox are not part of m_sent yet, so they are tested separately.
    return !m_outbox && m_written >= m_sent;
}

bool LeadJournal::waitUntilWritten(const std::function<bool()> &stopped)
{
    writeNow();
    waitFor([this] { return allWritten(); }, stopped);
    return allWritten() && !m_failed;
}

void LeadJournal::abandonUnwritten()
{
    m_outbox.reset();
    post(m_worker, [worker = m_worker] { worker->abandon(); });
}

void LeadJournal::setWaitNoticeDelay(int ms)
{
    post(m_worker, [worker = m_worker, ms] { worker->setWaitNoticeDelay(ms); });
}

bool LeadJournal::runStarted(const RunDescription &run)
{
    if (m_failed)
        return false;
    open();
    // Rows left from before go ahead of the new run's start, and that start goes ahead of the
    // request for known ids.
    handOver();
    m_run = ++m_runsStarted;
    JournalChange change;
    change.kind = JournalChange::Kind::StartRun;
    change.run = m_run;
    change.at = QDateTime::currentSecsSinceEpoch();
    change.description = run;
    send(std::move(change));
    // The ids (for skipping known places, and for the day each place was first found) come
    // while the run starts; a place is only made to wait for them if it comes first.
    requestKnownIds();
    return true;
}

void LeadJournal::requestKnownIds()
{
    m_known.reset();
    // The set can start empty: earlier deletions were posted before this request, and the worker
    // leaves out ids on their way out.
    m_forgotten.clear();
    m_knownReady = false;
    const int request = ++m_knownRequest;
    post(m_worker, [worker = m_worker, request] { worker->loadKnownIds(request); });
}

void LeadJournal::rowListed(const LeadRow &row)
{
    queueRow(row, false);
}

void LeadJournal::rowHeldBack(const LeadRow &row)
{
    queueRow(row, false);
}

void LeadJournal::heldRowListed(const LeadRow &row)
{
    queueRow(row, true);
}

void LeadJournal::queueRow(const LeadRow &row, bool moveToEnd)
{
    if (m_run == 0)
        return;
    if (!m_outbox) {
        if (m_spare.empty()) {
            m_outbox = std::make_shared<std::vector<JournalRow>>();
            m_outbox->reserve(1024);
        } else {
            m_outbox = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_outboxStartMs = QDateTime::currentMSecsSinceEpoch();
        m_sinceOutbox.start();
        // Handed over as soon as the caller lets events through...
        QMetaObject::invokeMethod(this, &LeadJournal::handOver, Qt::QueuedConnection);
    }
    // One look at the clock per row: this runs on the window's thread for every row listed.
    const qint64 elapsed = m_sinceOutbox.elapsed();
    // The wall clock is read once per outbox and the elapsed time added to it. An outbox begun at
    // 5900 ms puts a row listed 120 ms later at 6020 / 1000 = second 6.
    m_outbox->push_back({ row, m_run, (m_outboxStartMs + elapsed) / 1000, moveToEnd });
    // ...and by the row itself when it does not.
    if (elapsed >= kLatencyMs / 2)
        handOver();
}

void LeadJournal::runEnded(RunOutcome outcome)
{
    if (m_run == 0)
        return;
    // The last rows must reach the worker before the end of their run. Clearing m_run afterwards
    // makes a second call do nothing.
    handOver();
    JournalChange change;
    change.kind = JournalChange::Kind::EndRun;
    change.run = m_run;
    change.at = QDateTime::currentSecsSinceEpoch();
    change.outcome = outcome;
    send(std::move(change));
    m_run = 0;
}

bool LeadJournal::knownIdsReady() const
{
    // A failed journal counts as ready, so a run does not wait for ids that will not come.
    return m_knownReady || m_failed;
}

void LeadJournal::waitForKnownIds(const std::function<bool()> &stopped)
{
    waitFor([this] { return knownIdsReady(); }, stopped);
}

std::optional<qint32> LeadJournal::knownPlace(const QString &placeId) const
{
    // Until the ids have arrived no place counts as known, so a caller that depends on the answer
    // waits for them first.
    if (!m_known)
        return std::nullopt;
    // A place two directories list is known by either id; its first day is the earlier.
    std::optional<qint32> first;
    for (const QString &part : placeIdParts(placeId)) {
        const size_t hash = journalIdHash(part);
        if (!m_forgotten.empty() && m_forgotten.count(hash))
            continue;
        // The ids are sorted, which the binary search needs, and firstDays holds the day at the
        // same index.
        const auto at = std::lower_bound(m_known->ids.begin(), m_known->ids.end(), hash);
        if (at == m_known->ids.end() || *at != hash)
            continue;
        const qint32 day = m_known->firstDays[size_t(at - m_known->ids.begin())];
        // Subtracting 1 as unsigned puts the unknown day 0 last: it becomes 4294967295, while day
        // 2440588 becomes 2440587 and wins. The result is 0 only if no matching part has a known
        // day.
        if (!first || quint32(day - 1) < quint32(*first - 1))
            first = day;
    }
    return first;
}

bool LeadJournal::knownFromEarlierRun(const QString &placeId) const
{
    return knownPlace(placeId).has_value();
}

QString LeadJournal::firstFound(const QString &placeId) const
{
    const std::optional<qint32> day = knownPlace(placeId);
    // Both an unknown place and a known one without a recorded day give an empty text. Day 2440588
    // would give "1970-01-01".
    if (!day || *day == 0)
        return {};
    return QDate::fromJulianDay(*day).toString(Qt::ISODate);
}

void LeadJournal::rowsDeleted(const QStringList &placeIds)
{
    if (placeIds.isEmpty() || m_failed)
        return;
    // A run may still ask about them: they are known no longer.
    if (m_known || !m_knownReady) {
        // This also covers ids still being loaded, as the worker may have put its answer together
        // before the deletion reaches it.
        for (const QString &id : placeIds) {
            for (const QString &part : placeIdParts(id))
                m_forgotten.insert(journalIdHash(part));
        }
    }
    // Rows of these places may still be in the outbox; they go first so that the deletion applies
    // to them too.
    handOver();
    JournalChange change;
    change.kind = JournalChange::Kind::Forget;
    change.ids = placeIds;
    send(std::move(change));
}

qsizetype LeadJournal::loadKnownIds()
{
    open();
    requestKnownIds();
    waitFor([this] { return knownIdsReady(); });
    return m_known ? qsizetype(m_known->ids.size()) : 0;
}
