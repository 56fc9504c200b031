/*
 * Turns the ports, keys and certificate path of a running service into a configuration folder. The
 * steps run in order (folder, certificate copy, service addresses, first settings), and the first
 * failure ends the call with its reason in the error text, leaving files saved earlier in place.
 * Each file goes through one helper that replaces it whole or not at all.
 */
#include "ConfigWriter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

bool save(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile file(path);
    // The checks stop at the first failure, so a short write is never committed: QSaveFile then
    // drops its temporary file and a previous file at this path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool writeServiceConfig(
    const QString &configHome, const ServiceEndpoints &endpoints, QString &iniPath, QString &error)
{
    // Made absolute because the certificate path written into the ini is built from it and must
    // not depend on the reader's working directory.
    const QString folder = QDir(configHome).absoluteFilePath(QStringLiteral("Velmora/Quorvex"));
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    const QString caCopy = folder + QStringLiteral("/sample-service-ca.pem");
    QFile ca(endpoints.caFile);
    if (!ca.open(QIODevice::ReadOnly)) {
        error = endpoints.caFile + QStringLiteral(": ") + ca.errorString();
        return false;
    }
    if (!save(caCopy, ca.readAll(), error))
        return false;

    const QByteArray http = "http://127.0.0.1:" + QByteArray::number(endpoints.httpPort);
    const QByteArray https = "https://127.0.0.1:" + QByteArray::number(endpoints.tlsPort);
    QByteArray ini;
    ini += "; Written by the Quorvex sample service: every address points at 127.0.0.1.\n";
    ini += "[geocoding]\n";
    ini += "url=" + https + "/maps/api/geocode/json\n";
    // Keys a and b give "keys=a,b"; an empty list leaves the value blank.
    ini += "keys=" + endpoints.geocodingKeys.join(QLatin1Char(',')).toUtf8() + "\n";
    ini += "[graph]\n";
    ini += "url=" + https + "/search\n";
    ini += "[signin]\n";
    ini += "token_page=" + http + "/token\n";
    ini += "app_id=\n";
    ini += "[links]\n";
    ini += "update_folder=" + http + "/updates/\n";
    ini += "tutorial=" + http + "/tutorial\n";
    ini += "affiliates=" + http + "/affiliates\n";
    ini += "protect_ip=" + http + "/protect-ip\n";
    ini += "[openstreetmap]\n";
    ini += "geocoding_url=" + http + "/nominatim/search\n";
    ini += "overpass_url=" + http + "/overpass/api/interpreter\n";
    ini += "contact=\n";
    ini += "[overture]\n";
    ini += "stac_url=" + https + "/stac/catalog.json\n";
    ini += "[dns]\n";
    ini += "doh_url=" + https + "/dns-query\n";
    ini += "[tls]\n";
    ini += "ca_file=" + caCopy.toUtf8() + "\n";
    // Set before saving, so the caller has the path even when the save fails.
    iniPath = folder + QStringLiteral("/services.ini");
    if (!save(iniPath, ini, error))
        return false;

    const QString settings = folder + QStringLiteral("/settings.dat");
    if (!QFile::exists(settings)
        && !save(settings,
            // The sample's mail domains are known only to its own DNS over HTTPS, which the
            // program asks through a proxy; without one it would ask the system's resolver.
            "<%%eRandom%%>0<%%/eRandom%%>\r\n<%%cExtractEmails%%>-1<%%/cExtractEmails%%>\r\n"
            "<%%cCheckMail%%>0<%%/cCheckMail%%>\r\n",
            error))
        return false;
    return true;
}
