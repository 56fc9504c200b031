#include "CliOptions.h"
#include "ConsolePrompter.h"
#include "InterruptWatcher.h"
#include "journal/LeadJournal.h"
#include "places/ResultModel.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/AppFolder.h"
#include "settings/ExportWriter.h"
#include "settings/PasswordProtector.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"
#include "text/Random.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora"));

    // Nothing asked at all: the caller wants to know how to ask.
    if (QCoreApplication::arguments().size() <= 1) {
        std::fputs(cliUsage().toLocal8Bit().constData(), stderr);
        return 2;
    }

    CliOptions options;
    QString error;
    if (!parseCliOptions(QCoreApplication::arguments(), options, error)) {
        printLine(QStringLiteral("quorvex-cli: ") + error);
        std::fputs(cliUsage().toLocal8Bit().constData(), stderr);
        return 2;
    }

    // A run can take hours: a file that cannot be written must be known before it starts.
    if (!options.output.isEmpty() && !canSaveRecords(options.output, &error)) {
        printLine(QStringLiteral("quorvex-cli: cannot write %1: %2").arg(options.output, error));
        return 2;
    }

    // The same folder, settings and configured services as the desktop program.
    const QString appDataFolder = prepareAppDataFolder();
    const ServicesConfig services = readServicesConfig(appDataFolder);
    Random::seedFromClock();
    Settings settings;
    const PasswordProtector protector(appDataFolder + QStringLiteral("/settings.key"));
    LoadSettings(settings, appDataFolder + QStringLiteral("/settings.dat"), protector);
    // The run's directory; the settings file itself is never written here.
    const PlaceSourceKind source = options.source.isEmpty()
        ? chosenPlaceSource(settings.cmbPlaceSource, services, options.hasToken)
        : placeSourceKind(options.source);
    settings.cmbPlaceSource = placeSourceSetting(source);

    // The switches hold for this run only; the settings file keeps its values.
    if (options.noJournal)
        settings.cKeepJournal = false;
    if (options.skipKnown)
        settings.cSkipKnown = true;
    if (options.noThorough)
        settings.cThoroughSearch = false;

    ResultModel results;
    ConsolePrompter prompter;
    SearchSession session(settings, services, results, prompter);
    if (options.hasToken)
        session.FBToken = options.token;
    LeadJournal journal(LeadJournal::defaultFileName(), LeadJournal::Program::CommandLine);
    QObject::connect(
        &journal, &LeadJournal::notice, &app, [](const QString &text) { printLine(text); });
    session.setRecorder(&journal);

    QString pageText = QStringLiteral("Page:");
    QString countText = results.countText();
    QObject::connect(
        &session, &SearchSession::statusTextChanged, &app, [&](int panel, const QString &text) {
            if (panel == 0) {
                if (!text.isEmpty())
                    printLine(text);
                return;
            }
            if (panel == 1)
                pageText = text;
            else if (panel == 2)
                countText = text;
            printLine(pageText + QStringLiteral(", ") + countText);
        });

    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interruptRequested, &session,
        [&session] { session.stop(); });

    SearchRun run(session);
    const SearchRun::Outcome outcome
        = run.start(options.category, options.location, options.radius);
    if (outcome == SearchRun::Outcome::MissingCategory
        || outcome == SearchRun::Outcome::MissingLocation)
        return 2;

    // The licence of the data asks for its source to be named wherever it is shown.
    if (source == PlaceSourceKind::OpenStreetMap)
        printLine(QStringLiteral("\u00A9 OpenStreetMap contributors"));

    const QString columns = options.hasColumns ? options.columns : settings.eExportFields;
    const auto writeToStandardOutput = [&] {
        QFile out;
        const bool done = out.open(stdout, QIODevice::WriteOnly)
            && writeRecords(out, results, columns, settings.eDelimiter, everyRow(results),
                settings.cGuardFormulas);
        out.close();
        return done;
    };
    if (options.output.isEmpty()) {
        if (!writeToStandardOutput()) {
            printLine(QStringLiteral("quorvex-cli: the rows could not be written"));
            return 1;
        }
    } else if (!SaveRecords(options.output, results, columns, settings.eDelimiter,
                   everyRow(results), &error, settings.cGuardFormulas)) {
        // Whatever the run found is not lost: it goes where the caller can still catch it.
        printLine(QStringLiteral("quorvex-cli: the rows could not be written to %1: %2; they "
                                 "follow on standard output instead")
                      .arg(options.output, error));
        if (!writeToStandardOutput())
            printLine(QStringLiteral("quorvex-cli: the rows could not be written"));
        return 1;
    }
    return interrupts.interrupted() ? 130 : 0;
}
