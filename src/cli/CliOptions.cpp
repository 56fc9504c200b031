/*
 * Turns the command line into a CliOptions and then into the list of searches to run.
 * parseCliOptions goes through the arguments once, checks each value as it meets it, and
 * afterwards settles what depends on several options together. cliSearches works on that result:
 * it crosses the categories with the locations, or reads the list file. Both report failure by
 * returning false with a message in error, and what they had filled in by then stays.
 * mayRunPageScripts does a parse of its own into options it throws away.
 */
#include "CliOptions.h"

#include "places/ResultColumns.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"

namespace {

// The entries of a --columns list that name no column (matched as the export matches them:
// exactly); empty entries, as after a trailing comma, name nothing and are let be.
QStringList unknownCaptions(const QString &columns)
{
    QStringList unknown;
    for (const QString &entry : columns.split(u',')) {
        // Entries are not trimmed, so "A, B" looks up " B" with its blank; the quotes put around
        // an unknown entry make such a blank visible in the message.
        if (!entry.isEmpty() && !resultColumnCaptions().contains(entry, Qt::CaseSensitive))
            unknown.append(u'"' + entry + u'"');
    }
    return unknown;
}

} // namespace
#include <QFile>
#include <QStringDecoder>

// Fixed text that nothing ties to the parser: an option added to parseCliOptions has to be added
// here and in cliHelp by hand. --help and --version are listed in cliHelp alone.
QString cliUsage()
{
    return QStringLiteral(
        "Usage: quorvex-cli --category TEXT --location TEXT [--radius METERS] [--token TOKEN]\n"
        "                   [--output FILE] [--columns \"Caption,Caption,...\"]\n"
        "                   [--format csv|xlsx|hubspot|vcard|jsonl]\n"
        "                   [--source graph|openstreetmap|overture|open] [--skip-known]\n"
        "                   [--no-journal] [--no-thorough] [--sites-at-once N]\n"
        "                   [--no-scripts] [--no-mail-check]\n"
        "       quorvex-cli --list FILE ...  (or --category and --location given several "
        "times)\n");
}

// Starts with the usage so that the call forms are written once. The limits in the text are typed
// out: "1 to 16" must be kept in step with kMinSitesAtOnce and kMaxSitesAtOnce, which the parser
// checks against.
QString cliHelp()
{
    return cliUsage()
        + QStringLiteral(
            "\n"
            "Runs one search headless, with the desktop program's settings and services.ini, and\n"
            "writes the rows as its export does.\n"
            "\n"
            "Options:\n"
            "  --category TEXT      the business category to search for; given several times,\n"
            "                       every category is searched\n"
            "  --location TEXT      where to search, as an address or place name; given several\n"
            "                       times, every category is searched in the first location,\n"
            "                       then in the next\n"
            "  --list FILE          run the searches of FILE, one a line:\n"
            "                       CATEGORY<TAB>LOCATION<TAB>RADIUS (the radius may be left\n"
            "                       out); lines starting with # and blank lines are passed over\n"
            "  --radius METERS      the search radius around the location (default 0)\n"
            "  --token TOKEN        the access token of the Graph directory\n"
            "  --output FILE        write the rows to FILE instead of standard output; its name\n"
            "                       chooses the format: .xlsx an Excel workbook, .vcf vCards,\n"
            "                       .jsonl JSON Lines, .hubspot.csv HubSpot's companies import,\n"
            "                       any other delimited text\n"
            "  --format NAME        write in this format whatever the name: csv (delimited\n"
            "                       text), xlsx (needs --output), hubspot, vcard or jsonl\n"
            "  --columns LIST       the captions of the columns to write, separated by commas\n"
            "                       (default: the settings' export columns)\n"
            "  --source NAME        the place directory: graph, openstreetmap, overture, or open\n"
            "                       (OpenStreetMap and Overture Maps, each place listed once)\n"
            "  --skip-known         skip places found in earlier runs\n"
            "  --no-journal         keep no journal of this run's leads\n"
            "  --no-thorough        plain contact search on web sites for this run (no hidden\n"
            "                       addresses, further pages or social profiles)\n"
            "  --sites-at-once N    read up to N web sites at once for this run (1 to 16)\n"
            "  --no-scripts         run no page scripts to find hidden addresses in this run\n"
            "  --no-mail-check      look up no mail domains in this run (Undeliverable stays\n"
            "                       empty)\n"
            "  --help               show this help and exit\n"
            "  --version            show the version and exit\n"
            "\n"
            "Exit status: 0 when the run ended, 1 when the place directory failed or the rows\n"
            "could not be written to FILE, 2 for a usage error; after Ctrl+C, SIGTERM or SIGHUP\n"
            "the rows found so far are written and the status is 130, 143 or 129.\n");
}

// Begins at index 1 because the first argument is the program's name. Categories and locations add
// up when repeated, --list is refused a second time, and for the other options with a value the
// last one given wins. Whether there is anything to search for is not checked here.
bool parseCliOptions(const QStringList &arguments, CliOptions &options, QString &error)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        // Both "--name value" and "--name=value".
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        // Only the first equals sign splits, so "--token=a=b" gives the value "a=b". The sign must
        // stand after at least one letter of the name: in "--=x" it is at index 2, so the text
        // stays whole and is refused as an unknown option.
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
        if (!hasValue && name == QLatin1String("--no-scripts")) {
            options.noScripts = true;
            continue;
        }
        if (!hasValue && name == QLatin1String("--no-mail-check")) {
            options.noMailCheck = true;
            continue;
        }
        // Only options that take a value. Switches have left the loop body by now unless they came
        // with a value, so "--skip-known=1" ends up here and is refused as an unknown option.
        static const QStringList known = {
            QStringLiteral("--category"),
            QStringLiteral("--location"),
            QStringLiteral("--radius"),
            QStringLiteral("--token"),
            QStringLiteral("--output"),
            QStringLiteral("--columns"),
            QStringLiteral("--format"),
            QStringLiteral("--source"),
            QStringLiteral("--sites-at-once"),
            QStringLiteral("--list"),
        };
        if (!known.contains(name)) {
            // One leading dash is enough to be called an option: "-x" is an unknown option,
            // "bakery" an unexpected argument.
            error = name.startsWith(QLatin1Char('-'))
                ? QStringLiteral("unknown option: ") + name
                : QStringLiteral("unexpected argument: ") + name;
            return false;
        }
        // "--output=" counts as having a value, an empty one, and so does not swallow the next
        // argument.
        if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("missing value for ") + name;
                return false;
            }
            // The next argument is taken whatever it looks like, even with leading dashes, and the
            // increment keeps the loop from reading it again as an option.
            value = arguments.at(++i);
        }
        if (name == QLatin1String("--category")) {
            // category keeps the first one given while categories collects them all, so this test
            // has to come before the append. The locations below work the same way.
            if (options.categories.isEmpty())
                options.category = value;
            options.categories.append(value);
        } else if (name == QLatin1String("--location")) {
            if (options.locations.isEmpty())
                options.location = value;
            options.locations.append(value);
        } else if (name == QLatin1String("--list")) {
            if (!options.listFile.isEmpty()) {
                error = QStringLiteral("--list may be given once");
                return false;
            }
            options.listFile = value;
        } else if (name == QLatin1String("--radius")) {
            if (!isPlainRadius(value)) {
                error = QStringLiteral("--radius takes a whole number of meters from 0 up, not \"")
                    + value + u'"';
                return false;
            }
            // Kept as the text given, which is the form cliSearches hands on.
            options.radius = value;
        } else if (name == QLatin1String("--token")) {
            options.token = value;
            // Tells an empty token given as "--token=" from no token at all; hasColumns does the
            // same for the columns.
            options.hasToken = true;
        } else if (name == QLatin1String("--source")) {
            // The name is turned into a kind and back, and passes only if it returns unchanged. A
            // name that falls back to some other kind is caught this way, without a second list of
            // names here.
            if (placeSourceSetting(placeSourceKind(value)) != value) {
                error = QStringLiteral("unknown source: ") + value
                    + QStringLiteral(" (graph, openstreetmap, overture or open)");
                return false;
            }
            options.source = value;
        } else if (name == QLatin1String("--sites-at-once")) {
            bool ok = false;
            const int sites = value.toInt(&ok);
            // Both limits are allowed. The ok flag is needed to tell text that is no number from a
            // real value, as toInt gives 0 for it.
            if (!ok || sites < kMinSitesAtOnce || sites > kMaxSitesAtOnce) {
                error = QStringLiteral("--sites-at-once takes a whole number from %1 to %2")
                            .arg(kMinSitesAtOnce)
                            .arg(kMaxSitesAtOnce);
                return false;
            }
            options.sitesAtOnce = sites;
        } else if (name == QLatin1String("--format")) {
            // Writes straight into options.format; hasFormat then keeps the file name from
            // overruling it after the loop.
            if (!exportFormatFromName(value, options.format)) {
                error = QStringLiteral("unknown format: ") + value
                    + QStringLiteral(" (csv, xlsx, hubspot, vcard or jsonl)");
                return false;
            }
            options.hasFormat = true;
        } else if (name == QLatin1String("--output")) {
            options.output = value;
        } else {
            // Only --columns is left at this point. A name added to the known list without a
            // branch of its own above would have its value read as column captions.
            const QStringList unknown = unknownCaptions(value);
            if (!unknown.isEmpty()) {
                // All three texts go into one arg() call, so a "%1" or "%3" typed inside a caption
                // is not taken for a placeholder.
                error = QStringLiteral("unknown %1 in --columns: %2 (the columns are: %3)")
                            .arg(unknown.size() == 1 ? QStringLiteral("column")
                                                     : QStringLiteral("columns"),
                                unknown.join(QStringLiteral(", ")),
                                resultColumnCaptions().join(QStringLiteral(", ")));
                return false;
            }
            options.columns = value;
            options.hasColumns = true;
        }
    }
    // Checked after the loop because --output may come after --format. Only an explicit xlsx can
    // fail here: with neither option given, the format becomes delimited text just below.
    if (options.hasFormat && options.format == ExportFormat::Workbook && options.output.isEmpty()) {
        error = QStringLiteral("--format xlsx needs --output: a workbook cannot go to standard "
                               "output");
        return false;
    }
    // An explicit format beats the file name: "--format csv --output a.xlsx" writes delimited text
    // into a.xlsx.
    if (!options.hasFormat)
        options.format = options.output.isEmpty() ? ExportFormat::Delimited
                                                  : exportFormatOfFileName(options.output);
    // Only the options that name searches clash with a list; --radius may go with it and is passed
    // to the list's reader.
    if (!options.listFile.isEmpty()
        && (!options.categories.isEmpty() || !options.locations.isEmpty())) {
        error = QStringLiteral("--list takes the searches from its file: give no --category or "
                               "--location with it");
        return false;
    }
    return true;
}

// Expects options that parseCliOptions has accepted. Without a list file it does no input of its
// own and cannot fail.
bool cliSearches(const CliOptions &options, QList<SearchRequest> &searches, QString &error)
{
    if (options.listFile.isEmpty()) {
        searches = crossSearches(options.categories, options.locations, options.radius);
        return true;
    }
    QFile file(options.listFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(options.listFile, file.errorString());
        return false;
    }
    // A list is a few lines; a file far larger than any list is not one.
    constexpr qint64 kLargestList = 16 * 1024 * 1024;
    // Reads one byte past the limit: a file of exactly 16777216 bytes passes, a larger one shows
    // itself by the extra byte without being loaded whole. Asking for the size instead would not
    // work for a pipe, which reports none.
    const QByteArray bytes = file.read(kLargestList + 1);
    // read() hands back just the bytes it got, so without this check a failed read would pass for
    // a short or empty list.
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(options.listFile, file.errorString());
        return false;
    }
    if (bytes.size() > kLargestList) {
        error = QStringLiteral("%1 is too large for a list of searches").arg(options.listFile);
        return false;
    }
    // Stateless makes a character cut off at the end of the file an error; otherwise the decoder
    // would hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this assignment to a QString, so hasError() means something only
    // after it.
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        error = QStringLiteral("%1 is not UTF-8 text").arg(options.listFile);
        return false;
    }
    // A byte order mark left in place would be the first character of the first line, ahead of a #
    // or the category.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (!readSearchList(text, options.radius, searches, error)) {
        // The reader's message does not name the file, so the name is put in front of it.
        error = options.listFile + QStringLiteral(", ") + error;
        return false;
    }
    // A file with nothing but comments and blank lines reads without error and is caught here.
    if (searches.isEmpty()) {
        error = options.listFile + QStringLiteral(" holds no search");
        return false;
    }
    return true;
}

// Answers from the bare arguments, so it can be asked before the real parse. A command line that
// does not parse gives false and its message is dropped. The size test matters because the
// program's name alone parses without error and would otherwise give true. The parse must stay
// ahead of the tests on options, which it fills in.
bool mayRunPageScripts(const QStringList &arguments)
{
    CliOptions options;
    QString error;
    return arguments.size() > 1 && parseCliOptions(arguments, options, error) && !options.help
        && !options.version && !options.noScripts && !options.noThorough;
}
