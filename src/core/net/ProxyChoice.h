#pragma once

#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <functional>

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
    bool picked = false;  // some line was drawn in this attempt
    int index = -1;       // the line drawn last, as it stood in the list
    QString line;
    bool applied = false; // host and port below are to be used
    QString host;
    quint16 port = 0;
};

// Draws lines until one yields a host or a port. Lines without a colon, and lines whose host and
// port are both empty, are deleted from the list when drawn. draw(highest) returns a whole
// number from 0 to highest inclusive.
RandomProxyPick pickRandomProxy(QStringList &lines, const std::function<int(int)> &draw);
