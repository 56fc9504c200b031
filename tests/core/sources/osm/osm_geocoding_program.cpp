// A second program for the tests of what every Quorvex on the machine shares: it searches the
// OpenStreetMap directory once for each location given, as a run of quorvex-cli would.
//   osm_geocoding_program GEOCODING_URL QUERY_URL SECOND_MS LOCATION...
#include "ScriptedPrompter.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmPlaceSource.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5)
        return 2;
    Settings settings;
    settings.eRandom = QStringLiteral("0");
    ServicesConfig services;
    services.nominatimUrl = arguments.at(1);
    services.overpassUrl = arguments.at(2);
    ResultModel results;
    ScriptedPrompter prompter;
    SearchSession session(settings, services, results, prompter);
    OsmPlaceSource source;
    source.setSecondOverride(arguments.at(3).toInt());
    int failures = 0;
    for (const QString &location : arguments.mid(4)) {
        const SearchEnd end = source.search(session, QStringLiteral("x"), location, 0);
        if (end.failed) {
            std::fprintf(stderr, "%s\n", qPrintable(end.closing));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
