#include "DirectoryFailure.h"

namespace {

QString reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 406:
        return QStringLiteral("Not Acceptable");
    case 408:
        return QStringLiteral("Request Timeout");
    case 410:
        return QStringLiteral("Gone");
    case 413:
        return QStringLiteral("Content Too Large");
    case 414:
        return QStringLiteral("URI Too Long");
    case 416:
        return QStringLiteral("Range Not Satisfiable");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 501:
        return QStringLiteral("Not Implemented");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}

} // namespace

SearchEnd directoryFailed(const QString &service, const QString &cause)
{
    return SearchEnd(
        QStringLiteral("Directory failed: the ") + service + QLatin1Char(' ') + cause, true);
}

QString failedRequestCause(int status)
{
    if (status == 0)
        return QStringLiteral("could not be reached");
    const QString reason = reasonPhrase(status);
    return QStringLiteral("answered ") + QString::number(status)
        + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
}
