#include "CliOptions.h"
#include "ConsolePrompter.h"
#include "InterruptWatcher.h"
#include "ScriptRenderer.h"
#include "assembly/ExportFiles.h"
#include "assembly/QuorvexCore.h"
#include "journal/LeadJournal.h"
#include "places/ExportWriter.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "search/SearchRun.h"
#include "search/SearchSession.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"
#include "sources/overture/OvertureRows.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

// Rows that wait for a journal file held by another program are written before the program
// ends. A Ctrl+C (or SIGTERM, SIGHUP) during the wait, or a second one before it, ends it
// without them.
void waitForJournal(LeadJournal &journal, const InterruptWatcher &interrupts)
{
    const int interruptions = interrupts.interruptions();
    if (interruptions >= 2) {
        journal.abandonUnwritten();
        return;
    }
    bool said = false;
    const auto say = [&said] {
        if (!said) {
            said = true;
            printLine(QStringLiteral("quorvex-cli: waiting for the lead journal, which another "
                                     "program is using; Ctrl+C ends the wait without the rows "
                                     "not yet written"));
        }
    };
    const QMetaObject::Connection waiting = QObject::connect(
        &journal, &LeadJournal::waitingForFileChanged, &journal, [&say](bool waiting) {
            if (waiting)
                say();
        });
    if (journal.isWaitingForFile())
        say();
    if (!journal.waitUntilWritten(
            [&interrupts, interruptions] { return interrupts.interruptions() > interruptions; }))
        journal.abandonUnwritten();
    QObject::disconnect(waiting);
}

// Once the run's work is done (rows written, journal closed), the libraries' own clean-up at
// exit must not keep the caller (a script, a service manager) waiting: it gets this long, then
// the process ends with the run's status all the same.
void endAfterCleanUpTime(int status)
{
    std::thread([status] {
        std::this_thread::sleep_for(std::chrono::seconds(20));
        std::fflush(nullptr);
        _exit(status);
    }).detach();
}

int run(int argc, char *argv[], std::unique_ptr<QCoreApplication> &application);

} // namespace

int main(int argc, char *argv[])
{
    std::unique_ptr<QCoreApplication> application;
    const int status = run(argc, argv, application);
    endAfterCleanUpTime(status);
    application.reset();
    return status;
}

namespace {

int run(int argc, char *argv[], std::unique_ptr<QCoreApplication> &application)
{
    QStringList rawArguments;
    for (int i = 0; i < argc; ++i)
        rawArguments.append(QString::fromLocal8Bit(argv[i]));
    // Page scripts run in the page helper, a program of its own: this one needs no display.
    const bool pageScripts = mayRunPageScripts(rawArguments);
    application = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication &app = *application;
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

    if (options.help || options.version) {
        const QString text = options.help
            ? cliHelp()
            : QStringLiteral("quorvex-cli %1\n").arg(QStringLiteral(QUORVEX_VERSION));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    // A list is read and checked whole before any search runs.
    QList<SearchRequest> searches;
    if (!cliSearches(options, searches, error)) {
        printLine(QStringLiteral("quorvex-cli: ") + error);
        return 2;
    }

    // A run can take hours: a file that cannot be written must be known before it starts.
    if (!options.output.isEmpty() && !canSaveRecords(options.output, &error)) {
        printLine(QStringLiteral("quorvex-cli: cannot write %1: %2").arg(options.output, error));
        return 2;
    }

    // The same folder, settings and configured services as the desktop program.
    ConsolePrompter prompter;
    QuorvexCore core(LeadJournal::Program::CommandLine, prompter,
        options.hasToken ? std::optional(options.token) : std::nullopt);
    Settings &settings = core.settings;
    ResultModel &results = core.results();
    SearchSession &session = core.session();
    LeadJournal &journal = core.journal();
    // The run's directory; the settings file itself is never written here.
    if (!options.source.isEmpty())
        settings.cmbPlaceSource = placeSourceSetting(placeSourceKind(options.source));
    const PlaceSourceKind source = placeSourceKind(settings.cmbPlaceSource);

    // The switches hold for this run only; the settings file keeps its values.
    if (options.noJournal)
        settings.cKeepJournal = false;
    if (options.skipKnown)
        settings.cSkipKnown = true;
    if (options.noThorough)
        settings.cThoroughSearch = false;
    if (options.sitesAtOnce > 0)
        settings.eSitesAtOnce = options.sitesAtOnce;
    if (options.noScripts)
        settings.cRunScripts = false;

    // Made before the run, started only by the first page that needs it.
    std::unique_ptr<ScriptRenderer> renderer;
    if (pageScripts) {
        renderer = std::make_unique<ScriptRenderer>();
        session.setScriptRunner(renderer.get());
        QObject::connect(renderer.get(), &ScriptRenderer::notice, &app,
            [](const QString &text) { printLine(text); });
    }
    if (options.noMailCheck)
        settings.cCheckMail = false;

    QObject::connect(
        &journal, &LeadJournal::notice, &app, [](const QString &text) { printLine(text); });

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

    const auto journalWait = qScopeGuard([&] { waitForJournal(journal, interrupts); });
    SearchRun run(session);
    const SearchRun::Outcome outcome = run.startList(searches);
    if (outcome == SearchRun::Outcome::MissingCategory
        || outcome == SearchRun::Outcome::MissingLocation)
        return 2;

    // The licence of the data asks for its source to be named wherever it is shown.
    if (namesOpenStreetMap(source))
        printLine(openStreetMapAttribution());
    if (namesOverture(source))
        printLine(overtureAttribution());

    const QString columns = options.hasColumns ? options.columns : settings.eExportFields;
    const bool workbook = options.format == ExportFormat::Workbook;
    const auto writeToStandardOutput = [&] {
        // A workbook that could not be written comes as delimited text: it is a file or
        // nothing.
        const RowsWriter write = exportRowsWriter(workbook ? ExportFormat::Delimited
                                                           : options.format,
            columns, settings.eDelimiter, settings.cGuardFormulas);
        QFile out;
        const bool done = out.open(stdout, QIODevice::WriteOnly)
            && write(out, results, everyRow(results));
        out.close();
        return done;
    };
    if (options.output.isEmpty()) {
        if (!writeToStandardOutput()) {
            printLine(QStringLiteral("quorvex-cli: the rows could not be written"));
            return 1;
        }
    } else if (!SaveExport(options.output, options.format, results, columns,
                   settings.eDelimiter, everyRow(results), settings.cGuardFormulas,
                   searches.constFirst().category, &error)) {
        // Whatever the run found is not lost: it goes where the caller can still catch it.
        printLine(QStringLiteral("quorvex-cli: the rows could not be written to %1: %2; they "
                                 "follow on standard output instead")
                      .arg(options.output, error));
        if (!writeToStandardOutput())
            printLine(QStringLiteral("quorvex-cli: the rows could not be written"));
        return 1;
    }
    // More rows than a sheet holds continue on further sheets: say so, or they go unseen.
    if (workbook && workbookSheetCount(results.rowCount()) > 1)
        printLine(QStringLiteral("quorvex-cli: %1 rows written to %2 on %3 sheets of up to %4 rows")
                      .arg(results.rowCount())
                      .arg(options.output)
                      .arg(workbookSheetCount(results.rowCount()))
                      .arg(workbookRowsPerSheet()));
    waitForJournal(journal, interrupts);
    if (interrupts.interrupted())
        return interrupts.exitStatus();
    // The rows found before the directory failed are written all the same.
    return outcome == SearchRun::Outcome::Failed ? 1 : 0;
}

} // namespace
