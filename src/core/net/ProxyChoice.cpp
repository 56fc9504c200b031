/*
 * Chooses the proxy for a request and guards the list of random proxies against concurrent use.
 * RandomProxyList's methods hold one program-wide lock while they read or change a list, and the
 * pick they return keeps both index and text so that a later drop can find the line again. An
 * empty optional means a chosen proxy mode has nothing usable, while parameters with an empty host
 * become a direct connection in networkProxyFor.
 */
#include "ProxyChoice.h"

#include "settings/Settings.h"
#include "text/Random.h"
#include "text/UUtilities.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

QNetworkProxy networkProxyFor(const ProxyParameters &parameters)
{
    if (parameters.host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, parameters.host, parameters.port);
}

// Text that is no number or lies outside 1 to 65535 gives 80: "8080" stays 8080, "70000" becomes
// 80.
quint16 proxyPortOrDefault(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return 80;
    return quint16(value);
}

// Unusable lines are removed from the caller's list, so each failed round shortens it and the loop
// must end. If it empties, picked stays true with applied false. An applied pick can still have an
// empty host, which callers check.
RandomProxyPick pickRandomProxy(QStringList &lines, const std::function<int(int)> &draw)
{
    RandomProxyPick pick;
    while (!pick.applied && !lines.isEmpty()) {
        const int index = qBound(0, draw(int(lines.size()) - 1), int(lines.size()) - 1);
        pick.picked = true;
        pick.index = index;
        pick.line = lines.at(index);
        QStringList fields;
        SplitText(pick.line, QStringLiteral(":"), fields);
        // A line of colons only would be drawn again and again: it goes like a line without one.
        if (fields.size() < 2 || (fields.at(0).isEmpty() && fields.at(1).isEmpty())) {
            lines.removeAt(index);
            continue;
        }
        pick.applied = true;
        pick.host = fields.at(0);
        pick.port = proxyPortOrDefault(fields.at(1));
    }
    return pick;
}

namespace {

// One list in the program, so one lock for it.
QMutex &randomProxyLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

RandomProxyPick RandomProxyList::draw(QStringList &lines)
{
    const QMutexLocker locker(&randomProxyLock());
    return pickRandomProxy(lines, Random::upTo);
}

RandomProxyPick RandomProxyList::peek(const QStringList &lines)
{
    const QMutexLocker locker(&randomProxyLock());
    // Removals of unusable lines touch only this copy.
    QStringList copy = lines;
    return pickRandomProxy(copy, Random::upTo);
}

bool RandomProxyList::drop(QStringList &lines, const RandomProxyPick &pick)
{
    const QMutexLocker locker(&randomProxyLock());
    if (pick.picked && !lines.isEmpty()) {
        // The list may have changed since the draw, so the index counts only if it still holds the
        // same text; otherwise the first equal line goes.
        if (pick.index >= 0 && pick.index < lines.size() && lines.at(pick.index) == pick.line)
            lines.removeAt(pick.index);
        else
            lines.removeOne(pick.line);
    }
    return lines.isEmpty();
}

void RandomProxyList::reconcile(QStringList &programs, QStringList &readers, QStringList &known)
{
    const QMutexLocker locker(&randomProxyLock());
    // Counts per text how many copies the readers lost since known: known A, A, B and readers A, B
    // give A 1 and B 0, so one A leaves programs. Lines the readers gained count negative and are
    // ignored.
    QHash<QString, qsizetype> dropped;
    for (const QString &line : std::as_const(known))
        ++dropped[line];
    for (const QString &line : std::as_const(readers))
        --dropped[line];
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        for (qsizetype n = 0; n < it.value(); ++n)
            programs.removeOne(it.key());
    }
    readers = programs;
    known = programs;
}

QStringList RandomProxyList::copy(const QStringList &lines)
{
    const QMutexLocker locker(&randomProxyLock());
    return lines;
}

std::optional<ProxyParameters> proxyForSingleRequest(const Settings &settings)
{
    ProxyParameters proxy;
    // The first mode set wins, in the order none, fixed, random.
    if (settings.rNoProxy)
        return proxy;
    if (settings.rUseProxy) {
        if (settings.eHost.isEmpty() || settings.ePort.isEmpty())
            return std::nullopt;
        proxy.host = settings.eHost;
        proxy.port = proxyPortOrDefault(settings.ePort);
        proxy.basicAuthentication = settings.rAuthentification;
        if (settings.rAuthentification) {
            proxy.userName = settings.eUserName;
            proxy.password = settings.ePassword;
        }
        return proxy;
    }
    if (settings.rRandomProxy) {
        const RandomProxyPick pick = RandomProxyList::peek(settings.eRandomProxies);
        if (!pick.applied || pick.host.isEmpty())
            return std::nullopt;
        proxy.host = pick.host;
        proxy.port = pick.port;
        return proxy;
    }
    return proxy;
}
