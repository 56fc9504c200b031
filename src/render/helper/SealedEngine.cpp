#include "SealedEngine.h"

#include "SealedPage.h"

#include <QFile>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

struct SealedEngine::Job
{
    quint32 id = 0;
    QUrl url;
    QUrl loadUrl; // what the page was given: url, or its markup address for large pages
    QString html;
    int runMs = 0;
    int readMs = 0;
    QPointer<SealedPage> page;
    bool loaded = false;
    bool reading = false;
    bool finished = false;
};

namespace {

// Resident memory of a process, or -1 once it is gone.
qint64 residentBytes(qint64 pid)
{
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readLine().split(' ');
    if (fields.size() < 2)
        return -1;
    return fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// What a render gives back of a document far larger than any page handed over.
constexpr int kMaxReadChars = 4 * 1000 * 1000;

} // namespace

SealedEngine::SealedEngine(Reply reply, QObject *parent)
    : QObject(parent)
    , m_reply(std::move(reply))
{
    m_memoryWatch.setInterval(40);
    connect(&m_memoryWatch, &QTimer::timeout, this, &SealedEngine::watchMemory);
}

SealedEngine::~SealedEngine()
{
    // Pages go before their profile, or the engine keeps the profile's data alive.
    const QList<SealedPage *> pages = findChildren<SealedPage *>();
    qDeleteAll(pages);
    delete m_profile;
    delete m_scheme;
    delete m_interceptor;
}

void SealedEngine::handle(const RenderMessage &message)
{
    if (message.kind == RenderMessage::Kind::Render) {
        auto job = std::make_shared<Job>();
        job->id = message.id;
        job->url = QUrl(message.url);
        job->html = message.text;
        job->runMs = message.runMs;
        job->readMs = message.readMs;
        m_jobs.insert(job->id, job);
        m_waiting.push_back(job);
        startNext();
    } else if (message.kind == RenderMessage::Kind::Cancel) {
        const std::shared_ptr<Job> job = m_jobs.value(message.id);
        if (!job)
            return;
        const auto waiting = std::find(m_waiting.begin(), m_waiting.end(), job);
        if (waiting != m_waiting.end())
            m_waiting.erase(waiting);
        finish(job, RenderMessage::Outcome::GivenUp);
    }
}

SealedPage *SealedEngine::takePage()
{
    if (!m_idle.empty()) {
        SealedPage *page = m_idle.back();
        m_idle.pop_back();
        return page;
    }
    if (!m_profile) {
        m_interceptor = new RefuseEverything;
        m_scheme = new MarkupScheme;
        m_profile = makeSealedProfile(m_interceptor, m_scheme, nullptr);
    }
    // A page made once serves many renders: making a page and its frame costs more than most
    // pages' scripts.
    auto *page = new SealedPage(m_profile, this);
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        if (m_cleaning.contains(page)) {
            if (!ok) {
                discard(page);
                return;
            }
            m_cleaning.remove(page);
            // Each load leaves an entry, and the engine keeps documents of earlier entries
            // alive for going back: a kept page would grow with every render.
            page->history()->clear();
            m_idle.push_back(page);
            startNext();
            return;
        }
        const std::shared_ptr<Job> job = m_busy.value(page);
        if (!job || job->loaded)
            return;
        m_warm = true;
        job->loaded = true;
        // A load that failed left another document, if any: the read tells it from this one's.
        read(job);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] { discard(page); });
    return page;
}

void SealedEngine::startNext()
{
    while (!m_waiting.empty()) {
        // Only as many pages as may render at once, kept or cleaning ones included. While one
        // leaves its document the next render takes another, so that one reader's pages do not
        // wait for the cleaning.
        const qsizetype pages = qsizetype(m_idle.size()) + m_cleaning.size() + m_busy.size();
        if (m_idle.empty() && pages >= kPagesAtOnce)
            return;
        const std::shared_ptr<Job> job = m_waiting.front();
        m_waiting.pop_front();
        SealedPage *page = takePage();
        job->page = page;
        m_busy.insert(page, job);
        m_memoryWatch.start();
        // Scripts that keep the page from finishing get this long; the engine's first start
        // (its processes being made) does not count against the first pages.
        QTimer::singleShot(m_warm ? job->runMs : std::max(job->runMs, kColdStartMs), page,
            [this, job] { read(job); });
        job->loadUrl = page->loadMarkup(job->html, job->url, *m_scheme);
        // The markup is the engine's now.
        job->html.clear();
    }
}

void SealedEngine::read(const std::shared_ptr<Job> &job)
{
    if (job->reading || job->finished || !job->page)
        return;
    job->reading = true;
    // The address comes first: the page's scripts can change what its document says, not where
    // it was loaded from (a world of the reader's own would cost more than most renders).
    job->page->runJavaScript(
        QStringLiteral("location.href + '\\n' + (document.documentElement ? "
                       "document.documentElement.outerHTML.slice(0, %1) : '') + '\\n' + "
                       "(document.body ? document.body.innerText.slice(0, %1) : '')")
            .arg(kMaxReadChars),
        QWebEngineScript::MainWorld, [this, job](const QVariant &value) {
            const QString text = value.toString();
            const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
            const QUrl at(text.left(lineEnd));
            // The document of this render's own load, or nothing: a load that failed leaves
            // the blank page or an error page.
            if (lineEnd < 0 || at.scheme() != job->loadUrl.scheme()
                || at.host() != job->loadUrl.host())
                finish(job, RenderMessage::Outcome::NotLoaded);
            else
                finish(job, RenderMessage::Outcome::Rendered, text.mid(lineEnd + 1));
        });
    // A script that never yields never lets the document be read: its page is given up.
    QTimer::singleShot(m_warm ? job->readMs : std::max(job->readMs, kColdStartMs), job->page,
        [this, job] { finish(job, RenderMessage::Outcome::GivenUp); });
}

void SealedEngine::finish(
    const std::shared_ptr<Job> &job, RenderMessage::Outcome outcome, const QString &text)
{
    if (job->finished)
        return;
    job->finished = true;
    // The engine has started by now, whatever became of the page: the allowance for its start
    // is not given again, also not to the pages after a renderer that had to be ended.
    m_warm = true;
    m_jobs.remove(job->id);
    RenderMessage result;
    result.kind = RenderMessage::Kind::Result;
    result.id = job->id;
    result.outcome = outcome;
    result.text = text;
    result.refused = m_interceptor ? m_interceptor->refused() : 0;
    m_reply(result);

    SealedPage *page = job->page;
    job->page.clear();
    if (page) {
        if (job->loadUrl.scheme() == QLatin1String(MarkupScheme::kScheme))
            m_scheme->withdraw(job->loadUrl);
        m_busy.remove(page);
        // A page whose load never ended, or whose read never came, may have scripts that never
        // yield: its renderer goes with it, so that it cannot hold up the pages after it.
        const bool cleanable = outcome == RenderMessage::Outcome::Rendered
            || outcome == RenderMessage::Outcome::NotLoaded
            || (outcome == RenderMessage::Outcome::GivenUp && job->loaded && !job->reading);
        if (cleanable)
            clean(page);
        else
            discard(page);
    }
    if (m_busy.isEmpty() && m_cleaning.isEmpty())
        m_memoryWatch.stop();
    startNext();
}

void SealedEngine::clean(SealedPage *page)
{
    // The page leaves its document before it serves the next site, running the document's
    // unload handlers now: one that does not come back in time costs the page, not the next
    // site's render.
    const quint64 cleaning = ++m_cleanings;
    m_cleaning.insert(page, cleaning);
    m_memoryWatch.start();
    QTimer::singleShot(kCleanMs, page, [this, page, cleaning] {
        if (m_cleaning.value(page) == cleaning)
            discard(page);
    });
    page->leaveDocument();
}

void SealedEngine::discard(SealedPage *page)
{
    m_cleaning.remove(page);
    m_idle.erase(std::remove(m_idle.begin(), m_idle.end(), page), m_idle.end());
    if (const std::shared_ptr<Job> job = m_busy.take(page)) {
        job->page.clear();
        finish(job, RenderMessage::Outcome::GivenUp);
    }
    const qint64 pid = page->renderProcessPid();
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
    page->disconnect(this);
    page->deleteLater();
    startNext();
}

void SealedEngine::watchMemory()
{
    QList<SealedPage *> pages = m_busy.keys();
    pages.append(m_cleaning.keys());
    for (SealedPage *page : pages) {
        const qint64 pid = page->renderProcessPid();
        if (pid <= 0 || residentBytes(pid) <= kMaxRendererBytes)
            continue;
        if (const std::shared_ptr<Job> job = m_busy.value(page))
            finish(job, RenderMessage::Outcome::TooLarge);
        else
            discard(page);
        // The pages sharing its renderer learn it from their own termination.
        return;
    }
}
