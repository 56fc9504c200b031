#pragma once

#include "PlaceCatalog.h"

#include <QString>
#include <QStringList>

struct ServiceOptions
{
    quint16 port = 0;
    quint16 tlsPort = 0;
    quint64 seed = 1;
    int size = 250;
    int latencyMs = 0;
    int siteDelayMs = 0; // before every page of a web site, on top of latencyMs
    int deadSitesPercent = 0;
    int siteHosts = 1; // web sites on 127.0.0.1 to 127.0.0.N
    // A query that finds more places than this is cut as a busy server cuts it (0: no limit).
    int overpassLimit = 0;
    Profile profile = Profile::Mixed;
    QStringList keys;
    QStringList refusedKeys;
    QString token = QStringLiteral("SAMPLETOKEN");
    QString offerVersion = QStringLiteral("2.22");
    QString writeConfig;
    bool log = false;
};

// Reads the command line; false with a message for a usage error.
bool parseServiceOptions(const QStringList &arguments, ServiceOptions &options, QString &error);
