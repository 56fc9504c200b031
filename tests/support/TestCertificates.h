#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A certificate authority and a server identity signed by it, made fresh at test time. The
// server certificate names 127.0.0.1 and localhost.
struct TestCertificates
{
    QSslCertificate caCertificate;
    QSslCertificate serverCertificate;
    QSslKey serverKey;
    QByteArray caPem;

    // commonName distinguishes authorities made in the same test.
    static TestCertificates make(const QString &commonName = QStringLiteral("Quorvex Test CA"));
    // Writes the authority's certificate as PEM into fileName; false when it cannot.
    bool writeCaFile(const QString &fileName) const;
    bool isValid() const { return !caCertificate.isNull() && !serverCertificate.isNull() && !serverKey.isNull(); }
};
