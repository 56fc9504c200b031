#pragma once

#include "RenderChannel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWebEngineProfile;
class RefuseEverything;
class SealedPage;
class MarkupScheme;

// The page helper's engine: renders the pages the program sends on a few sealed pages kept
// between renders, and answers each with the document of its own load or nothing. A page that
// does not come back clean after a render (an unload handler that never returns), a renderer
// whose scripts never yield, and a renderer that grows past kMaxRendererBytes are ended.
class SealedEngine final : public QObject
{
    Q_OBJECT

public:
    using Reply = std::function<void(const RenderMessage &)>;
    explicit SealedEngine(Reply reply, QObject *parent = nullptr);
    ~SealedEngine() override;

    void handle(const RenderMessage &message);

    static constexpr int kPagesAtOnce = 3;
    // The time the pages that start the engine get on top, once per start of the helper.
    static constexpr int kColdStartMs = RenderChannel::kColdStartMs;
    // How long a page may take to leave its document after a render.
    static constexpr int kCleanMs = 2000;
    // A renderer past this much resident memory is ended with its pages.
    static constexpr qint64 kMaxRendererBytes = 512ll * 1024 * 1024;

private:
    struct Job;
    void startNext();
    SealedPage *takePage();
    void read(const std::shared_ptr<Job> &job);
    void finish(
        const std::shared_ptr<Job> &job, RenderMessage::Outcome outcome, const QString &text = {});
    void clean(SealedPage *page);
    void discard(SealedPage *page);
    void watchMemory();

    Reply m_reply;
    RefuseEverything *m_interceptor = nullptr;
    MarkupScheme *m_scheme = nullptr;
    QWebEngineProfile *m_profile = nullptr;
    std::deque<std::shared_ptr<Job>> m_waiting;
    std::vector<SealedPage *> m_idle;
    QHash<SealedPage *, quint64> m_cleaning; // each with the number of its cleaning
    QHash<SealedPage *, std::shared_ptr<Job>> m_busy;
    QHash<quint32, std::shared_ptr<Job>> m_jobs;
    QTimer m_memoryWatch;
    bool m_warm = false; // a page has loaded or ended since the helper started
    quint64 m_cleanings = 0;
};
