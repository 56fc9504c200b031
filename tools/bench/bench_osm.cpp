// The OpenStreetMap directory at scale: one Overpass answer of 5,000 elements (nodes, and ways
// and relations with centres, a tenth of them nameless) read and listed into the result model.
// Prints the CPU time of every run and the medians of
//  - reading the answer and mapping its rows (no network, no model), and
//  - the whole search on the directory against a loopback server, geocoding answer kept: the
//    request, reading, claiming every place id and listing every row into the model.
#include "FixtureServer.h"
#include "ScriptedPrompter.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/osm/OsmAnswers.h"
#include "sources/osm/OsmPlaceSource.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

// The index alone settles each element's type and whether it has a name, so the mix is fixed: 3500
// nodes, 1000 ways and 500 relations, with 500 of the nodes nameless.
constexpr int kElements = 5000;
// Odd, so that median() has a true middle value: index 3 of 7.
constexpr int kRuns = 7;

// Counts the processor time of all threads of the process but not time spent waiting, so idle
// waits on the loopback connection do not show in the figures.
double cpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller keeps the order of the runs. The list must not be empty; for
// an even count this gives the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray overpassAnswer()
{
    // The fixed seed makes the same answer on every start, which keeps figures from different
    // builds comparable.
    std::mt19937 random(11);
    static const char *const kinds[] = { "restaurant", "cafe", "fast_food", "pub", "bar" };
    QByteArray json = "{\n  \"version\": 0.6,\n  \"generator\": \"Overpass API 0.7.62\",\n"
                      "  \"elements\": [\n";
    for (int i = 0; i < kElements; ++i) {
        // One draw feeds all the varying fields, so they are linked: n = 12 gives "fast_food",
        // house number 12, and a phone, an email and a website together.
        const quint32 n = random();
        const int type = i % 10 < 7 ? 0 : (i % 10 < 9 ? 1 : 2);
        const QByteArray id = QByteArray::number(100000 + i);
        // For n = 1234567 the remainder 34567 gives -33.7345670. Latitudes stay between -33.7 and
        // -33.8 and longitudes between 151.1 and 151.19, inside the bounding box that main()
        // serves as the geocoding answer.
        const QByteArray lat = QByteArray::number(-33.7 - double(n % 100000) / 1e6, 'f', 7);
        const QByteArray lon = QByteArray::number(151.1 + double(n % 90000) / 1e6, 'f', 7);
        json += i ? ",\n    {" : "    {";
        if (type == 0)
            json += "\"type\": \"node\", \"id\": " + id + ", \"lat\": " + lat + ", \"lon\": " + lon;
        else
            json += QByteArray(type == 1 ? "\"type\": \"way\"" : "\"type\": \"relation\"")
                + ", \"id\": " + id + ", \"center\": {\"lat\": " + lat + ", \"lon\": " + lon + "}";
        json += ", \"tags\": {\"amenity\": \"" + QByteArray(kinds[n % 5]) + "\"";
        if (i % 10 != 3)
            json += ", \"name\": \"Place " + id + "\"";
        json += ", \"addr:housenumber\": \"" + QByteArray::number(n % 300)
            + "\", \"addr:street\": \"George Street\", \"addr:city\": \"Sydney\","
              " \"addr:postcode\": \"2000\", \"addr:state\": \"NSW\", \"cuisine\": \"pizza\"";
        if (n % 3 == 0)
            json += ", \"phone\": \"+61 2 9" + QByteArray::number(n % 10000000) + "\"";
        // A multiple of 4 is also even, so an element with an email has a website too.
        if (n % 4 == 0)
            json += ", \"email\": \"info@place" + id + ".example\"";
        if (n % 2 == 0)
            json += ", \"website\": \"https://place" + id + ".example/\"";
        json += ", \"opening_hours\": \"Mo-Su 11:00-22:00\"}}";
    }
    json += "\n  ]\n}\n";
    return json;
}

} // namespace

int main(int argc, char *argv[])
{
    // The geocoding cache goes to a folder of its own, never the user's.
    QTemporaryDir cacheHome;
    qputenv("XDG_CACHE_HOME", cacheHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const QByteArray answer = overpassAnswer();
    std::printf("answer: %d elements, %.1f KiB\n", kElements, double(answer.size()) / 1024.0);

    std::vector<double> parse;
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double start = cpuMs();
        OverpassAnswer result;
        parseOverpassAnswer(answer, result);
        rows = 0;
        for (const OsmElement &element : std::as_const(result.elements)) {
            LeadRow row;
            rows += osmRow(QStringLiteral("pizza"), QStringLiteral("Sydney"), element, row);
        }
        parse.push_back(cpuMs() - start);
        std::printf("read and map run %d: %.1f ms CPU (%d rows)\n", run + 1, parse.back(), rows);
    }

    FixtureServer server;
    if (!server.start())
        return 1;
    server.route("/nominatim",
        FixtureServer::text(R"([{"lat":"-33.8698439","lon":"151.2082848",)"
                            R"("boundingbox":["-34.1","-33.5","150.9","151.3"]}])",
            "application/json"));
    server.route("/overpass", FixtureServer::text(answer, "application/json"));
    Settings settings;
    settings.eRandom = QStringLiteral("0");
    // What is measured is the directory and the listing: no site read, no domain asked.
    settings.cExtractEmails = false;
    settings.cCheckMail = false;
    ServicesConfig services;
    services.nominatimUrl = server.url(QStringLiteral("/nominatim"));
    services.overpassUrl = server.url(QStringLiteral("/overpass"));
    ScriptedPrompter prompter;
    OsmPlaceSource source;
    source.setSecondOverride(1);
    std::vector<double> whole;
    for (int run = 0; run < kRuns; ++run) {
        ResultModel results;
        SearchSession session(settings, services, results, prompter);
        const double start = cpuMs();
        source.search(session, QStringLiteral("pizza"), QStringLiteral("Sydney"), 0);
        whole.push_back(cpuMs() - start);
        std::printf("whole search run %d: %.1f ms CPU (%s)\n", run + 1, whole.back(),
            qPrintable(results.countText()));
        if (results.listedCount() != rows) {
            std::fprintf(stderr, "bench_osm: %d rows listed of the %d the answer holds\n",
                results.listedCount(), rows);
            return 1;
        }
    }
    std::printf("median read and map: %.1f ms CPU\n", median(parse));
    std::printf("median whole search (request, read, claim, list): %.1f ms CPU\n", median(whole));
    return 0;
}
