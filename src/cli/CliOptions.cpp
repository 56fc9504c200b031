#include "CliOptions.h"

#include "settings/Settings.h"

QString cliUsage()
{
    return QStringLiteral(
        "Usage: quorvex-cli --category TEXT --location TEXT [--radius METERS] [--token TOKEN]\n"
        "                   [--output FILE] [--columns \"Caption,Caption,...\"]\n"
        "                   [--source graph|openstreetmap] [--skip-known] [--no-journal]\n"
        "                   [--no-thorough] [--sites-at-once N] [--no-mail-check]\n");
}

QString cliHelp()
{
    return cliUsage()
        + QStringLiteral(
            "\n"
            "Runs one search headless, with the desktop program's settings and services.ini, and\n"
            "writes the rows as its export does.\n"
            "\n"
            "Options:\n"
            "  --category TEXT      the business category to search for\n"
            "  --location TEXT      where to search, as an address or place name\n"
            "  --radius METERS      the search radius around the location (default 0)\n"
            "  --token TOKEN        the access token of the Graph directory\n"
            "  --output FILE        write the rows to FILE instead of standard output; a name\n"
            "                       ending in .xlsx gets an Excel workbook, any other delimited\n"
            "                       text\n"
            "  --columns LIST       the captions of the columns to write, separated by commas\n"
            "                       (default: the settings' export columns)\n"
            "  --source NAME        the place directory: graph or openstreetmap\n"
            "  --skip-known         skip places found in earlier runs\n"
            "  --no-journal         keep no journal of this run's leads\n"
            "  --no-thorough        plain contact search on web sites for this run (no hidden\n"
            "                       addresses, further pages or social profiles)\n"
            "  --sites-at-once N    read up to N web sites at once for this run (1 to 16)\n"
            "  --no-mail-check      look up no mail domains in this run (Undeliverable stays\n"
            "                       empty)\n"
            "  --help               show this help and exit\n"
            "  --version            show the version and exit\n"
            "\n"
            "Exit status: 0 when the run ended, 1 when the place directory failed or the rows\n"
            "could not be written to FILE, 2 for a usage error, 130 after Ctrl+C.\n");
}

bool parseCliOptions(const QStringList &arguments, CliOptions &options, QString &error)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        // Both "--name value" and "--name=value".
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && equals > 2) {
            value = name.mid(equals + 1);
            name.truncate(equals);
            hasValue = true;
        }
        // Switches take no value.
        if (!hasValue && name == QLatin1String("--skip-known")) {
            options.skipKnown = true;
            continue;
        }
        if (!hasValue && name == QLatin1String("--no-journal")) {
            options.noJournal = true;
            continue;
        }
        if (!hasValue && name == QLatin1String("--help")) {
            options.help = true;
            continue;
        }
        if (!hasValue && name == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        if (!hasValue && name == QLatin1String("--no-thorough")) {
            options.noThorough = true;
            continue;
        }
        if (!hasValue && name == QLatin1String("--no-mail-check")) {
            options.noMailCheck = true;
            continue;
        }
        static const QStringList known = {
            QStringLiteral("--category"),
            QStringLiteral("--location"),
            QStringLiteral("--radius"),
            QStringLiteral("--token"),
            QStringLiteral("--output"),
            QStringLiteral("--columns"),
            QStringLiteral("--source"),
            QStringLiteral("--sites-at-once"),
        };
        if (!known.contains(name)) {
            error = name.startsWith(QLatin1Char('-'))
                ? QStringLiteral("unknown option: ") + name
                : QStringLiteral("unexpected argument: ") + name;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("missing value for ") + name;
                return false;
            }
            value = arguments.at(++i);
        }
        if (name == QLatin1String("--category")) {
            options.category = value;
        } else if (name == QLatin1String("--location")) {
            options.location = value;
        } else if (name == QLatin1String("--radius")) {
            options.radius = value;
        } else if (name == QLatin1String("--token")) {
            options.token = value;
            options.hasToken = true;
        } else if (name == QLatin1String("--source")) {
            if (value != QLatin1String("graph") && value != QLatin1String("openstreetmap")) {
                error = QStringLiteral("unknown source: ") + value
                    + QStringLiteral(" (graph or openstreetmap)");
                return false;
            }
            options.source = value;
        } else if (name == QLatin1String("--sites-at-once")) {
            bool ok = false;
            const int sites = value.toInt(&ok);
            if (!ok || sites < kMinSitesAtOnce || sites > kMaxSitesAtOnce) {
                error = QStringLiteral("--sites-at-once takes a whole number from %1 to %2")
                            .arg(kMinSitesAtOnce)
                            .arg(kMaxSitesAtOnce);
                return false;
            }
            options.sitesAtOnce = sites;
        } else if (name == QLatin1String("--output")) {
            options.output = value;
        } else {
            options.columns = value;
            options.hasColumns = true;
        }
    }
    return true;
}
