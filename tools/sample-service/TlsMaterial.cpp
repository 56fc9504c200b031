/*
 * Builds throwaway TLS credentials by writing two openssl configuration files, running the openssl
 * program three times and loading the results into Qt. The steps depend on each other through
 * files in one folder: the first run makes ca.key and ca.pem, the second server.key and
 * server.csr, and the third signs that request with the authority's key to give server.pem. Each
 * step returns false with a message in error, which ends the sequence at once. The caller's
 * structure is filled in only after everything has been read back, so a failure leaves it as it
 * was.
 */
#include "TlsMaterial.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// A short write counts as a failure just like a failed open, and both take their message from the
// same QFile.
bool writeText(const QString &path, const QByteArray &text, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// Runs one openssl command to its end, blocking the caller. The working directory is the folder,
// which is why the arguments can use bare names such as ca.pem. The channels are merged because
// openssl reports its errors on stderr, and readAll() below must pick them up.
bool openssl(const QString &folder, const QStringList &arguments, QString &error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // The limit is 60000 ms, one minute for each command, not for the whole sequence.
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        error = QStringLiteral("openssl: ") + process.errorString();
        return false;
    }
    // An exit code means something only after a normal exit, so a crash is tested first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QStringLiteral("openssl %1 failed: %2")
                    .arg(arguments.value(0), QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

// Own configuration files, so that the system's openssl.cnf adds nothing unexpected.
constexpr char caConfig[] = "[req]\n"
                            "distinguished_name = dn\n"
                            "prompt = no\n"
                            "x509_extensions = ca_ext\n"
                            "[dn]\n"
                            "CN = Quorvex Sample Service CA\n"
                            "[ca_ext]\n"
                            "basicConstraints = critical,CA:TRUE\n"
                            "keyUsage = critical,keyCertSign,cRLSign\n"
                            "subjectKeyIdentifier = hash\n";

// The request step does not refer to [server_ext]. The signing step names that section itself with
// -extfile and -extensions, so renaming it means changing both places.
constexpr char serverConfig[] = "[req]\n"
                                "distinguished_name = dn\n"
                                "prompt = no\n"
                                "[dn]\n"
                                "CN = localhost\n"
                                "[server_ext]\n"
                                "basicConstraints = critical,CA:FALSE\n"
                                "keyUsage = critical,digitalSignature,keyEncipherment\n"
                                "extendedKeyUsage = serverAuth\n"
                                "subjectAltName = IP:127.0.0.1,DNS:localhost\n"
                                "authorityKeyIdentifier = keyid\n";

} // namespace

bool makeTlsMaterial(const QString &folder, TlsMaterial &out, QString &error)
{
    // With -nodes the keys are written unencrypted, so openssl asks for no passphrase and QSslKey
    // can load the server key without one.
    const QStringList newEcKey { QStringLiteral("-newkey"), QStringLiteral("ec"),
        QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
        QStringLiteral("-nodes") };
    if (!writeText(folder + QStringLiteral("/ca.cnf"), caConfig, error)
        || !writeText(folder + QStringLiteral("/server.cnf"), serverConfig, error))
        return false;
    if (!openssl(folder,
            QStringList { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-config"),
                QStringLiteral("ca.cnf") }
                + newEcKey
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                    QStringLiteral("-out"), QStringLiteral("ca.pem"), QStringLiteral("-days"),
                    QStringLiteral("30") },
            error))
        return false;
    if (!openssl(folder,
            QStringList { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-config"),
                QStringLiteral("server.cnf") }
                + newEcKey
                + QStringList { QStringLiteral("-keyout"), QStringLiteral("server.key"),
                    QStringLiteral("-out"), QStringLiteral("server.csr") },
            error))
        return false;
    // Each run makes a new authority under the same name, so a fixed serial would give different
    // certificates the same issuer and serial pair.
    const QString serial = QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!openssl(folder,
            { QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-set_serial"),
                serial, QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-out"),
                QStringLiteral("server.pem"), QStringLiteral("-extfile"),
                QStringLiteral("server.cnf"), QStringLiteral("-extensions"),
                QStringLiteral("server_ext") },
            error))
        return false;

    const auto certificates = QSslCertificate::fromPath(folder + QStringLiteral("/server.pem"));
    const auto authority = QSslCertificate::fromPath(folder + QStringLiteral("/ca.pem"));
    QFile keyFile(folder + QStringLiteral("/server.key"));
    if (certificates.isEmpty() || authority.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the certificates made in ") + folder;
        return false;
    }
    // The algorithm must match newEcKey: a key of another type, such as RSA, would come out null
    // here.
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        error = QStringLiteral("cannot read the server key made in ") + folder;
        return false;
    }
    out.caFile = folder + QStringLiteral("/ca.pem");
    out.configuration = QSslConfiguration::defaultConfiguration();
    // The server's own certificate has to come first, followed by its issuer.
    out.configuration.setLocalCertificateChain({ certificates.first(), authority.first() });
    out.configuration.setPrivateKey(key);
    // Clients are not asked for a certificate of their own.
    out.configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    out.configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return true;
}
