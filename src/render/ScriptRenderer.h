#pragma once

#include "RenderChannel.h"
#include "mail/ScriptRunner.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class QProcess;

// The sealed page of both programs: hands a fetched page to the page helper (quorvex-render),
// which runs the page's own scripts off screen in a web engine without any way out, and gives
// back the document they leave. Lives on the GUI thread; the harvest calls it from there or
// from a site reader's thread and waits in its own loop. The helper starts with the first page
// that needs it and ends once no page has been asked for a while, its engine's processes with
// it; this program never starts a web engine for pages.
class ScriptRenderer final : public QObject, public ScriptRunner
{
    Q_OBJECT

public:
    explicit ScriptRenderer(QObject *parent = nullptr);
    ~ScriptRenderer() override;

    QString renderedText(
        const QString &html, const QUrl &url, const std::function<bool()> &stop) override;

    // How long a page's scripts may run before its document is read, and how long the read may
    // take before the page is given up.
    void setTimeLimits(int runMs, int readMs);
    static constexpr int kPagesAtOnce = 3;
    // The time the pages that start the helper's engine get on top, once per start.
    static constexpr int kColdStartMs = RenderChannel::kColdStartMs;
    // The helper ends once no page has been asked for this long.
    static constexpr int kKeepIdleMs = 30000;
    void setKeepIdleMs(int ms) { m_idleEnd.setInterval(ms); }
    // Larger markup is not rendered.
    static constexpr qsizetype kMaxMarkup = 2 * 1000 * 1000 - 64 * 1024;

    // Whether the engine's sandbox can protect the machine from page scripts: not for root,
    // unless the user turned the sandbox off themselves.
    static bool sandboxUsable();
    static QString sandboxNotice();
    // Where the page helper is, or empty.
    static QString helperPath();

    // Requests refused so far by every page (the proof that nothing was fetched).
    int refusedRequests() const { return m_refusedBefore + m_refusedNow; }
    // Pages rendered, pages given up and renderers ended for their memory since the start.
    int rendered() const { return m_rendered; }
    int givenUp() const { return m_givenUp; }
    int endedForMemory() const { return m_endedForMemory; }
    // Whether the helper runs now, and whether the one last started had no network at all.
    bool helperRunning() const;
    bool helperOffTheNetwork() const { return m_offTheNetwork; }
    // The helper's process id while it runs (0 otherwise).
    qint64 helperProcessId() const;

signals:
    // Said once when page scripts cannot run at all.
    void notice(const QString &text);

private:
    struct Job;
    void send(const std::shared_ptr<Job> &job);
    void cancel(quint32 id);
    void received();
    void helperEnded();
    void endHelper();
    bool ensureHelper();
    void tellOnce(const QString &text);

    int m_runMs = 2000;
    int m_readMs = 1500;
    QProcess *m_process = nullptr;
    RenderChannel m_channel;
    QHash<quint32, std::shared_ptr<Job>> m_jobs;
    quint32 m_nextId = 0;
    QTimer m_idleEnd;
    int m_rendered = 0;
    int m_givenUp = 0;
    int m_endedForMemory = 0;
    int m_refusedBefore = 0;
    int m_refusedNow = 0;
    bool m_noticeGiven = false;
    bool m_offTheNetwork = false;
};
