/*
 * Turns the command line into a filled ServiceOptions, or into a message in error when the line
 * cannot be used. The options are declared and parsed first, then the numbers are read into wide
 * locals and checked against their ranges before the caller's struct is touched, and the text
 * options follow. A false return can leave the struct partly written, so its content counts only
 * after true. A request for help takes the same false path, with the help text as the message.
 */
#include "ServiceOptions.h"

#include <QCommandLineParser>

namespace {

// Splits at the commas, trims each item and drops the blank ones, so "k1, ,k2," gives k1 and k2.
// Order and duplicates are kept, and an empty text gives an empty list.
QStringList commaList(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    }
    return items;
}

// Two keys of the length the geocoding service hands out (39 characters).
QStringList defaultKeys()
{
    // Each name has 19 characters, so leftJustified appends 20 zeros to reach 39.
    return { QStringLiteral("SampleGeocodingKey1").leftJustified(39, QLatin1Char('0')),
        QStringLiteral("SampleGeocodingKey2").leftJustified(39, QLatin1Char('0')) };
}

// Reads one optional whole number, both bounds included. Text such as "12x" or an empty value
// fails the conversion, and a port of 70000 fails the range with "--port wants a whole number from
// 0 to 65535". value is overwritten even when the check fails, so it must not be used after false.
bool readNumber(const QCommandLineParser &parser, const QString &name, qint64 low, qint64 high,
    qint64 &value, QString &error)
{
    // An option that was not given is no error and leaves value alone, so the caller's starting
    // value acts as the default.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high) {
        error = QStringLiteral("--%1 wants a whole number from %2 to %3")
                    .arg(name)
                    .arg(low)
                    .arg(high);
        return false;
    }
    return true;
}

} // namespace

bool parseServiceOptions(const QStringList &arguments, ServiceOptions &options, QString &error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Offline sample service: geocoding, place search, details pages, web sites, the token "
        "page, the update descriptor and the OpenStreetMap geocoder and query service on "
        "127.0.0.1 (web sites also on 127.0.0.2 and up with --site-hosts). Prints the addresses "
        "it listens on as its first line."));
    parser.addHelpOption();
    parser.addOptions({
        { QStringLiteral("port"), QStringLiteral("Plain HTTP port (0: a free one)."),
            QStringLiteral("port") },
        { QStringLiteral("tls-port"), QStringLiteral("HTTPS port (0: a free one)."),
            QStringLiteral("port") },
        { QStringLiteral("seed"), QStringLiteral("Seed of the generated data."),
            QStringLiteral("n") },
        { QStringLiteral("size"), QStringLiteral("Places per search (default 250)."),
            QStringLiteral("n") },
        { QStringLiteral("latency"), QStringLiteral("Delay before every answer."),
            QStringLiteral("ms") },
        { QStringLiteral("site-delay-ms"),
            QStringLiteral("Delay before every page of a web site (other answers go on "
                           "meanwhile)."),
            QStringLiteral("ms") },
        { QStringLiteral("dead-sites"),
            QStringLiteral("Percent of the web sites, chosen from the seed, that take the "
                           "connection and never answer."),
            QStringLiteral("percent") },
        { QStringLiteral("site-hosts"),
            QStringLiteral("Spread the plain-HTTP web sites over 127.0.0.1 to 127.0.0.N, on the "
                           "plain port (default 1: all on 127.0.0.1)."),
            QStringLiteral("n") },
        { QStringLiteral("profile"),
            QStringLiteral(
                "mixed (every shape of data, the default) or bench (every place has a "
                "details page, 3 in 10 are harvested from a site with two contact pages; every "
                "OpenStreetMap place has such a site and no e-mail address)."),
            QStringLiteral("name") },
        { QStringLiteral("overpass-limit"),
            QStringLiteral("A query of the query service that finds more than N places answers "
                           "with a time-out remark and only some of them, as a busy server "
                           "does (default: no limit)."),
            QStringLiteral("n") },
        { QStringLiteral("keys"),
            QStringLiteral("Geocoding keys that --write-config puts in services.ini."),
            QStringLiteral("k1,k2") },
        { QStringLiteral("refuse-keys"),
            QStringLiteral("Geocoding keys answered with OVER_QUERY_LIMIT."),
            QStringLiteral("k1,k2") },
        { QStringLiteral("token"),
            QStringLiteral("The access token the token page grants and the search accepts."),
            QStringLiteral("text") },
        { QStringLiteral("offer-version"),
            QStringLiteral("Version offered by the update descriptor (default 2.22)."),
            QStringLiteral("version") },
        { QStringLiteral("write-config"),
            QStringLiteral("Write DIR/Velmora/Quorvex/services.ini pointing at this service."),
            QStringLiteral("dir") },
        { QStringLiteral("log"), QStringLiteral("Log every request to standard error.") },
    });
    // parse() reports a bad option through its return value, where process() would print the
    // message and end the program. It takes the first argument for the program's name, so
    // arguments must begin with that.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // parse() only records the help option, so it has to be looked for here.
    if (parser.isSet(QStringLiteral("help"))) {
        error = parser.helpText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return false;
    }

    // The starting values are the defaults of options that are not given. All but size are written
    // out here and replace what the caller's struct held. They are qint64 so that the range is
    // checked before a value is narrowed.
    qint64 port = 0, tlsPort = 0, seed = 1, size = options.size, latency = 0, siteDelay = 0,
           deadSites = 0, siteHosts = 1, overpassLimit = 0;
    // The chain stops at the first failure, so error names the first bad option in this order. The
    // bounds also keep the casts below lossless: 65535 is the largest quint16, and 100000000 fits
    // an int. A typed overpass-limit starts at 1; the 0 for no limit comes from leaving the option
    // out.
    if (!readNumber(parser, QStringLiteral("port"), 0, 65535, port, error)
        || !readNumber(parser, QStringLiteral("tls-port"), 0, 65535, tlsPort, error)
        || !readNumber(
            parser, QStringLiteral("seed"), 0, std::numeric_limits<qint64>::max(), seed, error)
        || !readNumber(parser, QStringLiteral("size"), 0, 99999, size, error)
        || !readNumber(parser, QStringLiteral("latency"), 0, 600000, latency, error)
        || !readNumber(parser, QStringLiteral("site-delay-ms"), 0, 600000, siteDelay, error)
        || !readNumber(parser, QStringLiteral("dead-sites"), 0, 100, deadSites, error)
        || !readNumber(parser, QStringLiteral("site-hosts"), 1, 254, siteHosts, error)
        || !readNumber(
            parser, QStringLiteral("overpass-limit"), 1, 100000000, overpassLimit, error))
        return false;
    options.port = static_cast<quint16>(port);
    options.tlsPort = static_cast<quint16>(tlsPort);
    options.seed = static_cast<quint64>(seed);
    options.size = static_cast<int>(size);
    options.latencyMs = static_cast<int>(latency);
    options.siteDelayMs = static_cast<int>(siteDelay);
    options.deadSitesPercent = static_cast<int>(deadSites);
    options.siteHosts = static_cast<int>(siteHosts);
    options.overpassLimit = static_cast<int>(overpassLimit);

    // value() is empty for an option that was not given, so empty means mixed. The comparison
    // minds letter case: "Bench" is refused.
    const QString profile = parser.value(QStringLiteral("profile"));
    if (profile == QLatin1String("bench")) {
        options.profile = Profile::Bench;
    } else if (profile.isEmpty() || profile == QLatin1String("mixed")) {
        options.profile = Profile::Mixed;
    } else {
        error = QStringLiteral("--profile is mixed or bench");
        return false;
    }
    // Whether the option was given decides, not whether it holds a key: "--keys=" leaves the list
    // empty instead of bringing in the default keys.
    options.keys = parser.isSet(QStringLiteral("keys"))
        ? commaList(parser.value(QStringLiteral("keys")))
        : defaultKeys();
    options.refusedKeys = commaList(parser.value(QStringLiteral("refuse-keys")));
    // Read only when given, because value() would otherwise replace the default token with an
    // empty text. The check that follows catches "--token=".
    if (parser.isSet(QStringLiteral("token")))
        options.token = parser.value(QStringLiteral("token"));
    if (options.token.isEmpty()) {
        error = QStringLiteral("--token must not be empty");
        return false;
    }
    if (parser.isSet(QStringLiteral("offer-version")))
        options.offerVersion = parser.value(QStringLiteral("offer-version"));
    // Stays empty when the option was not given.
    options.writeConfig = parser.value(QStringLiteral("write-config"));
    options.log = parser.isSet(QStringLiteral("log"));
    return true;
}
