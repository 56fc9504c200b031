#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The proxy parameters of the HTTP client. An empty host means that requests go out directly.
struct ProxyParameters
{
    QString host;
    quint16 port = 0;
    bool basicAuthentication = false;
    QString userName;
    QString password;

    bool operator==(const ProxyParameters &) const = default;
};

// The one place where proxy parameters become what the network layer uses: an HTTP proxy, or no
// proxy at all (never the system's). Credentials are not put here; the client answers the
// proxy's challenge itself, so that a wrong password fails instead of being retried.
QNetworkProxy networkProxyFor(const ProxyParameters &parameters);

// A port text read as a whole number; 80 when it is not one or lies outside 1..65535.
quint16 proxyPortOrDefault(const QString &text);

// The outcome of picking a line of the random-proxy list.
struct RandomProxyPick
{
    bool picked = false; // some line was drawn in this attempt
    int index = -1; // the line drawn last, as it stood in the list
    QString line;
    bool applied = false; // host and port below are to be used
    QString host;
    quint16 port = 0;
};

// Draws lines until one yields a host or a port. Lines without a colon, and lines whose host and
// port are both empty, are deleted from the list when drawn. draw(highest) returns a whole
// number from 0 to highest inclusive.
RandomProxyPick pickRandomProxy(QStringList &lines, const std::function<int(int)> &draw);

struct Settings;

// The random-proxy list of the settings as every downloader shares it: a draw and a drop each
// happen under one lock, so that downloaders on several threads never pick a line that another
// is deleting. The list itself stays a plain QStringList in the settings, which the settings
// dialog shows and saves.
class RandomProxyList
{
public:
    // Draws a proxy as a request of the search does: lines that do not read as a proxy are
    // deleted when drawn.
    static RandomProxyPick draw(QStringList &lines);
    // Draws a proxy from the list as it stands without changing it (single attempts).
    static RandomProxyPick peek(const QStringList &lines);
    // Deletes the line of pick, wherever it stands now (the list may have changed since the
    // draw), and nothing else. True when the list is empty afterwards.
    static bool drop(QStringList &lines, const RandomProxyPick &pick);
    // Brings the copy that the site readers of a run share in step with the program's own list,
    // which the user edits. known is the readers' copy as the last call left it: the lines the
    // readers have dropped since (proxies that failed them) are taken out of the program's list,
    // and the readers then read with the program's list as it stands, lines the user added or
    // removed included. Only a drop removes a line; an edit is never taken for one.
    static void reconcile(QStringList &programs, QStringList &readers, QStringList &known);
    // A copy of the list taken under the lock.
    static QStringList copy(const QStringList &lines);
};

// The proxy that a single request under the current settings goes through, with the mode
// applied from scratch: an empty host in the no-proxy mode; in the one-proxy mode eHost and ePort
// with the credentials when authentication is on; in the random mode one line drawn as peek()
// draws it. Empty when a proxy mode is chosen but gives no proxy to use.
std::optional<ProxyParameters> proxyForSingleRequest(const Settings &settings);
