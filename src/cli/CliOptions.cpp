#include "CliOptions.h"

QString cliUsage()
{
    return QStringLiteral(
        "Usage: quorvex-cli --category TEXT --location TEXT [--radius METERS] [--token TOKEN]\n"
        "                   [--output FILE] [--columns \"Caption,Caption,...\"]\n"
        "                   [--source graph|openstreetmap] [--skip-known] [--no-journal]\n"
        "                   [--no-thorough]\n");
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
        if (!hasValue && name == QLatin1String("--no-thorough")) {
            options.noThorough = true;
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
        } else if (name == QLatin1String("--output")) {
            options.output = value;
        } else {
            options.columns = value;
            options.hasColumns = true;
        }
    }
    return true;
}
