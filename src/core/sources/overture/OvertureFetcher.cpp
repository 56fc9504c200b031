/*
 * Sends the requests for catalog documents, file headers and byte ranges. The three public methods
 * differ only in the request they build on fileRequest(); all go through fetch(), which downloads,
 * sorts the answer into an outcome and repeats while the service is busy. The cause is written
 * only for failures, as the end of a sentence that the caller begins.
 */
#include "OvertureFetcher.h"

#include "sources/DirectoryFailure.h"
#include "sources/PlaceSourceContext.h"

namespace {

// Statuses that may pass with waiting. Others, such as 404, end the request at once.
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

OvertureFetcher::Outcome OvertureFetcher::fetch(
    const PageRequest &request, PageResult &result, QString &cause)
{
    PageDownloader &http = m_context.IdHTTP1();
    // The loop has no bound of its own: waitForBusyService() gets the number of the retry and ends
    // it with TriesUsedUp.
    for (int retry = 0;; ++retry) {
        if (m_context.shouldStop())
            return Outcome::Stopped;
        result = http.download(request);
        // Counted before the outcome is known, so the bodies of failed and repeated attempts are
        // included.
        m_received += result.data.size() + result.body.size();
        // Tested before ok, so a download that completes just as Stop comes is still reported as
        // stopped.
        if (m_context.shouldStop() || result.failure == PageResult::Failure::Stopped)
            return Outcome::Stopped;
        if (result.ok)
            return Outcome::Ok;
        const int status = result.status;
        // Without a status there was no HTTP answer, hence no Retry-After to follow: this fails
        // without a retry.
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
        switch (waitForBusyService(m_context, retry, result.retryAfter, m_secondMs, cause)) {
        case BusyWait::TriesUsedUp:
            return Outcome::Failed;
        case BusyWait::Stopped:
            return Outcome::Stopped;
        case BusyWait::Waited:
            break;
        }
    }
}

OvertureFetcher::Outcome OvertureFetcher::document(
    const QString &url, QByteArray &body, QString &cause)
{
    const PageRequest request = fileRequest(url);
    PageResult result;
    const Outcome outcome = fetch(request, result, cause);
    // Copied whatever the outcome, so body is meaningful only after Ok.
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
