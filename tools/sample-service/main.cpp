/*
 * Starts the sample service: it parses the options, makes the TLS material, opens the listening
 * ports, builds the catalogue and routes, and then enters the event loop. The server comes before
 * the routes it serves, because the catalogue needs its port numbers; the request handler
 * therefore reaches the routes through a reference to a pointer that is filled in later. What
 * other programs need to know is printed to stdout line by line, while failures go to stderr. The
 * exit code is 2 for bad options and 1 when a later step of the start fails.
 */
#include "ConfigWriter.h"
#include "HttpServer.h"
#include "PlaceCatalog.h"
#include "QuitOnSignal.h"
#include "SampleRoutes.h"
#include "ServiceOptions.h"
#include "TlsMaterial.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Flushes after each line, since stdout is block buffered when it goes to a pipe and a waiting
// reader would otherwise see nothing.
void say(FILE *stream, const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sample-service"));

    ServiceOptions options;
    QString error;
    if (!parseServiceOptions(QCoreApplication::arguments(), options, error)) {
        // A request for help also makes the parser return false, with the text to show in error,
        // so it is told apart here and ends with 0 on stdout.
        const bool help = QCoreApplication::arguments().contains(QStringLiteral("--help"))
            || QCoreApplication::arguments().contains(QStringLiteral("-h"));
        say(help ? stdout : stderr, error);
        return help ? 0 : 2;
    }

    // The folder is deleted with this object, so the path in tls.caFile is good only while main
    // runs.
    QTemporaryDir tlsFolder;
    TlsMaterial tls;
    if (!tlsFolder.isValid() || !makeTlsMaterial(tlsFolder.path(), tls, error)) {
        say(stderr, QStringLiteral("sample-service: ") + error);
        return 1;
    }

    // The catalogue writes the ports into its links, so it is made once both ports are known.
    std::unique_ptr<PlaceCatalog> catalog;
    // Declared after catalog and before server, so destruction runs in reverse: the server goes
    // first, then the routes its handler uses, then the catalogue they were built on.
    std::unique_ptr<SampleRoutes> routes;
    const SiteRules siteRules { options.siteHosts, options.deadSitesPercent };
    const QStringList siteHosts = siteHostAddresses(siteRules);
    std::unique_ptr<HttpServer> server;
    // The further site hosts take the port that the first one got; when another program holds it
    // there, a free port is looked for again (unless the port was given).
    for (int attempt = 0; !server; ++attempt) {
        server = std::make_unique<HttpServer>(
            [&routes](const HttpRequest &request) { return routes->handle(request); },
            options.latencyMs, options.log);
        if (!server->listenPlain(options.port, error)
            || !server->listenTls(options.tlsPort, tls.configuration, error)) {
            say(stderr, QStringLiteral("sample-service: ") + error);
            return 1;
        }
        if (!server->listenAlsoOn(siteHosts, error)) {
            // Attempts count from 0, so with port 0 the 21st failure in a row, at attempt 20, is
            // final. A given port fails on the first, as another pass would only ask for the same
            // one.
            if (options.port != 0 || attempt == 20) {
                say(stderr, QStringLiteral("sample-service: ") + error);
                return 1;
            }
            // Gives up the ports already held and makes the loop condition true again.
            server.reset();
        }
    }
    catalog = std::make_unique<PlaceCatalog>(options.seed, options.profile, options.size,
        server->plainPort(), server->tlsPort(), siteRules);
    routes = std::make_unique<SampleRoutes>(*catalog,
        GeocodingRules { options.seed, options.refusedKeys }, options.token, options.offerVersion);
    routes->setSiteDelay(options.siteDelayMs);
    routes->setOverpassLimit(options.overpassLimit);

    // Printed only once the ports are open and the routes exist, so a reader can take this line as
    // the sign to connect.
    say(stdout,
        QStringLiteral("listening http://127.0.0.1:%1 https://127.0.0.1:%2")
            .arg(server->plainPort())
            .arg(server->tlsPort()));
    say(stdout, QStringLiteral("ca ") + tls.caFile);
    if (!options.writeConfig.isEmpty()) {
        QString iniPath;
        if (!writeServiceConfig(options.writeConfig,
                { server->plainPort(), server->tlsPort(), options.keys, tls.caFile }, iniPath,
                error)) {
            say(stderr, QStringLiteral("sample-service: ") + error);
            return 1;
        }
        say(stdout, QStringLiteral("config ") + iniPath);
    }

    if (siteHosts.size() > 1)
        say(stdout, QStringLiteral("sites on %1 to %2").arg(siteHosts.first(), siteHosts.last()));

    // Leaving through exec() lets the destructors run, which removes the temporary folder.
    quitOnSignals(app);
    return app.exec();
}
