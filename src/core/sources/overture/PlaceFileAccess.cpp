/*
 * Gives out byte spans of one file, from disk or over HTTP, and notices when a remote file changes
 * between requests. open must come first: it sets the size, version and cache key that the other
 * calls rely on. fetch works out which bytes are not yet in memory, takes what it can from the
 * cache and requests the rest in joined spans; read then serves from that memory and goes to
 * request only for what is not there. Every range answer passes through request, which checks it
 * before it reaches the cache or the caller.
 */
#include "PlaceFileAccess.h"

#include "sources/overture/OvertureCache.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

QList<ByteSpan> joinedSpans(QList<ByteSpan> wanted, qint64 gap, qint64 limit)
{
    wanted.removeIf([](const ByteSpan &span) { return span.length <= 0; });
    std::sort(wanted.begin(), wanted.end(),
        [](const ByteSpan &a, const ByteSpan &b) { return a.offset < b.offset; });
    QList<ByteSpan> joined;
    for (const ByteSpan &span : std::as_const(wanted)) {
        if (!joined.isEmpty()) {
            ByteSpan &last = joined.last();
            const qint64 end = std::max(last.end(), span.end());
            // With a gap of 4096, spans 0-1000 and 3000-4000 become one of 4000 bytes, the 2000
            // between them being read for nothing. The limit holds back only joins across a gap or
            // at a shared edge; spans that truly overlap are merged beyond it, so no byte is asked
            // twice.
            if (span.offset <= last.end() + gap && (end - last.offset <= limit || span.offset < last.end())) {
                last.length = end - last.offset;
                continue;
            }
        }
        joined.append(span);
    }
    return joined;
}

namespace {

const QRegularExpression &contentRangeForm()
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return form;
}

} // namespace

qint64 contentRangeTotal(const QByteArray &contentRange)
{
    const QRegularExpressionMatch match
        = contentRangeForm().match(QString::fromLatin1(contentRange));
    if (!match.hasMatch() || match.captured(3) == QLatin1String("*"))
        return -1;
    return match.captured(3).toLongLong();
}

qint64 contentRangeFirst(const QByteArray &contentRange)
{
    const QRegularExpressionMatch match
        = contentRangeForm().match(QString::fromLatin1(contentRange));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

PlaceFileAccess::PlaceFileAccess(OvertureFetcher &fetcher, OvertureCache *cache, QString address)
    : m_fetcher(fetcher)
    , m_cache(cache)
    , m_address(std::move(address))
{ }

PlaceFileAccess::~PlaceFileAccess() = default;

PlaceFileAccess::Outcome PlaceFileAccess::open(QString &cause)
{
    // Parts read under an earlier open may belong to another version, so they go before the size
    // and key are set anew.
    m_held.clear();
    if (!m_address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        && !m_address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
        auto file = std::make_unique<QFile>(m_address);
        if (!QFileInfo(m_address).isFile() || !file->open(QIODevice::ReadOnly)) {
            cause = QStringLiteral("cannot be opened.");
            return Outcome::Failed;
        }
        m_size = file->size();
        m_local = std::move(file);
        return Outcome::Ok;
    }
    PageResult result;
    switch (m_fetcher.head(m_address, result, cause)) {
    case OvertureFetcher::Outcome::Stopped:
        return Outcome::Stopped;
    case OvertureFetcher::Outcome::Failed:
        return Outcome::Failed;
    case OvertureFetcher::Outcome::Ok:
        break;
    }
    m_size = result.contentLength;
    if (m_size < 0) {
        cause = QStringLiteral("does not say its size.");
        return Outcome::Failed;
    }
    m_modified = !result.lastModified.isEmpty() ? result.lastModified : result.etag;
    // The key is made from the size and modification mark as well as the address, to keep parts of
    // different versions apart in the cache.
    m_key = OvertureCache::fileKey(m_address, m_size, m_modified);
    return Outcome::Ok;
}

bool PlaceFileAccess::sameVersion(const PageResult &result) const
{
    const QByteArray modified = !result.lastModified.isEmpty() ? result.lastModified : result.etag;
    // What an answer leaves out cannot contradict: a missing mark or total counts as the same
    // version, and only two known values that differ make a change.
    if (!m_modified.isEmpty() && !modified.isEmpty() && modified != m_modified)
        return false;
    if (result.wholeFile)
        return result.contentLength < 0 || result.contentLength == m_size;
    const qint64 total = contentRangeTotal(result.contentRange);
    return total < 0 || total == m_size;
}

PlaceFileAccess::Outcome PlaceFileAccess::request(
    ByteSpan span, QByteArray &bytes, QString &cause, bool suffix)
{
    if (isLocal()) {
        if (!m_local->seek(span.offset)) {
            cause = QStringLiteral("cannot be read.");
            return Outcome::Failed;
        }
        bytes = m_local->read(span.length);
        m_bytesRead += bytes.size();
        if (m_report)
            m_report();
        if (bytes.size() != span.length) {
            cause = QStringLiteral("is shorter than it says.");
            return Outcome::Failed;
        }
        return Outcome::Ok;
    }
    if (m_cache && m_cache->read(m_key, span.offset, span.length, bytes)) {
        m_bytesFromCache += bytes.size();
        return Outcome::Ok;
    }
    PageResult result;
    // -1 stands for a suffix range, the last span.length bytes. The span's own offset is still
    // what the answer is checked against and kept under.
    switch (m_fetcher.range(m_address, suffix ? -1 : span.offset, span.length, result, cause)) {
    case OvertureFetcher::Outcome::Stopped:
        return Outcome::Stopped;
    case OvertureFetcher::Outcome::Failed:
        // A range the file no longer has: it was cut or replaced since it was opened.
        return result.status == 416 ? Outcome::Changed : Outcome::Failed;
    case OvertureFetcher::Outcome::Ok:
        break;
    }
    m_bytesRead += result.data.size();
    if (m_report)
        m_report();
    // Tested before the range, status and length: a replaced file could fail those as well, and
    // must come out as Changed rather than Failed, so that a caller can tell it from a bad answer.
    if (!sameVersion(result))
        return Outcome::Changed;
    // A 206 must hold the asked bytes, no other.
    if (!result.wholeFile && result.status == 206
        && contentRangeFirst(result.contentRange) != span.offset) {
        cause = QStringLiteral("answered with another range than asked.");
        return Outcome::Failed;
    }
    if (result.status != 206 && !result.wholeFile) {
        cause = QStringLiteral("answered %1 to a range request.").arg(result.status);
        return Outcome::Failed;
    }
    if (result.data.size() != span.length) {
        cause = QStringLiteral("gave %1 bytes where %2 were asked.")
                    .arg(QString::number(result.data.size()), QString::number(span.length));
        return Outcome::Failed;
    }
    bytes = std::move(result.data);
    // Only bytes that passed every check are kept, so a refused answer is not served again from
    // the cache.
    if (m_cache)
        m_cache->keep(m_key, span.offset, bytes);
    return Outcome::Ok;
}

PlaceFileAccess::Outcome PlaceFileAccess::tail(qint64 wanted, QByteArray &bytes, QString &cause)
{
    const qint64 length = std::min(wanted, m_size);
    if (length <= 0) {
        cause = QStringLiteral("is empty.");
        return Outcome::Failed;
    }
    return request({ m_size - length, length }, bytes, cause, true);
}

bool PlaceFileAccess::heldSpan(ByteSpan span, QByteArray &bytes) const
{
    // upper_bound gives the first part starting after the offset, so the one before it is the sole
    // candidate. With 100-200 held, a span of 20 bytes at 150 lies 50 into it and is copied; one
    // of 60 bytes would run past the end and is refused.
    auto it = m_held.upper_bound(span.offset);
    if (it == m_held.begin())
        return false;
    --it;
    const qint64 from = span.offset - it->first;
    if (from + span.length > it->second.size())
        return false;
    bytes = it->second.mid(from, span.length);
    return true;
}

PlaceFileAccess::Outcome PlaceFileAccess::fetch(const QList<ByteSpan> &spans, QString &cause)
{
    // Only the bytes not yet in memory are asked for.
    QList<ByteSpan> uncovered;
    for (const ByteSpan &span : spans) {
        qint64 from = span.offset;
        auto it = m_held.upper_bound(span.offset);
        if (it != m_held.begin())
            --it;
        // Walks the held parts and notes the gaps. With 100-200 and 300-400 held, a span 50-350
        // gives 50-100 and 200-300, and nothing after the loop since from is then 400.
        for (; it != m_held.end() && it->first < span.end() && from < span.end(); ++it) {
            const qint64 heldEnd = it->first + it->second.size();
            if (heldEnd <= from)
                continue;
            if (it->first > from)
                uncovered.append({ from, it->first - from });
            from = std::max(from, heldEnd);
        }
        if (from < span.end())
            uncovered.append({ from, span.end() - from });
    }
    QList<ByteSpan> missing;
    for (const ByteSpan &span : std::as_const(uncovered)) {
        QByteArray bytes;
        if (!isLocal() && m_cache && m_cache->read(m_key, span.offset, span.length, bytes)) {
            m_bytesFromCache += bytes.size();
            hold(span.offset, std::move(bytes));
            continue;
        }
        missing.append(span);
    }
    for (const ByteSpan &span : joinedSpans(missing, kJoinGapBytes, kRequestLimitBytes)) {
        QByteArray bytes;
        const Outcome outcome = request(span, bytes, cause);
        if (outcome != Outcome::Ok)
            return outcome;
        hold(span.offset, std::move(bytes));
    }
    return Outcome::Ok;
}

void PlaceFileAccess::hold(qint64 offset, QByteArray bytes)
{
    // The held parts never overlap or touch: a reader looks for a span in the part that starts
    // last before it, which must then hold all of it.
    qint64 start = offset;
    qint64 end = offset + bytes.size();
    auto first = m_held.upper_bound(offset);
    if (first != m_held.begin() && std::prev(first)->first + std::prev(first)->second.size() >= offset)
        --first;
    auto last = first;
    // Touching counts as overlapping. With 0-100 and 150-200 held, new bytes 100-150 take in both,
    // and the three become one part 0-200.
    while (last != m_held.end() && last->first <= end) {
        start = std::min<qint64>(start, last->first);
        end = std::max<qint64>(end, last->first + last->second.size());
        ++last;
    }
    if (first == last) {
        m_held.emplace(offset, std::move(bytes));
        return;
    }
    // Left uninitialised because the parts and the new bytes together cover it without a hole; the
    // new bytes are copied last and win where they overlap.
    QByteArray joined(end - start, Qt::Uninitialized);
    for (auto it = first; it != last; ++it)
        std::copy(it->second.cbegin(), it->second.cend(), joined.begin() + (it->first - start));
    std::copy(bytes.cbegin(), bytes.cend(), joined.begin() + (offset - start));
    m_held.erase(first, last);
    m_held.emplace(start, std::move(joined));
}

PlaceFileAccess::Outcome PlaceFileAccess::read(ByteSpan span, QByteArray &bytes, QString &cause)
{
    // Offsets taken from the file's own footer may be wrong, so they are tested before a request
    // is made from them. Bytes that were not in memory are handed out by this call without being
    // held.
    if (span.offset < 0 || span.length < 0 || span.end() > m_size) {
        cause = QStringLiteral("is shorter than its own footer says.");
        return Outcome::Failed;
    }
    if (heldSpan(span, bytes))
        return Outcome::Ok;
    return request(span, bytes, cause);
}
