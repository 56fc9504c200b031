#pragma once

#include "net/PageDownloader.h"

#include <QByteArray>
#include <QString>

class PlaceSourceContext;

// The requests of the Overture directory (its catalog and its place files), through the
// program's one client: the proxy modes hold, Stop ends a transfer at once, and every request
// has a limit of time of its own. A file store is no web site: no random pause, and a 5xx or a
// 429 is asked again after the wait the answer names (else 10, 30 and 60 s), as the other
// directories do.
class OvertureFetcher final
{
public:
    enum class Outcome { Ok, Stopped, Failed };

    static constexpr int kReadTimeoutMs = 30000;
    static constexpr int kRequestTimeoutMs = 180000;

    explicit OvertureFetcher(PlaceSourceContext &context)
        : m_context(context)
    { }

    // A document of the catalog.
    Outcome document(const QString &url, QByteArray &body, QString &cause);
    // The headers of a file (HEAD).
    Outcome head(const QString &url, PageResult &result, QString &cause);
    // length bytes from offset (offset < 0: the last length bytes), raw.
    Outcome range(
        const QString &url, qint64 offset, qint64 length, PageResult &result, QString &cause);

    // The length of a second in the waits, in ms; 0 restores 1000. For tests.
    void setSecondOverride(int ms) { m_secondMs = ms > 0 ? ms : 1000; }
    // Bytes of bodies that came over the network so far.
    qint64 bytesReceived() const { return m_received; }

private:
    Outcome fetch(const PageRequest &request, PageResult &result, QString &cause);

    PlaceSourceContext &m_context;
    int m_secondMs = 1000;
    qint64 m_received = 0;
};
