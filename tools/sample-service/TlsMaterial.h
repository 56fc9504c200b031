#pragma once

#include <QSslConfiguration>
#include <QString>

// A certificate authority and a server certificate for 127.0.0.1 and localhost, made fresh at
// start with the openssl command (started directly, never through a shell). The authority's
// certificate is written to caFile so that clients can add it to their trusted roots.
struct TlsMaterial
{
    QString caFile;
    QSslConfiguration configuration;
};

bool makeTlsMaterial(const QString &folder, TlsMaterial &out, QString &error);
