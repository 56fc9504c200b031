#include "ScriptRenderer.h"

#include "SealedPage.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>

#include <algorithm>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

struct ScriptRenderer::Job
{
    QString html;
    QUrl url;
    // Shared with the thread that waits for the text.
    QMutex mutex;
    bool done = false;
    bool cancelled = false;
    QString result;
    // The waiting thread's loop while it waits, woken as soon as the text is there.
    QEventLoop *waiter = nullptr;
    // The GUI thread's own.
    QPointer<SealedPage> page;
    bool reading = false;
    bool finished = false;
    bool loaded = false;
};

ScriptRenderer::ScriptRenderer(QObject *parent)
    : QObject(parent)
{
    m_idleEnd.setSingleShot(true);
    m_idleEnd.setInterval(kKeepIdleMs);
    connect(&m_idleEnd, &QTimer::timeout, this, &ScriptRenderer::dropIdlePages);
}

ScriptRenderer::~ScriptRenderer()
{
    // Pages go before their profile, or the engine keeps the profile's data alive.
    const QList<SealedPage *> pages = findChildren<SealedPage *>();
    qDeleteAll(pages);
    delete m_profile;
    delete m_interceptor;
}

void ScriptRenderer::setTimeLimits(int runMs, int readMs)
{
    m_runMs = runMs;
    m_readMs = readMs;
}

bool ScriptRenderer::sandboxUsable()
{
    if (geteuid() != 0)
        return true;
    return qgetenv("QTWEBENGINE_DISABLE_SANDBOX") == "1"
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
               .contains(QLatin1String("--no-sandbox"));
}

QString ScriptRenderer::sandboxNotice()
{
    return QStringLiteral("Page scripts not run: the web engine's sandbox is not available.");
}

int ScriptRenderer::refusedRequests() const
{
    return m_interceptor ? m_interceptor->refused() : 0;
}

QString ScriptRenderer::renderedText(
    const QString &html, const QUrl &url, const std::function<bool()> &stop)
{
    if (html.size() > kMaxMarkup)
        return {};
    if (!sandboxUsable()) {
        QMetaObject::invokeMethod(this, [this] {
            if (!m_noticeGiven) {
                m_noticeGiven = true;
                emit notice(sandboxNotice());
            }
        });
        return {};
    }
    auto job = std::make_shared<Job>();
    job->html = html;
    job->url = url;
    QMetaObject::invokeMethod(
        this, [this, job] { enqueue(job); }, Qt::QueuedConnection);

    // The caller's own loop: a site reader's thread keeps answering its Stop, the GUI thread
    // keeps its window alive, and the engine runs on the GUI thread meanwhile. The finished page
    // wakes it at once; the timer only asks Stop.
    QEventLoop loop;
    {
        QMutexLocker locker(&job->mutex);
        if (!job->done)
            job->waiter = &loop;
    }
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        QMutexLocker locker(&job->mutex);
        if (job->done) {
            loop.quit();
        } else if (stop && stop()) {
            job->cancelled = true;
            loop.quit();
        }
    });
    poll.start();
    bool wait = true;
    {
        QMutexLocker locker(&job->mutex);
        wait = !job->done;
    }
    if (wait)
        loop.exec();
    QMutexLocker locker(&job->mutex);
    job->waiter = nullptr;
    return job->done ? job->result : QString();
}

void ScriptRenderer::enqueue(const std::shared_ptr<Job> &job)
{
    m_waiting.push_back(job);
    startNext();
}

void ScriptRenderer::ensureEngine()
{
    if (m_profile)
        return;
    m_interceptor = new RefuseEverything;
    m_profile = makeSealedProfile(m_interceptor, nullptr);
}

SealedPage *ScriptRenderer::takePage()
{
    if (!m_idle.empty()) {
        SealedPage *page = m_idle.back();
        m_idle.pop_back();
        return page;
    }
    // A page made once serves many renders: making a page and its frame costs more than most
    // pages' scripts.
    auto *page = new SealedPage(m_profile, this);
    connect(page, &QWebEnginePage::loadFinished, this, [this, page] {
        const std::shared_ptr<Job> job = m_busy.value(page);
        if (!job)
            return;
        m_warm = true;
        job->loaded = true;
        read(job);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, page] {
        const std::shared_ptr<Job> job = m_busy.value(page);
        if (job)
            finish(job, {}, true);
    });
    return page;
}

void ScriptRenderer::dropIdlePages()
{
    for (SealedPage *page : m_idle)
        page->deleteLater();
    m_idle.clear();
}

void ScriptRenderer::startNext()
{
    while (m_active < kPagesAtOnce && !m_waiting.empty()) {
        const std::shared_ptr<Job> job = m_waiting.front();
        m_waiting.pop_front();
        {
            QMutexLocker locker(&job->mutex);
            if (job->cancelled)
                continue;
        }
        ensureEngine();
        m_idleEnd.stop();
        ++m_active;
        SealedPage *page = takePage();
        job->page = page;
        m_busy.insert(page, job);
        // Scripts that keep the page from finishing get this long; the engine's first start
        // (its processes being made) does not count against the first pages.
        QTimer::singleShot(
            m_warm ? m_runMs : std::max(m_runMs, kColdStartMs), page, [this, job] { read(job); });
        page->loadMarkup(job->html, job->url);
        // The markup is the engine's now.
        job->html.clear();
    }
}

void ScriptRenderer::read(const std::shared_ptr<Job> &job)
{
    if (job->reading || job->finished || !job->page)
        return;
    job->reading = true;
    job->page->runJavaScript(
        QStringLiteral("(document.documentElement ? document.documentElement.outerHTML : '')"
                       " + '\\n' + (document.body ? document.body.innerText : '')"),
        [this, job](const QVariant &value) { finish(job, value.toString(), false); });
    // A script that never yields never lets the document be read: its page is given up.
    QTimer::singleShot(
        m_warm ? m_readMs : std::max(m_readMs, kColdStartMs), job->page, [this, job] {
            if (job->finished || !job->page)
                return;
            finish(job, {}, true);
        });
}

void ScriptRenderer::finish(const std::shared_ptr<Job> &job, const QString &text, bool gaveUp)
{
    if (job->finished)
        return;
    job->finished = true;
    {
        QMutexLocker locker(&job->mutex);
        job->result = text;
        job->done = true;
        if (job->waiter)
            QMetaObject::invokeMethod(job->waiter, &QEventLoop::quit, Qt::QueuedConnection);
    }
    SealedPage *page = job->page;
    job->page.clear();
    if (page) {
        m_busy.remove(page);
        // A page whose load never ended may have scripts that never yield: its renderer goes
        // with it, so that it cannot hold up the pages after it.
        if (gaveUp || !job->loaded) {
            const qint64 pid = page->renderProcessPid();
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
            // The next page waits for a new renderer to start: that time is not its scripts'.
            m_warm = false;
            page->deleteLater();
        } else {
            // Each load leaves an entry holding its markup, and the engine keeps documents of
            // earlier entries alive for going back: a kept page would grow with every render.
            page->history()->clear();
            m_idle.push_back(page);
        }
    }
    --m_active;
    ++(gaveUp ? m_givenUp : m_rendered);
    startNext();
    if (m_active == 0)
        m_idleEnd.start();
}
