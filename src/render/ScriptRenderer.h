#pragma once

#include "mail/ScriptRunner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

class QWebEngineProfile;
class RefuseEverything;
class SealedPage;

// The sealed page of both programs: runs a fetched page's own scripts off screen with every
// request refused and gives back the document they leave. Lives on the GUI thread; the harvest
// calls it from there or from a site reader's thread and waits in its own loop. At most a few
// pages render at once, and the engine starts only with the first page that needs it.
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
    // The time the pages that start the engine get on top.
    static constexpr int kColdStartMs = 20000;
    // Kept pages go once no page has been asked for this long.
    static constexpr int kKeepIdleMs = 30000;
    // Larger markup cannot be handed to the engine as a data address.
    static constexpr qsizetype kMaxMarkup = 2 * 1000 * 1000 - 64 * 1024;

    // Whether the engine's sandbox can protect the machine from page scripts: not for root,
    // unless the user turned the sandbox off themselves.
    static bool sandboxUsable();
    // Requests refused so far by every page (the proof that nothing was fetched).
    int refusedRequests() const;
    // Pages rendered and pages given up since the start.
    int rendered() const { return m_rendered; }
    int givenUp() const { return m_givenUp; }

    static QString sandboxNotice();

signals:
    // Said once when page scripts cannot run at all.
    void notice(const QString &text);

private:
    struct Job;
    void enqueue(const std::shared_ptr<Job> &job);
    void startNext();
    void read(const std::shared_ptr<Job> &job);
    void finish(const std::shared_ptr<Job> &job, const QString &text, bool gaveUp);
    void ensureEngine();
    SealedPage *takePage();
    void dropIdlePages();

    int m_runMs = 2000;
    int m_readMs = 1500;
    std::deque<std::shared_ptr<Job>> m_waiting;
    // Pages kept between renders, and the job each busy page renders.
    std::vector<SealedPage *> m_idle;
    QHash<SealedPage *, std::shared_ptr<Job>> m_busy;
    QTimer m_idleEnd;
    int m_active = 0;
    int m_rendered = 0;
    int m_givenUp = 0;
    bool m_noticeGiven = false;
    bool m_warm = false; // a page has loaded: the engine runs
    RefuseEverything *m_interceptor = nullptr;
    QWebEngineProfile *m_profile = nullptr;
};
