#include "BrowserIntegration.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The desktop knows a program for web addresses: a browser named by $BROWSER, or a handler of
// the http scheme registered with the desktop.
bool hasHttpHandler()
{
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return false;
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"),
                          QStringLiteral("x-scheme-handler/http")});
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
            && !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool OpenURLInDefaultBrowser(const QString &URL)
{
    // Links come from the web: only web addresses are handed on, as one encoded argument, so no
    // address can become an option of the opener or the browser.
    const QUrl url(URL.trimmed(), QUrl::TolerantMode);
    if (!isWebAddress(url))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || !hasHttpHandler())
        return false;
    // Whether the browser then starts is the desktop's business; nothing is shown either way.
    QProcess::startDetached(opener, {QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded))});
    return true;
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
