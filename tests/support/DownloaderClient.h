#pragma once

#include "net/PageDownloader.h"
#include "search/RunFlags.h"
#include "settings/Settings.h"

#include <QList>
#include <QStringList>

// A page downloader with settings and run flags of its own, no random pause, and a record of
// the status texts and gauge positions it reported.
struct DownloaderClient
{
    Settings settings;
    RunFlags flags;
    PageDownloader downloader { settings, flags.ShouldStop };
    QStringList statuses;
    QList<int> gauge;

    DownloaderClient()
    {
        settings.eRandom = QStringLiteral("0");
        QObject::connect(&downloader, &PageDownloader::statusTextChanged, &downloader,
            [this](const QString &t) { statuses.append(t); });
        QObject::connect(&downloader, &PageDownloader::gaugeChanged, &downloader,
            [this](int p) { gauge.append(p); });
    }
    void useOneProxy(const QString &host, const QString &port)
    {
        settings.rNoProxy = false;
        settings.rUseProxy = true;
        settings.eHost = host;
        settings.ePort = port;
    }
    void useRandomProxies(const QStringList &lines)
    {
        settings.rNoProxy = false;
        settings.rRandomProxy = true;
        settings.eRandomProxies = lines;
    }
};
