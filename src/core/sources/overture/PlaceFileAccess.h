#pragma once

#include "parquet/ParquetReader.h"
#include "sources/overture/OvertureFetcher.h"
#include "sources/overture/StacCatalog.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class OvertureCache;

// A part of a file: its offset and length.
struct ByteSpan
{
    qint64 offset = 0;
    qint64 length = 0;
    qint64 end() const { return offset + length; }
};

// The spans to request for the wanted ones: sorted, overlapping ones merged, and neighbours
// less than gap apart joined into one, no joined span over limit unless a wanted one is.
QList<ByteSpan> joinedSpans(QList<ByteSpan> wanted, qint64 gap, qint64 limit);

// The total of a 206 answer's Content-Range ("bytes 0-99/1234"); -1 when unreadable or "*".
qint64 contentRangeTotal(const QByteArray &contentRange);
// The first byte of a 206 answer's Content-Range; -1 when unreadable.
qint64 contentRangeFirst(const QByteArray &contentRange);

// The bytes of one place file: a local one read directly, an https one by range requests
// through the fetcher, each part first looked up in the cache and kept there once read. The
// version of the file seen when it was opened is the one read: an answer of another length or
// modification (or a 416) says the file changed under the reading.
class PlaceFileAccess final
{
public:
    enum class Outcome { Ok, Stopped, Failed, Changed };

    // Ranges closer than this are asked as one; no request asks for more than the limit.
    static constexpr qint64 kJoinGapBytes = 4 * 1024;
    static constexpr qint64 kRequestLimitBytes = 16 * 1024 * 1024;

    PlaceFileAccess(OvertureFetcher &fetcher, OvertureCache *cache, QString address);
    ~PlaceFileAccess();

    // Learns the file's size and version (a HEAD request, or the local file's own).
    Outcome open(QString &cause);
    qint64 size() const { return m_size; }
    const QString &address() const { return m_address; }

    // The last length bytes of the file (no more than it has), by one suffix request.
    Outcome tail(qint64 length, QByteArray &bytes, QString &cause);
    // Brings these spans into memory, joined into as few requests as the join rule allows;
    // what the cache holds is not asked for.
    Outcome fetch(const QList<ByteSpan> &spans, QString &cause);
    // What fetch brought into memory, by offset.
    const parquet::ByteMap &held() const { return m_held; }
    // Bytes of a span: from memory when fetched, else fetched now.
    Outcome read(ByteSpan span, QByteArray &bytes, QString &cause);
    // Called after every read that was not served from memory or the cache.
    void setReadReport(std::function<void()> report) { m_report = std::move(report); }
    // Forgets what is held in memory.
    void release() { m_held.clear(); }

    // Bytes that came from the network or the local file, and those served by the cache.
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 bytesFromCache() const { return m_bytesFromCache; }

private:
    bool isLocal() const { return m_local != nullptr; }
    // suffix: asked as the file's last span.length bytes, which span is.
    Outcome request(ByteSpan span, QByteArray &bytes, QString &cause, bool suffix = false);
    bool sameVersion(const PageResult &result) const;
    bool heldSpan(ByteSpan span, QByteArray &bytes) const;
    void hold(qint64 offset, QByteArray bytes);

    OvertureFetcher &m_fetcher;
    OvertureCache *m_cache;
    QString m_address;
    std::unique_ptr<QFile> m_local;
    qint64 m_size = -1;
    QByteArray m_modified; // Last-Modified, else ETag
    QString m_key;
    parquet::ByteMap m_held;
    qint64 m_bytesRead = 0;
    qint64 m_bytesFromCache = 0;
    std::function<void()> m_report;
};
