#include "ProxyChoice.h"

#include "text/UUtilities.h"

QNetworkProxy networkProxyFor(const ProxyParameters &parameters)
{
    if (parameters.host.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, parameters.host, parameters.port);
}

quint16 proxyPortOrDefault(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return 80;
    return quint16(value);
}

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
