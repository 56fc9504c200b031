/*
 * Starts the command line program as a child process and checks what a calling script would see of
 * it: exit status, both output streams and the files it leaves. Settings and service addresses
 * reach the program through files below XDG_CONFIG_HOME, which the child inherits; init() removes
 * that folder before each test, so a test writes what it needs before it calls run(). Some tests
 * answer the program's requests from a FixtureServer in this process, so their waits must keep the
 * event loop turning. Others start the sample service as a second child, wait for its first lines
 * and compare whole runs with one another.
 */
#include "FixtureServer.h"
#include "settings/PasswordProtector.h"
#include "settings/Settings.h"
#include "support/ChildProcess.h"
#include "support/DeviceFiles.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Runs the quorvex-cli binary as scripts do: exit statuses, messages and the written rows.
class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by its name before each test function and before each data row, so it is
    // not counted as a test itself.
    void init();
    // Qt Test pairs a table with its test by the _data suffix. Tests run in the order of these
    // declarations, not in the order of the definitions below.
    void refusesBadInvocations_data();
    void refusesBadInvocations();
    void helpAndVersionGoToStandardOutput();
    void writesRowsWhenRunEnds();
    void outputThatIsNoFileIsNeverReplaced();
    void profileColumnsAndTheThoroughSwitch();
    void ctrlCStopsAndKeepsRows();
    void refusesAnOutputItCannotCreate_data();
    void refusesAnOutputItCannotCreate();
    void followsTheFormulaGuard_data();
    void followsTheFormulaGuard();
    void rowsGoToStandardOutputWhenTheFileFails();
    void openStreetMapRunAgainstSampleService();
    void thoroughSearchAgainstSampleService();
    void listsAndTilesAgainstSampleService();

private:
    // Gives the exit status, or -1 when the program ended by a signal or was still running after
    // 120 seconds. After such a timeout out and err keep what they held before.
    int run(const QStringList &arguments, QByteArray *out = nullptr, QByteArray *err = nullptr);
    // Points the program at server for geocoding and the place search, with these settings.
    void useServer(const FixtureServer &server, const Settings &settings);
    QString appFolder() const;
};

// The folder in which the program looks for settings.dat, settings.key and services.ini. It has to
// match the path the program builds itself, or the tests would write settings that the program
// never reads.
QString tst_Cli::appFolder() const
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex"_qs;
}

// Starting without settings is part of what several tests check: those that expect a header and no
// rows count on there being no geocoding key. XDG_CONFIG_HOME decides what is deleted here, so the
// tests need a configuration folder of their own.
void tst_Cli::init()
{
    // The result is not looked at: before the first test the folder may not exist yet.
    QDir(appFolder()).removeRecursively();
}

int tst_Cli::run(const QStringList &arguments, QByteArray *out, QByteArray *err)
{
    // On a timeout this object goes out of scope with the program still running; its destructor
    // then kills the program.
    QProcess process;
    endWithParent(process);
    process.start(QStringLiteral(QUORVEX_CLI_PATH), arguments);
    // Events keep flowing meanwhile: a fixture server of this process may have to answer.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 120000))
        return -1;
    // Read once the program has ended, so this is the whole output and not just what had arrived
    // first.
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    // The exit code means nothing after a signal. No exit status is negative, so -1 fails the
    // caller's comparison whichever status it expects.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A QVERIFY that fails in here leaves this function but not the test that called it: the failure
// is recorded and the caller goes on. The server's addresses are written out now, so callers start
// the server first.
void tst_Cli::useServer(const FixtureServer &server, const Settings &settings)
{
    QVERIFY(QDir().mkpath(appFolder()));
    // The key file lies next to the settings file, and the program needs both to read the settings
    // back.
    const PasswordProtector protector(appFolder() + u"/settings.key"_qs);
    QVERIFY(SaveSettings(settings, appFolder() + u"/settings.dat"_qs, protector));
    QFile ini(appFolder() + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // With a key present the run gets past the point where writesRowsWhenRunEnds() sees it stop.
    // The file is closed as ini goes out of scope, before the caller starts the program.
    ini.write("[geocoding]\nurl=" + server.url(u"/geo"_qs).toUtf8()
        + "\nkeys=K1\n[graph]\nurl=" + server.url(u"/search"_qs).toUtf8() + "\n");
}

// Each row holds arguments and a part of the message expected on standard error. The status, 2,
// and the empty standard output are the same for all rows and are checked in the test itself.
void tst_Cli::refusesBadInvocations_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Without arguments the usage is an error and goes to standard error; asked for with --help,
    // it goes to standard output with status 0.
    QTest::newRow("no arguments at all") << QStringList {} << u"Usage: quorvex-cli"_qs;
    // This row and the next two give no location, yet the message is about the option: a bad
    // option is reported ahead of a missing search term.
    QTest::newRow("unknown format")
        << QStringList { u"--category"_qs, u"x"_qs, u"--format"_qs, u"vcf"_qs }
        << u"unknown format: vcf (csv, xlsx, hubspot, vcard or jsonl)"_qs;
    QTest::newRow("workbook to standard output")
        << QStringList { u"--category"_qs, u"x"_qs, u"--format"_qs, u"xlsx"_qs }
        << u"--format xlsx needs --output"_qs;
    QTest::newRow("unknown option") << QStringList { u"--category"_qs, u"x"_qs, u"--bogus"_qs }
                                    << u"unknown option: --bogus"_qs;
    QTest::newRow("missing value") << QStringList { u"--location"_qs } << u"missing value"_qs;
    QTest::newRow("stray argument") << QStringList { u"pizza"_qs } << u"unexpected argument"_qs;
    QTest::newRow("unknown source")
        << QStringList { u"--source"_qs, u"bing"_qs } << u"unknown source: bing"_qs;
    // 0 and 17 lie just outside the range from 1 to 16; the third value is no number.
    for (const QString &sites : { u"0"_qs, u"17"_qs, u"four"_qs }) {
        QTest::addRow("sites at once %s", qPrintable(sites)) << QStringList { u"--sites-at-once"_qs,
            sites } << u"--sites-at-once takes a whole number from 1 to 16"_qs;
    }
    // A radius the search could only take by guessing: the value is named, nothing runs.
    for (const QString &radius :
        { u"5km"_qs, u"5 000"_qs, u"-5000"_qs, u"1e3"_qs, u"+5"_qs, u""_qs, u"2147483648"_qs }) {
        // 2147483648 is one more than a signed 32-bit integer holds, so it must be refused and not
        // wrap round to a negative radius. "5km" and "1e3" start with digits, so reading just the
        // leading number would let them through.
        QTest::addRow("radius \"%s\"", qPrintable(radius)) << QStringList {
            u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--radius"_qs, radius
        } << u"--radius takes a whole number of meters from 0 up, not \"%1\""_qs.arg(radius);
    }
    // Each unknown caption is named; a known one next to it is not.
    QTest::newRow("unknown columns")
        << QStringList { u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs,
               u"--columns"_qs, u"Emial,Phnoe"_qs }
        << u"unknown columns in --columns: \"Emial\", \"Phnoe\" (the columns are: Category,"_qs;
    // The bracket directly after "Phnoe" shows that Email was not listed as unknown. The value is
    // joined to the option by an equals sign here, while the row above passes it as an argument of
    // its own.
    QTest::newRow("one unknown column") << QStringList { u"--category"_qs, u"pizza"_qs,
        u"--location"_qs, u"Rome"_qs, u"--columns=Email,Phnoe"_qs }
                                        << u"unknown column in --columns: \"Phnoe\" ("_qs;
    QTest::newRow("letter case counts") << QStringList { u"--category"_qs, u"pizza"_qs,
        u"--location"_qs, u"Rome"_qs, u"--columns"_qs, u"email"_qs }
                                        << u"unknown column in --columns: \"email\" ("_qs;
    // An equals sign with nothing after it gives an empty value, which gets further than the
    // option without a value in the "missing value" row.
    QTest::newRow("empty category") << QStringList { u"--category="_qs, u"--location"_qs,
        u"Rome"_qs } << u"Please provide a category to search!"_qs;
    QTest::newRow("no location") << QStringList { u"--category"_qs, u"pizza"_qs }
                                 << u"Please provide a location to search!"_qs;
    // Rome alone would do for a search, but one empty location refuses the whole run.
    QTest::newRow("one of several locations empty") << QStringList { u"--category"_qs, u"pizza"_qs,
        u"--location"_qs, u"Rome"_qs, u"--location="_qs }
                                                    << u"Please provide a location to search!"_qs;
    // /dev/null would also be refused for holding no search, as a later row shows; the clash of
    // the two options is reported first.
    QTest::newRow("list with a category") << QStringList { u"--list"_qs, u"/dev/null"_qs,
        u"--category"_qs, u"pizza"_qs } << u"--list takes the searches from its file"_qs;
    QTest::newRow("list file missing")
        << QStringList { u"--list"_qs, u"/nonexistent/searches.tsv"_qs }
        << u"cannot read /nonexistent/searches.tsv"_qs;
    QTest::newRow("list file empty")
        << QStringList { u"--list"_qs, u"/dev/null"_qs } << u"/dev/null holds no search"_qs;
    // BADLIST is a marker: the temporary folder is not known while the rows are made, so the test
    // puts the real path in its place.
    QTest::newRow("list file with a bad line")
        << QStringList { u"--list"_qs, u"BADLIST"_qs }
        << u"bad.tsv, line 4: the radius is not a whole number of meters from 0 up: "
           "-1000"_qs;
}

void tst_Cli::refusesBadInvocations()
{
    QFETCH(QStringList, arguments);
    // A bad line of a list file fails the whole list before anything is asked of a server.
    QTemporaryDir dir;
    // The file is written for every row, although just the row with the marker names it.
    const QString badList = dir.filePath(u"bad.tsv"_qs);
    QFile file(badList);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# searches\npizza\tRome\t500\n\npizza\tMilan\t-1000\n");
    file.close();
    // Works on this row's own copy of the arguments; lists without the marker stay as they are.
    arguments.replaceInStrings(u"BADLIST"_qs, badList);
    QFETCH(QString, message);
    QByteArray out, err;
    // Status 2 stands for an invocation refused before the run, unlike 1 for a run that failed or
    // could not write its output.
    QCOMPARE(run(arguments, &out, &err), 2);
    QVERIFY2(QString::fromLocal8Bit(err).contains(message), err.constData());
    // Not even the header of an export may appear, or a script reading the pipe would take the
    // refusal for an empty result.
    QVERIFY(out.isEmpty());
}

void tst_Cli::helpAndVersionGoToStandardOutput()
{
    QByteArray out, err;
    // Asked for, the usage is no error; it comes with what each option does.
    QCOMPARE(run({ u"--help"_qs }, &out, &err), 0);
    QVERIFY2(out.startsWith("Usage: quorvex-cli --category TEXT"), out.constData());
    for (const char *option :
        { "--output FILE", "--skip-known", "--no-journal", ".xlsx", "--list FILE" })
        QVERIFY2(out.contains(option), option);
    QVERIFY(err.isEmpty());
    // --version is answered although the search has no location, which would otherwise be refused
    // with status 2.
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--version"_qs }, &out, &err), 0);
    // Compared in full, so this text has to change together with the program's version number.
    QCOMPARE(out, QByteArray("quorvex-cli 2.22\n"));
}

// An --output that is a device or a FIFO is written into and stays what it was (a user's
// /dev/null is never replaced by a file); anything else that is no file is refused before the
// run.
void tst_Cli::outputThatIsNoFileIsNeverReplaced()
{
    using namespace DeviceFiles;
    QTemporaryDir dir;
    // What an export without rows consists of: the UTF-8 byte order mark, the quoted caption and a
    // CRLF, 20 bytes in all.
    const QByteArray header = "\xEF\xBB\xBF\"Business Name\"\r\n";
    // init() has left no geocoding key, so these runs end without a request and write just the
    // header. That leaves the kind of output as the one thing that differs between the calls.
    const auto exportTo = [this](const QString &output, QByteArray *out, QByteArray *err) {
        return run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--source"_qs,
                       u"graph"_qs, u"--columns"_qs, u"Business Name"_qs, u"--output"_qs, output },
            out, err);
    };
    QByteArray out, err;
    const QString fifo = dir.filePath(u"fifo"_qs);
    QVERIFY(makeFifo(fifo));
    // A FIFO opened for writing blocks until it has a reader, so the reader must exist before the
    // program starts. O_NONBLOCK lets this open return although there is no writer yet.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QCOMPARE(exportTo(fifo, &out, &err), 0);
    // The header fits into the pipe's buffer, so the program can write it and end before anything
    // is read here.
    QCOMPARE(drain(reader), header);
    ::close(reader);
    // Had the program written a temporary file and renamed it over the path, this would be a
    // regular file now.
    QCOMPARE(fileType(fifo), mode_t(S_IFIFO));

    const QString null = memoryDevice(dir.path(), kNull);
    const QString full = memoryDevice(dir.path(), kFull);
    // An empty path means that there is no such device to use here. The skip ends the test, so the
    // socket part below is not run either, while the FIFO part has been checked.
    if (null.isEmpty() || full.isEmpty())
        QSKIP("no character device to write to");
    QCOMPARE(exportTo(null, &out, &err), 0);
    QVERIFY(out.isEmpty());
    QCOMPARE(fileType(null), mode_t(S_IFCHR));
    // The rows are not lost: they follow on standard output.
    QCOMPARE(exportTo(full, &out, &err), 1);
    // A write to the full device fails with ENOSPC, whose text is the cause named in this message.
    // The status is 1 and not 2 because the run itself took place.
    QVERIFY2(err.contains(": No space left on device; they follow on standard output instead"),
        err.constData());
    QCOMPARE(out, header);
    QCOMPARE(fileType(full), mode_t(S_IFCHR));

    const QString socket = dir.filePath(u"socket"_qs);
    // The socket stays bound while the program runs; it is refused by its type before the run,
    // hence status 2.
    const int bound = bindSocket(socket);
    QVERIFY(bound >= 0);
    QCOMPARE(exportTo(socket, &out, &err), 2);
    ::close(bound);
    QVERIFY2(err.contains(QStringLiteral("cannot write %1: %1 is a socket, not a file")
                              .arg(socket)
                              .toLocal8Bit()),
        err.constData());
    // Closing the descriptor does not remove the socket's file, so its type can still be read.
    QCOMPARE(fileType(socket), mode_t(S_IFSOCK));
}

// Without a configured geocoding key a Graph run ends at once; the export still has its header.
void tst_Cli::writesRowsWhenRunEnds()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"leads.csv"_qs);
    QByteArray out, err;
    // The comma at the end of the column list leaves an empty caption, which is dropped: the
    // header below has two columns, not three.
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--output"_qs,
                     file, u"--columns"_qs, u"Business Name,City,"_qs, u"--source"_qs, u"graph"_qs,
                     u"--radius"_qs, u"5000"_qs },
                 &out, &err),
        0);
    QVERIFY2(
        err.contains("No geocoding key is configured: add one to services.ini."), err.constData());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("\xEF\xBB\xBF\"Business Name\",\"City\"\r\n"));

    // Without --output the same export goes to standard output, byte order mark included.
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--columns"_qs,
                     u"Phone"_qs, u"--source"_qs, u"graph"_qs },
                 &out, &err),
        0);
    QCOMPARE(out, QByteArray("\xEF\xBB\xBF\"Phone\"\r\n"));

    // A file named .xlsx (in any letter case) gets a workbook, its sheet named after the search.
    const QString workbook = dir.filePath(u"leads.XLSX"_qs);
    // No --format is given, so the file's name alone has to choose the workbook.
    QCOMPARE(
        run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--output"_qs, workbook,
            u"--columns"_qs, u"Business Name,City"_qs, u"--source"_qs, u"graph"_qs }),
        0);
    QProcess reader;
    endWithParent(reader);
    // Needs Python at this path and QUORVEX_TEST_SOURCE_DIR set to the root of the sources. The
    // script prints the sheets and rows it finds as text, which is searched below.
    reader.start(u"/usr/bin/python3"_qs,
        { qEnvironmentVariable("QUORVEX_TEST_SOURCE_DIR")
                + u"/tests/core/places/read_workbook.py"_qs,
            workbook });
    QVERIFY(reader.waitForFinished(120000));
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    const QByteArray book = reader.readAllStandardOutput();
    // The sheet takes its name from the category.
    QVERIFY2(book.contains("\"sheets\": [\"pizza\"]"), book.constData());
    // One row with two cells: the header is there although no place was found.
    QVERIFY2(book.contains("\"rows\": [[[\"s\", \"Business Name\"], [\"s\", \"City\"]]]"),
        book.constData());
}

// Every column, the six profiles last, when nothing chooses; a settings file that lists the
// columns of before keeps its choice; --no-thorough is a switch of its own.
void tst_Cli::profileColumnsAndTheThoroughSwitch()
{
    QByteArray out, err;
    // Neither a settings file nor --columns exists for this run, so the header shows the program's
    // own default columns.
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--source"_qs,
                     u"graph"_qs, u"--no-thorough"_qs },
                 &out, &err),
        0);
    QVERIFY(out.trimmed().endsWith(
        "\"Details Link\",\"Facebook\",\"Instagram\",\"LinkedIn\",\"X\",\"YouTube\",\"TikTok\","
        "\"Best Email\",\"Undeliverable\",\"International Phone\",\"Opening Hours\","
        "\"Email Source\",\"First Found\""));
    // The searched text stands between two captions, so 29 finds make 30 columns. A new column
    // changes this number, and the ending above too if it is added at the end.
    QCOMPARE(out.count("\",\"") + 1, 30);

    Settings settings;
    // A choice of three columns, as a settings file stored it; the run below has no --columns and
    // must follow it.
    settings.eExportFields = u"Business Name,Email,Details Link"_qs;
    QVERIFY(QDir().mkpath(appFolder()));
    const PasswordProtector protector(appFolder() + u"/settings.key"_qs);
    QVERIFY(SaveSettings(settings, appFolder() + u"/settings.dat"_qs, protector));
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--source"_qs,
                     u"graph"_qs },
                 &out, &err),
        0);
    QCOMPARE(out, QByteArray("\xEF\xBB\xBF\"Business Name\",\"Email\",\"Details Link\"\r\n"));
    // The option overrides the list in the settings file. It says which columns are written, not
    // their order: TikTok,X comes out as X, then TikTok.
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--source"_qs,
                     u"graph"_qs, u"--columns"_qs, u"TikTok,X"_qs },
                 &out, &err),
        0);
    QCOMPARE(out, QByteArray("\xEF\xBB\xBF\"X\",\"TikTok\"\r\n"));
    // A switch takes no value, so one joined to it is refused as a bad invocation.
    QCOMPARE(run({ u"--no-thorough=1"_qs }, &out, &err), 2);
}

// Ctrl+C while page 2 is being fetched: the run winds down, the rows of page 1 are written.
void tst_Cli::ctrlCStopsAndKeepsRows()
{
    // Declared before the process, so it is destroyed after it and can answer for as long as the
    // program runs.
    FixtureServer server;
    QVERIFY(server.start());
    QVERIFY(QDir().mkpath(appFolder()));
    Settings settings;
    settings.eRandom = u"0"_qs;
    settings.eExportFields = u"Business Name"_qs;
    const PasswordProtector protector(appFolder() + u"/settings.key"_qs);
    QVERIFY(SaveSettings(settings, appFolder() + u"/settings.dat"_qs, protector));
    QFile ini(appFolder() + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[geocoding]\nurl=" + server.url(u"/geo"_qs).toUtf8()
        + "\nkeys=K1\n[graph]\nurl=" + server.url(u"/search"_qs).toUtf8() + "\n");
    // Closed by hand: ini lives until the end of the test, and its text must be on disk before the
    // program starts.
    ini.close();
    server.route("/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
    // The first request has no cursor and gets two places and the cursor C1. The program then asks
    // again with "&after=", and that answer breaks off, which holds the run on page 2 until the
    // signal comes.
    server.route("/search", [](const FixtureServer::Request &r) {
        if (!r.pathAndQuery.contains("&after="))
            return FixtureServer::text(R"({"data":[{"id":"1","name":"One","rating_count":1},)"
                                       R"({"id":"2","name":"Two","rating_count":2}],)"
                                       R"("paging":{"cursors":{"after":"C1"}}})");
        FixtureServer::Response stall = FixtureServer::text("{\"data\":[");
        stall.stallAfter = 0;
        return stall;
    });

    QTemporaryDir dir;
    const QString file = dir.filePath(u"leads.csv"_qs);
    // run() would not do here: the signal needs the process id while the program is still running.
    QProcess process;
    endWithParent(process);
    connect(&server, &FixtureServer::requestReceived, this,
        [&process](const FixtureServer::Request &r) {
            // The signal is tied to the arrival of the second request and not to a delay, so page
            // 1 has been answered by then however slow the machine is.
            if (r.pathAndQuery.contains("&after="))
                ::kill(pid_t(process.processId()), SIGINT);
        });
    // Watching starts before the process does, so that an early end is not missed.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(QUORVEX_CLI_PATH),
        { u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs, u"T"_qs,
            u"--output"_qs, file });
    // The waiting macro runs the event loop, in which the server answers and the handler above
    // sends the signal.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 120000);
    const QByteArray err = process.readAllStandardError();
    // A normal exit shows that the program caught the signal and ended by itself; the signal's
    // default action would have killed it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // 130 is 128 plus 2, the number of SIGINT: the status shells report for a command that was
    // interrupted.
    QVERIFY2(process.exitCode() == 130, err.constData());
    // Page 2 had been begun, but the two items are those of page 1.
    QVERIFY2(err.contains("Page: 2, 2 items listed"), err.constData());
    QVERIFY2(err.contains("Process aborted by user."), err.constData());
    QVERIFY(!err.contains("Process Completed!"));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(
        written.readAll(), QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"One\"\r\n\"Two\"\r\n"));
}

// The reason names what is at fault: the parent of the output in the first two rows, the output
// itself in the last.
void tst_Cli::refusesAnOutputItCannotCreate_data()
{
    QTest::addColumn<QString>("output"); // inside a folder that holds "file" and "folder"
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing folder") << u"missing/leads.csv"_qs << u"does not exist"_qs;
    QTest::newRow("a file as folder") << u"file/leads.csv"_qs << u"is not a folder"_qs;
    QTest::newRow("a folder as file") << u"folder"_qs << u"is a folder"_qs;
}

void tst_Cli::refusesAnOutputItCannotCreate()
{
    QFETCH(QString, output);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_qs));
    QFile file(dir.filePath(u"file"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Goes through subfolders and includes hidden names, so that a temporary or probe file left
    // anywhere in the folder would show.
    const auto listing = [&dir] {
        QStringList names;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(it.next());
        return names;
    };
    // Taken after the test has put its own file and folder in place, so later differences come
    // from the program.
    const QStringList before = listing();

    QByteArray out, err;
    QCOMPARE(run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"Rome"_qs, u"--output"_qs,
                     dir.filePath(output) },
                 &out, &err),
        2);
    // The message starts with the full path as it was given, followed by the reason.
    QVERIFY2(err.startsWith("quorvex-cli: cannot write " + dir.filePath(output).toLocal8Bit()),
        err.constData());
    QVERIFY2(err.contains(reason.toUtf8()), err.constData());
    // Refused before the run: not even the missing geocoding key was noticed.
    QVERIFY2(!err.contains("geocoding"), err.constData());
    QVERIFY(out.isEmpty());
    // The missing folder has not been created, and nothing was left inside the others.
    QCOMPARE(listing(), before);

    // A file that can be created passes the check and is not left behind when the run is refused.
    const QString fresh = dir.filePath(u"fresh.csv"_qs);
    // Here the output could be created and the empty category is what refuses the run. The path
    // has then been checked, but no export will ever fill it.
    QCOMPARE(
        run({ u"--category="_qs, u"--location"_qs, u"Rome"_qs, u"--output"_qs, fresh }, &out, &err),
        2);
    QVERIFY2(err.contains("Please provide a category to search!"), err.constData());
    QCOMPARE(listing(), before);
}

// With the guard on, a text that a spreadsheet would compute gets an apostrophe in front. The
// phone number also begins with a character that can start a formula, but stays as it is in both
// rows.
void tst_Cli::followsTheFormulaGuard_data()
{
    QTest::addColumn<bool>("guard");
    QTest::addColumn<QByteArray>("rows");
    QTest::newRow("on") << true << QByteArray("\"'=SUM(A1:A9)\",\"+61 2 9000 0001\"\r\n");
    QTest::newRow("off") << false << QByteArray("\"=SUM(A1:A9)\",\"+61 2 9000 0001\"\r\n");
}

void tst_Cli::followsTheFormulaGuard()
{
    QFETCH(bool, guard);
    QFETCH(QByteArray, rows);
    FixtureServer server;
    QVERIFY(server.start());
    Settings settings;
    settings.eRandom = u"0"_qs;
    // The guard is set through the settings file; the command line below says nothing about it.
    settings.cGuardFormulas = guard;
    useServer(server, settings);
    server.route("/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
    // The raw string needs a delimiter of its own: the place's name ends in a bracket followed by
    // a quote, which would close a plain raw string. The answer has no cursor, so the run ends
    // after this page.
    server.route("/search",
        FixtureServer::text(
            R"json({"data":[{"id":"1","name":"=SUM(A1:A9)","phone":"+61 2 9000 0001"}]})json"));

    QByteArray out, err;
    QCOMPARE(run({ u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs,
                     u"T"_qs, u"--columns"_qs, u"Business Name,Phone"_qs },
                 &out, &err),
        0);
    QVERIFY2(err.contains("1 items listed"), err.constData());
    QCOMPARE(out, "\xEF\xBB\xBF\"Business Name\",\"Phone\"\r\n" + rows);
}

// The folder is checked before the run, then goes away while the run goes on.
void tst_Cli::rowsGoToStandardOutputWhenTheFileFails()
{
    QTemporaryDir dir;
    // A folder of its own inside the temporary one, so that it can vanish while the rest stays.
    const QString folder = dir.filePath(u"out"_qs);
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u"/leads.csv"_qs;

    FixtureServer server;
    QVERIFY(server.start());
    Settings settings;
    settings.eRandom = u"0"_qs;
    settings.eExportFields = u"Business Name"_qs;
    useServer(server, settings);
    server.route("/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
    // The place search comes after the check of the output, so removing the folder here makes just
    // the later write fail. The path is captured by value, as the handler runs outside this
    // statement.
    server.route("/search", [folder](const FixtureServer::Request &) {
        QDir(folder).removeRecursively();
        return FixtureServer::text(R"({"data":[{"id":"1","name":"One"},{"id":"2","name":"Two"}]})");
    });

    QByteArray out, err;
    // Status 1 tells a script that the file is missing, although the rows themselves were saved to
    // the other stream.
    QCOMPARE(run({ u"--category"_qs, u"shops"_qs, u"--location"_qs, u"Rome"_qs, u"--token"_qs,
                     u"T"_qs, u"--output"_qs, file },
                 &out, &err),
        1);
    QVERIFY2(err.contains("2 items listed"), err.constData());
    QVERIFY2(err.contains("quorvex-cli: the rows could not be written to " + file.toLocal8Bit()),
        err.constData());
    QVERIFY2(err.contains("they follow on standard output instead"), err.constData());
    // The complete export with its byte order mark and header, so a script can store it as it
    // stands.
    QCOMPARE(out, QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"One\"\r\n\"Two\"\r\n"));
    // The program must not make the folder again on its own.
    QVERIFY(!QFileInfo::exists(folder));
}

// A whole OpenStreetMap run against the sample service: no token, no key; the attribution
// closes the run on standard error.
void tst_Cli::openStreetMapRunAgainstSampleService()
{
#ifndef SAMPLE_SERVICE_BINARY
    // The path of the service is compiled in; a build without it reports the test as skipped
    // instead of failed.
    QSKIP("built without the sample service");
#else
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QProcess service;
    endWithParent(service);
    // The service writes the configuration for the program into this folder, so the program finds
    // its addresses without being told on the command line.
    service.start(QStringLiteral(SAMPLE_SERVICE_BINARY), { u"--write-config"_qs, configHome });
    QVERIFY(service.waitForStarted(120000));
    QStringList lines;
    while (lines.size() < 3) {
        // Lines that have already arrived are looked for first: waiting for new data would not
        // return for text that is in the buffer.
        QVERIFY(service.canReadLine() || service.waitForReadyRead(120000));
        while (service.canReadLine())
            lines.append(QString::fromUtf8(service.readLine()).trimmed());
    }
    QVERIFY2(lines.at(0).startsWith(u"listening http://127.0.0.1:"_qs), qPrintable(lines.at(0)));
    // The second word of the first line is the service's address, used further down to write
    // configurations by hand.
    const QString http = lines.at(0).section(u' ', 1, 1);

    // The written configuration names a token page, so the Graph directory would be the default:
    // the run asks for OpenStreetMap.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"leads.csv"_qs);
    QByteArray out, err;
    QCOMPARE(run({ u"--source"_qs, u"openstreetmap"_qs, u"--category"_qs, u"pizza"_qs,
                     u"--location"_qs, u"New York"_qs, u"--radius"_qs, u"5000"_qs, u"--output"_qs,
                     file, u"--columns"_qs, u"Business Name,Email,Latitude,Details Link"_qs },
                 &out, &err),
        0);
    const QString errText = QString::fromUtf8(err);
    QVERIFY2(errText.contains(u"Page: 1, "_qs), err.constData());
    QVERIFY2(errText.contains(u"Process Completed!"_qs), err.constData());
    QVERIFY2(errText.trimmed().endsWith(u"\u00A9 OpenStreetMap contributors"_qs), err.constData());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = written.readAll().trimmed().split('\n');
    // The header and at least two places.
    QVERIFY(rows.size() > 2);
    QCOMPARE(rows.at(0).trimmed(),
        QByteArray("\xEF\xBB\xBF\"Business Name\",\"Email\",\"Latitude\",\"Details Link\""));
    // The number reported to the user must be the number of rows written, without the header.
    QVERIFY2(
        errText.contains(QString::number(rows.size() - 1) + u" items listed"_qs), err.constData());
    int withEmail = 0;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> fields = rows.at(i).trimmed().split(',');
        QVERIFY2(fields.size() >= 4 && !fields.at(0).isEmpty() && fields.at(0) != "\"\"",
            rows.at(i).constData());
        QVERIFY2(
            fields.last().startsWith("\"https://www.openstreetmap.org/"), rows.at(i).constData());
        // A comparison adds 1 when true, so this counts the rows that hold an address.
        withEmail += fields.at(1).contains('@');
    }
    QVERIFY(withEmail > 0); // tagged, or harvested from the web sites (the written settings)

    // The output's name chooses the format, --format chooses outright. Each address listed has
    // the page it came from, in the same place of Email Source.
    const QStringList again { u"--source"_qs, u"openstreetmap"_qs, u"--category"_qs, u"pizza"_qs,
        u"--location"_qs, u"New York"_qs, u"--radius"_qs, u"5000"_qs, u"--no-journal"_qs };
    const QString cards = dir.filePath(u"leads.vcf"_qs);
    QCOMPARE(run(again + QStringList { u"--output"_qs, cards }, &out, &err), 0);
    QFile vcf(cards);
    QVERIFY(vcf.open(QIODevice::ReadOnly));
    // One card for each place. The fixed start of a card is part of the searched text, so a card
    // with another version or kind would be missed by the count.
    QCOMPARE(vcf.readAll().count("BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\n"), rows.size() - 1);
    QCOMPARE(run(again
                     + QStringList { u"--format"_qs, u"jsonl"_qs, u"--columns"_qs,
                         u"Email,Email Source,First Found"_qs },
                 &out, &err),
        0);
    const QList<QByteArray> objects = out.trimmed().split('\n');
    // One object on each line and no header, hence one fewer than the rows of the CSV file.
    QCOMPARE(objects.size(), rows.size() - 1);
    for (const QByteArray &line : objects) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // The three chosen columns are there even for a place without an address, where two of
        // them are empty.
        QCOMPARE(object.size(), 3);
        const QString email = object.value(u"Email"_qs).toString();
        const QString sources = object.value(u"Email Source"_qs).toString();
        QCOMPARE(sources.isEmpty(), email.isEmpty());
        // Lists are joined by semicolons, so equal counts mean equally long lists: two addresses
        // have one semicolon, and so must their two sources.
        QCOMPARE(sources.count(u';'), email.count(u';'));
        QCOMPARE(object.value(u"First Found"_qs).toString(),
            QDate::currentDate().toString(Qt::ISODate));
    }
    QCOMPARE(run(again + QStringList { u"--format"_qs, u"hubspot"_qs }, &out, &err), 0);
    QVERIFY(out.startsWith("\xEF\xBB\xBF\"Company name\",\"Company Domain Name\","));
    // Here the header counts too, as it also ends in a CRLF.
    QCOMPARE(out.count("\r\n"), rows.size());

    // One site at a time or eight: the same rows, byte for byte.
    QByteArray one, eight;
    // The list ends in an option that still lacks its value; each call below adds it.
    const QStringList search { u"--source"_qs, u"openstreetmap"_qs, u"--category"_qs, u"pizza"_qs,
        u"--location"_qs, u"New York"_qs, u"--radius"_qs, u"5000"_qs, u"--no-journal"_qs,
        u"--sites-at-once"_qs };
    QCOMPARE(run(search + QStringList { u"1"_qs }, &one, &err), 0);
    QCOMPARE(run(search + QStringList { u"8"_qs }, &eight, &err), 0);
    QCOMPARE(eight.count('\n'), rows.size());
    QCOMPARE(eight, one);

    // Without a choice and without a way to sign in, a run uses OpenStreetMap; a location the
    // geocoder does not know ends it with its own text.
    QFile ini(appFolder() + u"/services.ini"_qs);
    // Replaces the configuration the service has written, and with it the token page that would
    // make the Graph directory the default.
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[openstreetmap]\ngeocoding_url=" + http.toUtf8()
        + "/nominatim/search\noverpass_url=" + http.toUtf8() + "/overpass/api/interpreter\n");
    ini.close();
    // A location that is not found is an answer and not a failure, so the status is 0, although
    // the run does not report completion.
    QCOMPARE(
        run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"nowhere"_qs }, &out, &err), 0);
    QVERIFY2(err.contains("Location not found: nowhere"), err.constData());
    QVERIFY2(!err.contains("Process Completed!"), err.constData());

    // A directory that fails is a failed run: exit status 1, with the service and the cause.
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The geocoder's address stays right and the query address leads nowhere, so the run gets as
    // far as the directory and fails there.
    ini.write("[openstreetmap]\ngeocoding_url=" + http.toUtf8()
        + "/nominatim/search\noverpass_url=" + http.toUtf8() + "/no-such-service\n");
    ini.close();
    QCOMPARE(
        run({ u"--category"_qs, u"pizza"_qs, u"--location"_qs, u"New York"_qs }, &out, &err), 1);
    QVERIFY2(err.contains("Directory failed: the query service answered 404 Not Found."),
        err.constData());
    QVERIFY2(!err.contains("Process Completed!"), err.constData());

    // Ended and waited for here, so that the service is gone before the next test starts its own.
    service.terminate();
    QVERIFY(service.waitForFinished(120000));
#endif
}

namespace {

// The fields of the rows of an export written with the default delimiter, header left out.
QList<QStringList> exportedRows(const QByteArray &text)
{
    QList<QStringList> rows;
    const QList<QByteArray> lines = text.trimmed().split('\n');
    // Starts at 1 to leave out the header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i).trimmed());
        // The outer quotes go first, then the line is cut at each quote, comma, quote: "a","b"
        // becomes a and b. This holds for fields without line breaks and without that sequence
        // inside them.
        rows.append(line.mid(1, line.size() - 2).split(u"\",\""_qs));
    }
    return rows;
}

} // namespace

// The sample service's full sites hide addresses in every way, link their profiles and a phone:
// the thorough search finds them, --no-thorough finds fewer, and reading four sites at once
// changes nothing.
void tst_Cli::thoroughSearchAgainstSampleService()
{
#ifndef SAMPLE_SERVICE_BINARY
    QSKIP("built without the sample service");
#else
    QProcess service;
    endWithParent(service);
    service.start(QStringLiteral(SAMPLE_SERVICE_BINARY),
        { u"--write-config"_qs, qEnvironmentVariable("XDG_CONFIG_HOME") });
    QVERIFY(service.waitForStarted(120000));
    QStringList lines;
    // The program must not start before the service has written its configuration and listens; its
    // first three lines are the sign waited for.
    while (lines.size() < 3) {
        QVERIFY(service.canReadLine() || service.waitForReadyRead(120000));
        while (service.canReadLine())
            lines.append(QString::fromUtf8(service.readLine()).trimmed());
    }

    // The order of the columns matters: count() below reads the phone at 1, the addresses at 2 and
    // the six profiles at 3 to 8.
    const QStringList search { u"--source"_qs, u"openstreetmap"_qs, u"--category"_qs, u"pizza"_qs,
        u"--location"_qs, u"New York"_qs, u"--radius"_qs, u"5000"_qs, u"--no-journal"_qs,
        u"--columns"_qs,
        u"Business Name,Phone,Email,Facebook,Instagram,LinkedIn,X,YouTube,TikTok"_qs };
    QByteArray thorough, fourAtOnce, plain, err;
    QCOMPARE(run(search, &thorough, &err), 0);
    QCOMPARE(run(search + QStringList { u"--sites-at-once"_qs, u"4"_qs }, &fourAtOnce, &err), 0);
    QCOMPARE(run(search + QStringList { u"--no-thorough"_qs }, &plain, &err), 0);
    // Compared byte for byte, so the order of the rows must not depend on which site answers
    // first.
    QCOMPARE(fourAtOnce, thorough);
    // Addresses that only the pages' own scripts put together (the sealed page).
    QByteArray noScripts;
    QCOMPARE(run(search + QStringList { u"--no-scripts"_qs }, &noScripts, &err), 0);
    // Counts the one address that the sample pages build by script: found when scripts are run,
    // gone with --no-scripts.
    const auto scriptBuilt = [](const QByteArray &out) { return out.count("redaktion@"); };
    QVERIFY2(scriptBuilt(thorough) > 0, thorough.constData());
    QCOMPARE(scriptBuilt(noScripts), 0);
    QVERIFY(noScripts.count("anfragen@") > 0); // TYPO3's link needs no script
    QVERIFY(noScripts.count("verwaltung@") > 0); // nor Joomla's cloak, read from the source

    const QList<QStringList> on = exportedRows(thorough);
    const QList<QStringList> off = exportedRows(plain);
    // The thorough search fills in more fields of the same places; it neither adds nor drops rows.
    QCOMPARE(on.size(), off.size());
    QVERIFY(on.size() > 2);
    struct Found
    {
        int addresses = 0;
        int hidden = 0; // only a decoder or the written-out form finds these
        int profiles = 0;
        int phones = 0;
    };
    const auto count = [](const QList<QStringList> &rows) {
        Found found;
        for (const QStringList &row : rows) {
            // Without SkipEmptyParts an empty field would count as one address.
            const QStringList addresses = row.at(2).split(u';', Qt::SkipEmptyParts);
            found.addresses += int(addresses.size());
            for (const QString &address : addresses) {
                // The names in front of the at sign that the sample sites publish in hidden form.
                // They have to match what the service serves.
                for (const QString &hidden :
                    { u"presse@"_qs, u"vertrieb@"_qs, u"geschaeftsfuehrung@"_qs, u"buero@"_qs })
                    found.hidden += address.startsWith(hidden);
            }
            for (int c = 3; c < 9; ++c)
                found.profiles += !row.at(c).isEmpty();
            found.phones += !row.at(1).isEmpty();
        }
        return found;
    };
    const Found withThorough = count(on);
    const Found without = count(off);
    // Both halves are needed: the first shows that hidden addresses are found, the second that the
    // plain search does not see them, so the switch makes the difference.
    QVERIFY2(withThorough.hidden > 0 && without.hidden == 0, thorough.constData());
    QVERIFY(withThorough.addresses > without.addresses);
    QVERIFY(withThorough.profiles > 0);
    QCOMPARE(without.profiles, 0); // the sample places carry no profile tags
    // Places tagged without a phone get the one their site links.
    QVERIFY(withThorough.phones > without.phones);
    // Rows are compared by position, which the name in the first column confirms for each pair.
    for (qsizetype i = 0; i < on.size(); ++i) {
        QCOMPARE(on.at(i).at(0), off.at(i).at(0));
        // Places without a tagged phone are left out, because there the thorough search may add
        // one.
        if (!off.at(i).at(1).isEmpty())
            QCOMPARE(on.at(i).at(1), off.at(i).at(1)); // a tagged phone stays
    }

    service.terminate();
    QVERIFY(service.waitForFinished(120000));
#endif
}

// Makes a main function with a QCoreApplication, so the tests run without a display. The moc
// output is included after it because the class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"

// Several categories and locations, a list file, and an area that the query service answers
// only in tiles: every search in turn, each place once, the same places as when answered whole.
void tst_Cli::listsAndTilesAgainstSampleService()
{
#ifndef SAMPLE_SERVICE_BINARY
    QSKIP("built without the sample service");
#else
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // No web sites are read: the searches and their places are what is looked at here. The
    // service keeps a settings file it finds.
    Settings settings;
    settings.eRandom = u"0"_qs;
    settings.cExtractEmails = false;
    // Written before the service starts, since the service would otherwise put its own settings
    // there.
    QVERIFY(QDir().mkpath(appFolder()));
    const PasswordProtector protector(appFolder() + u"/settings.key"_qs);
    QVERIFY(SaveSettings(settings, appFolder() + u"/settings.dat"_qs, protector));
    // Gives false instead of using QVERIFY, whose bare return does not compile in a function with
    // a result. The caller owns the process and ends it; extra holds further switches for the
    // service.
    const auto startService = [&configHome](QProcess &service, const QStringList &extra) {
        endWithParent(service);
        service.start(QStringLiteral(SAMPLE_SERVICE_BINARY),
            QStringList { u"--write-config"_qs, configHome } + extra);
        if (!service.waitForStarted(120000))
            return false;
        QStringList lines;
        while (lines.size() < 3) {
            if (!service.canReadLine() && !service.waitForReadyRead(120000))
                return false;
            while (service.canReadLine())
                lines.append(QString::fromUtf8(service.readLine()).trimmed());
        }
        return true;
    };
    // The link tells one place from another, which the check for duplicates at the end relies on.
    const QStringList common { u"--source"_qs, u"openstreetmap"_qs, u"--no-journal"_qs,
        u"--columns"_qs, u"Category,Location,Details Link"_qs };
    QByteArray out, err;
    {
        QProcess service;
        QVERIFY(startService(service, {}));
        // Two categories and two locations make four searches. The location changes last: both
        // categories in the first city, then both in the second.
        QCOMPARE(run(common
                         + QStringList { u"--category"_qs, u"dentists"_qs, u"--category"_qs,
                             u"bakery"_qs, u"--location"_qs, u"K\u00f6ln"_qs, u"--location"_qs,
                             u"Bonn"_qs, u"--radius"_qs, u"3000"_qs },
                     &out, &err),
            0);
        const QString errText = QString::fromUtf8(err);
        qsizetype at = 0;
        for (const QString &line : { u"Search 1 of 4: dentists in K\u00f6ln"_qs,
                 u"Search 2 of 4: bakery in K\u00f6ln"_qs, u"Search 3 of 4: dentists in Bonn"_qs,
                 u"Search 4 of 4: bakery in Bonn"_qs, u"Process Completed!"_qs }) {
            // Each line is looked for from the place of the one before, so finding them all also
            // proves their order.
            at = errText.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + u"\n"_qs + errText));
        }
        // The end is reported once for the whole list, not after each search.
        QCOMPARE(errText.count(u"Process Completed!"_qs), 1);
        // The rows of each search carry its category and location, in the order of the list.
        QStringList seen;
        for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts).mid(1)) {
            const QString search = line.section(u',', 0, 1);
            // Rows in a row with the same category and location become one entry. A search whose
            // rows were split up would appear twice and fail the comparison below.
            if (seen.isEmpty() || seen.last() != search)
                seen.append(search);
        }
        QCOMPARE(seen,
            (QStringList { u"\"dentists\",\"K\u00f6ln\""_qs, u"\"bakery\",\"K\u00f6ln\""_qs,
                u"\"dentists\",\"Bonn\""_qs, u"\"bakery\",\"Bonn\""_qs }));

        service.terminate();
        QVERIFY(service.waitForFinished(120000));
    }

    // The same search answered whole, then in tiles of at most 40 places.
    QTemporaryDir dir;
    const QString list = dir.filePath(u"searches.tsv"_qs);
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The radius is left out, as a line of a list may do.
    file.write("# one search\nflorist\tHamburg\n");
    file.close();
    QByteArray whole, tiled;
    {
        QProcess service;
        QVERIFY(startService(service, { u"--size"_qs, u"400"_qs }));
        QCOMPARE(run(common + QStringList { u"--list"_qs, list }, &whole, &err), 0);
        // An area answered whole is not split, and a single search is not numbered.
        QVERIFY2(!err.contains("Area "), err.constData());
        QVERIFY2(!err.contains("Search 1 of 1"), err.constData());
        service.terminate();
        QVERIFY(service.waitForFinished(120000));
    }
    {
        QProcess service;
        // The same data as above, but the service now answers no query that would give more than
        // 40 places, so the program has to split the area.
        QVERIFY(
            startService(service, { u"--size"_qs, u"400"_qs, u"--overpass-limit"_qs, u"40"_qs }));
        QCOMPARE(run(common + QStringList { u"--list"_qs, list }, &tiled, &err), 0);
        // The area is split into four parts at first, and their progress is reported.
        QVERIFY2(err.contains("Area 1 of 4\n"), err.constData());
        QVERIFY2(!err.contains("timed out"), err.constData());
        service.terminate();
        QVERIFY(service.waitForFinished(120000));
    }
    QStringList wholeRows = QString::fromUtf8(whole).split(u'\n', Qt::SkipEmptyParts);
    QStringList tiledRows = QString::fromUtf8(tiled).split(u'\n', Qt::SkipEmptyParts);
    // At least 100 places, more than two tiles of 40 could bring, so the second run has really put
    // its result together from several.
    QVERIFY(wholeRows.size() > 100);
    // A set drops repeated rows, so equal sizes mean that no place came twice, also where tiles
    // meet.
    QCOMPARE(QSet<QString>(tiledRows.begin(), tiledRows.end()).size(), tiledRows.size());
    // Tiles bring the places in another order, so both lists are sorted before they are compared.
    wholeRows.sort();
    tiledRows.sort();
    QCOMPARE(tiledRows, wholeRows);
#endif
}
