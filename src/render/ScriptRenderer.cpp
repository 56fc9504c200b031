#include "ScriptRenderer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <unistd.h>

struct ScriptRenderer::Job
{
    quint32 id = 0;
    QString html;
    QUrl url;
    int runMs = 0;
    int readMs = 0;
    // Shared with the thread that waits for the text.
    QMutex mutex;
    bool done = false;
    bool cancelled = false;
    QString result;
    // The waiting thread's loop while it waits, woken as soon as the text is there.
    QEventLoop *waiter = nullptr;
};

ScriptRenderer::ScriptRenderer(QObject *parent)
    : QObject(parent)
{
    m_idleEnd.setSingleShot(true);
    m_idleEnd.setInterval(kKeepIdleMs);
    connect(&m_idleEnd, &QTimer::timeout, this, &ScriptRenderer::endHelper);
}

ScriptRenderer::~ScriptRenderer()
{
    if (m_process) {
        m_process->disconnect(this);
        // The helper ends by itself once its input closes; one that does not is ended.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(3000))
            m_process->kill();
        m_process->waitForFinished(3000);
        delete m_process;
    }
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

QString ScriptRenderer::helperPath()
{
    QStringList candidates;
#ifdef QUORVEX_RENDER_BUILD_PATH
    // A program run from its build folder uses the helper built with it.
    candidates << QStringLiteral(QUORVEX_RENDER_BUILD_PATH);
#endif
    candidates << QCoreApplication::applicationDirPath()
            + QStringLiteral("/../libexec/quorvex/quorvex-render")
               << QStringLiteral(QUORVEX_RENDER_INSTALL_PATH);
    for (const QString &candidate : candidates) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return file.canonicalFilePath();
    }
    return {};
}

bool ScriptRenderer::helperRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 ScriptRenderer::helperProcessId() const
{
    return helperRunning() ? m_process->processId() : 0;
}

void ScriptRenderer::tellOnce(const QString &text)
{
    QMetaObject::invokeMethod(this, [this, text] {
        if (!m_noticeGiven) {
            m_noticeGiven = true;
            emit notice(text);
        }
    });
}

QString ScriptRenderer::renderedText(
    const QString &html, const QUrl &url, const std::function<bool()> &stop)
{
    if (html.size() > kMaxMarkup)
        return {};
    if (!sandboxUsable()) {
        tellOnce(sandboxNotice());
        return {};
    }
    auto job = std::make_shared<Job>();
    job->html = html;
    job->url = url;
    job->runMs = m_runMs;
    job->readMs = m_readMs;
    QMetaObject::invokeMethod(
        this, [this, job] { send(job); }, Qt::QueuedConnection);

    // The caller's own loop: a site reader's thread keeps answering its Stop, the GUI thread
    // keeps its window alive meanwhile. The answer wakes it at once; the timer only asks Stop.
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
    if (!job->done) {
        // The helper stops spending time on a page nobody waits for.
        QMetaObject::invokeMethod(this, [this, job] {
            if (job->id != 0)
                cancel(job->id);
        });
        return {};
    }
    return job->result;
}

bool ScriptRenderer::ensureHelper()
{
    if (helperRunning())
        return true;
    const QString path = helperPath();
    if (path.isEmpty()) {
        tellOnce(QStringLiteral("Page scripts not run: the page helper quorvex-render is "
                                "not installed."));
        return false;
    }
    delete m_process;
    m_channel = RenderChannel();
    m_refusedBefore += m_refusedNow;
    m_refusedNow = 0;
    m_offTheNetwork = false;
    m_process = new QProcess(this);
    // The helper's complaints go where this program's go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ScriptRenderer::received);
    connect(m_process, &QProcess::finished, this, &ScriptRenderer::helperEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            helperEnded();
    });
    m_process->start(path, {});
    return true;
}

void ScriptRenderer::send(const std::shared_ptr<Job> &job)
{
    {
        QMutexLocker locker(&job->mutex);
        if (job->cancelled)
            return;
    }
    m_idleEnd.stop();
    if (!ensureHelper()) {
        QMutexLocker locker(&job->mutex);
        job->done = true;
        if (job->waiter)
            QMetaObject::invokeMethod(job->waiter, &QEventLoop::quit, Qt::QueuedConnection);
        return;
    }
    job->id = ++m_nextId;
    m_jobs.insert(job->id, job);
    RenderMessage message;
    message.kind = RenderMessage::Kind::Render;
    message.id = job->id;
    message.runMs = job->runMs;
    message.readMs = job->readMs;
    message.url = job->url.toString();
    message.text = std::move(job->html);
    job->html.clear();
    m_process->write(RenderChannel::frame(message));
}

void ScriptRenderer::cancel(quint32 id)
{
    if (!m_jobs.remove(id) || !helperRunning())
        return;
    RenderMessage message;
    message.kind = RenderMessage::Kind::Cancel;
    message.id = id;
    m_process->write(RenderChannel::frame(message));
    if (m_jobs.isEmpty())
        m_idleEnd.start();
}

void ScriptRenderer::received()
{
    if (!m_process)
        return;
    m_channel.append(m_process->readAllStandardOutput());
    while (const std::optional<RenderMessage> message = m_channel.next()) {
        if (message->kind == RenderMessage::Kind::Ready) {
            m_offTheNetwork = message->flag;
            continue;
        }
        if (message->kind != RenderMessage::Kind::Result)
            continue;
        m_refusedNow = message->refused;
        switch (message->outcome) {
        case RenderMessage::Outcome::Rendered:
            ++m_rendered;
            break;
        case RenderMessage::Outcome::TooLarge:
            ++m_endedForMemory;
            ++m_givenUp;
            break;
        default:
            ++m_givenUp;
        }
        const std::shared_ptr<Job> job = m_jobs.take(message->id);
        if (!job)
            continue;
        QMutexLocker locker(&job->mutex);
        if (message->outcome == RenderMessage::Outcome::Rendered)
            job->result = message->text;
        job->done = true;
        if (job->waiter)
            QMetaObject::invokeMethod(job->waiter, &QEventLoop::quit, Qt::QueuedConnection);
    }
    // Whatever speaks on the helper's output is not the helper any more.
    if (m_channel.broken())
        m_process->kill();
    if (m_jobs.isEmpty())
        m_idleEnd.start();
}

void ScriptRenderer::helperEnded()
{
    // Every page it held is given up; the next page starts a new helper.
    for (const std::shared_ptr<Job> &job : std::as_const(m_jobs)) {
        ++m_givenUp;
        QMutexLocker locker(&job->mutex);
        job->done = true;
        if (job->waiter)
            QMetaObject::invokeMethod(job->waiter, &QEventLoop::quit, Qt::QueuedConnection);
    }
    m_jobs.clear();
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
}

void ScriptRenderer::endHelper()
{
    if (!m_jobs.isEmpty() || !helperRunning())
        return;
    // It ends by itself once its input closes, its engine's processes with it; the next page
    // starts a new one.
    QProcess *process = m_process;
    m_process = nullptr;
    m_refusedBefore += m_refusedNow;
    m_refusedNow = 0;
    process->disconnect(this);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->closeWriteChannel();
    QTimer::singleShot(5000, process, [process] { process->kill(); });
}
