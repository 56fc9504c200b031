#include "ScriptRenderer.h"

#include "SealedPage.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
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
    // The GUI thread's own.
    QPointer<SealedPage> page;
    bool reading = false;
    bool finished = false;
    bool loaded = false;
};

ScriptRenderer::ScriptRenderer(QObject *parent)
    : QObject(parent)
{ }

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
        || qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"));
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
    QMetaObject::invokeMethod(this, [this, job] { enqueue(job); }, Qt::QueuedConnection);

    // The caller's own loop: a site reader's thread keeps answering its Stop, the GUI thread
    // keeps its window alive, and the engine runs on the GUI thread meanwhile.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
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
    loop.exec();
    QMutexLocker locker(&job->mutex);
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
        ++m_active;
        auto *page = new SealedPage(m_profile, this);
        job->page = page;
        connect(page, &QWebEnginePage::loadFinished, this, [this, job] {
            m_warm = true;
            job->loaded = true;
            read(job);
        });
        connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, job] { finish(job, {}, true); });
        // Scripts that keep the page from finishing get this long; the engine's first start
        // (its processes being made) does not count against the first pages.
        QTimer::singleShot(m_warm ? m_runMs : std::max(m_runMs, kColdStartMs), page,
            [this, job] { read(job); });
        page->setHtml(job->html, job->url);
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
    QTimer::singleShot(m_warm ? m_readMs : std::max(m_readMs, kColdStartMs), job->page,
        [this, job] {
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
    }
    // A page whose load never ended may have scripts that never yield: its renderer goes with
    // it, so that it cannot hold up the pages after it.
    if (job->page && (gaveUp || !job->loaded)) {
        const qint64 pid = job->page->renderProcessPid();
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
        // The next page waits for a new renderer to start: that time is not its scripts'.
        m_warm = false;
    }
    if (job->page)
        job->page->deleteLater();
    job->page.clear();
    --m_active;
    ++(gaveUp ? m_givenUp : m_rendered);
    startNext();
}
