#include "OvertureFetcher.h"

#include "sources/DirectoryFailure.h"
#include "sources/PlaceSourceContext.h"
#include "sources/osm/OsmPlaceSource.h"

#include <QDateTime>

namespace {

bool isRetried(int status)
{
    return status == 429 || status >= 500;
}

// A request to the file store: the bytes as sent, no pause (the pause is meant for web sites), the
// store's own limits of time.
PageRequest fileRequest(const QString &url)
{
    PageRequest request;
    request.url = url;
    request.raw = true;
    request.noPause = true;
    request.readTimeoutMs = OvertureFetcher::kReadTimeoutMs;
    request.totalTimeoutMs = OvertureFetcher::kRequestTimeoutMs;
    return request;
}

} // namespace

bool OvertureFetcher::wait(qint64 ms)
{
    return waitUnlessStopped(m_context, ms);
}

OvertureFetcher::Outcome OvertureFetcher::fetch(
    const PageRequest &request, PageResult &result, QString &cause)
{
    PageDownloader &http = m_context.IdHTTP1();
    for (int retry = 0;; ++retry) {
        if (m_context.shouldStop())
            return Outcome::Stopped;
        result = http.download(request);
        m_received += result.data.size() + result.body.size();
        if (m_context.shouldStop() || result.failure == PageResult::Failure::Stopped)
            return Outcome::Stopped;
        if (result.ok)
            return Outcome::Ok;
        const int status = result.status;
        if (status == 0) {
            cause = result.failure == PageResult::Failure::Proxy
                ? QStringLiteral("could not be reached through the proxy.")
                : QStringLiteral("could not be reached.");
            return Outcome::Failed;
        }
        if (!isRetried(status)) {
            cause = failedRequestCause(status) + QLatin1Char('.');
            return Outcome::Failed;
        }
        if (retry >= int(std::size(kBusyWaits))) {
            cause = QStringLiteral("is still busy after %1 tries.").arg(std::size(kBusyWaits));
            return Outcome::Failed;
        }
        qint64 seconds = retryAfterSeconds(result.retryAfter, QDateTime::currentDateTimeUtc());
        if (seconds < 0)
            seconds = kBusyWaits[retry];
        m_context.setStatusText(0,
            QStringLiteral("Directory busy, trying again in %1 seconds...")
                .arg(QString::number(seconds)));
        if (!wait(seconds * m_secondMs))
            return Outcome::Stopped;
    }
}

OvertureFetcher::Outcome OvertureFetcher::document(
    const QString &url, QByteArray &body, QString &cause)
{
    const PageRequest request = fileRequest(url);
    PageResult result;
    const Outcome outcome = fetch(request, result, cause);
    body = result.data;
    return outcome;
}

OvertureFetcher::Outcome OvertureFetcher::head(
    const QString &url, PageResult &result, QString &cause)
{
    PageRequest request = fileRequest(url);
    request.head = true;
    return fetch(request, result, cause);
}

OvertureFetcher::Outcome OvertureFetcher::range(
    const QString &url, qint64 offset, qint64 length, PageResult &result, QString &cause)
{
    PageRequest request = fileRequest(url);
    request.rangeOffset = offset;
    request.rangeLength = length;
    return fetch(request, result, cause);
}
