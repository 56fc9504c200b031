#pragma once

#include <QString>
#include <QStringList>

struct ServiceEndpoints
{
    quint16 httpPort = 0;
    quint16 tlsPort = 0;
    QStringList geocodingKeys;
    QString caFile; // the authority's certificate as made at start
};

// Writes CONFIG/Velmora/Quorvex/services.ini pointing every endpoint at the service, with a copy
// of the authority's certificate beside it, so that XDG_CONFIG_HOME=CONFIG runs the program
// offline. A settings.dat is written only when there is none: it sets the random pause to 0 and
// switches web-site harvesting on, which is what a trial run wants; an existing one is kept.
bool writeServiceConfig(
    const QString &configHome, const ServiceEndpoints &endpoints, QString &iniPath, QString &error);
