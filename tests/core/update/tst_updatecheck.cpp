/*
 * Exercises the update check from version comparison to starting the updater, without network or
 * dialogs. A lambda stands in for the download and hands back descriptor text, ScriptedPrompter
 * supplies prepared answers and keeps the texts and icons it was shown, and a small shell script
 * plays the updater. The version tests are table driven and call the free functions directly, once
 * more with a comma as decimal separator. The later tests run a whole check in a fresh temporary
 * folder and compare what was fetched, shown, closed and launched.
 */
#include "ScriptedPrompter.h"
#include "support/ChildProcess.h"
#include "update/UpdateCheck.h"
#include "update/VersionDescriptor.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>

namespace {

// The message texts are compared character for character with what the prompter received, so a
// change of wording, spacing or the LF CR order below has to be made on both sides.
const QString kNoUpdates = u"There are no new updates for this application!"_qs;
const QString kMissing
    = u"The updater module is missing. Please reinstall again the current version!"_qs;
const QString kCloseToUpdate
    = u"To update your software the application will close to\n\rreplace some files. Do you want to update now?"_qs;
// Ends in a slash because the descriptor's file name is appended to it directly; the updater
// receives this same string as its first argument.
const QString kFolder = u"http://127.0.0.1:9/updates/"_qs;

QString offerText(const QString &version)
{
    return u"There is a new update: (version "_qs + version
        + u") available for your application!. Do you want download this update now?"_qs;
}

// The version is taken from the third line, so the two fixed lines ahead of the argument put it
// exactly there.
QString descriptorWith(const QString &third)
{
    return u"[Quorvex]\r\nName=Quorvex\r\n"_qs + third + u"\r\n"_qs;
}

// A stand-in updater that writes the arguments it was given, one a line, beside itself.
void writeStandInUpdater(const QString &folder)
{
    QFile script(QDir(folder).filePath(u"Updater"_qs));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The arguments go to a temporary name first and are then renamed, so args.txt never exists
    // half written. The launching test relies on this: it waits only for the file to exist and
    // then reads it at once.
    script.write(
        "#!/bin/sh\n"
        "here=$(dirname \"$0\")\n"
        "printf '%s\\n' \"$@\" > \"$here/args.tmp\" && mv \"$here/args.tmp\" \"$here/args.txt\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void versionComparison_data();
    void versionComparison();
    void versionComparisonUnderCommaLocale_data() { versionComparison_data(); }
    void versionComparisonUnderCommaLocale();
    void versionText_data();
    void versionText();
    void check_data();
    void check();
    void startsUpdaterWithItsArguments();

private:
    void useCommaDecimalLocale();
    // A member rather than a local, so a locale built for one data row is still there for the
    // following rows.
    QTemporaryDir m_localeDir;
};

void tst_UpdateCheck::versionComparison_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("newer");

    QTest::newRow("2.23") << u"2.23"_qs << true;
    QTest::newRow("2.3 is a decimal, not a dotted version") << u"2.3"_qs << true;
    QTest::newRow("3") << u"3"_qs << true;
    QTest::newRow("2.30") << u"2.30"_qs << true;
    QTest::newRow("surrounding blanks") << u" 2.23 "_qs << true;
    QTest::newRow("same") << u"2.22"_qs << false;
    QTest::newRow("2.100 is older") << u"2.100"_qs << false;
    QTest::newRow("older") << u"2.2"_qs << false;
    QTest::newRow("text after the number") << u"2.23 beta"_qs << false;
    QTest::newRow("empty") << QString() << false;
    // Matters most in the comma locale run, where locale-aware parsing would read this as 2.23 and
    // call it newer.
    QTest::newRow("comma is no decimal separator") << u"2,23"_qs << false;
    QTest::newRow("dotted") << u"2.23.1"_qs << false;
    // Beyond the range of a double; if it were accepted as infinity it would beat every installed
    // version.
    QTest::newRow("overflow is not a number") << u"1e999"_qs << false;
    QTest::newRow("not a number") << u"nan"_qs << false;
}

void tst_UpdateCheck::versionComparison()
{
    QFETCH(QString, offered);
    QFETCH(bool, newer);
    QCOMPARE(isNewerVersion(offered, u"2.22"_qs), newer);
}

// Switches Qt's default locale and the C library's separately, because neither follows the other
// and number parsing could depend on either one.
void tst_UpdateCheck::useCommaDecimalLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(QLocale().decimalPoint(), u","_qs);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && m_localeDir.isValid()) {
        // Not installed here: build it for this process only.
        const QString target = m_localeDir.filePath(u"de_DE.UTF-8"_qs);
        // The data rows share the folder, so the locale is compiled at most once.
        if (!QFile::exists(target)) {
            QProcess localedef;
            endWithParent(localedef);
            localedef.start(
                u"localedef"_qs, { u"-i"_qs, u"de_DE"_qs, u"-f"_qs, u"UTF-8"_qs, target });
            localedef.waitForFinished(60000);
        }
        // glibc searches LOCPATH for locales, so it must be set before setlocale is tried again.
        qputenv("LOCPATH", QFile::encodeName(m_localeDir.path()));
        std::setlocale(LC_ALL, "de_DE.UTF-8");
    }
    // Without a C library comma locale the test still runs and only warns, covering the Qt half.
    if (std::localeconv()->decimal_point[0] != ',')
        qWarning("the C library has no comma locale here; only Qt's default locale is switched");
}

void tst_UpdateCheck::versionComparisonUnderCommaLocale()
{
    useCommaDecimalLocale();
    QFETCH(QString, offered);
    QFETCH(bool, newer);
    QCOMPARE(isNewerVersion(offered, u"2.22"_qs), newer);
    // Both locales are process-wide, so they are set to C again before further tests run.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

void tst_UpdateCheck::versionText_data()
{
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");

    QTest::newRow("CR LF") << u"[x]\r\nName=Q\r\nVersion=2.23\r\nmore"_qs << true << u"2.23"_qs;
    QTest::newRow("LF") << u"[x]\nName=Q\nVersion=2.23\n"_qs << true << u"2.23"_qs;
    QTest::newRow("CR") << u"[x]\rName=Q\rVersion=2.23"_qs << true << u"2.23"_qs;
    // LF followed by CR leaves an empty second line, which makes the Version line the third; CR LF
    // in the first row counts as one break.
    QTest::newRow("LF CR is two breaks") << u"[x]\n\rVersion=2.23\n"_qs << true << u"2.23"_qs;
    QTest::newRow("key is not looked for")
        << u"Version=9\nName=Q\nVersion=2.23\n"_qs << true << u"2.23"_qs;
    QTest::newRow("line without the key is the version") << u"a\nb\n2.5\n"_qs << true << u"2.5"_qs;
    QTest::newRow("first key only removed")
        << u"a\nb\nVersion=Version=2\n"_qs << true << u"Version=2"_qs;
    QTest::newRow("key in other case stays")
        << u"a\nb\nversion=2.5\n"_qs << true << u"version=2.5"_qs;
    // An empty third line counts as found when a break of its own closes it. In the next row the
    // text stops right after the second break, so there is no third line.
    QTest::newRow("empty third line") << u"a\nb\n\n"_qs << true << QString();
    QTest::newRow("two lines") << u"[x]\r\nName=Q\r\n"_qs << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
}

void tst_UpdateCheck::versionText()
{
    QFETCH(QString, descriptor);
    QFETCH(bool, found);
    QFETCH(QString, version);

    QString text;
    QCOMPARE(offeredVersionText(descriptor, text), found);
    QCOMPARE(text, version);
}

// The answers are used up in order by the yes/no questions, while texts and icons list every
// message expected, including those that need no answer.
void tst_UpdateCheck::check_data()
{
    QTest::addColumn<bool>("fetched");
    QTest::addColumn<QString>("descriptor");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("updaterPresent");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("icons");

    const int info = int(Prompter::Icon::Information);
    const int warning = int(Prompter::Icon::Warning);

    QTest::newRow("fetch fails") << false << QString() << false << QList<bool> {} << true
                                 << QStringList {} << QList<int> {};
    QTest::newRow("nothing new") << true << descriptorWith(u"Version=2.22"_qs) << false
                                 << QList<bool> {} << true << QStringList { kNoUpdates }
                                 << QList<int> { info };
    QTest::newRow("nothing new, silent")
        << true << descriptorWith(u"Version=2.22"_qs) << true << QList<bool> {} << true
        << QStringList {} << QList<int> {};
    QTest::newRow("too few lines")
        << true << u"[Quorvex]\r\nName=Quorvex\r\n"_qs << false << QList<bool> {} << true
        << QStringList { kNoUpdates } << QList<int> { info };
    QTest::newRow("too few lines, silent") << true << u"[Quorvex]"_qs << true << QList<bool> {}
                                           << true << QStringList {} << QList<int> {};
    // Silent mode holds back only the "no new updates" message; an actual offer is still shown.
    QTest::newRow("offer refused, silent")
        << true << descriptorWith(u"Version=2.30"_qs) << true << QList<bool> { false } << true
        << QStringList { offerText(u"2.30"_qs) } << QList<int> { info };
    // One answer but two messages: accepting the offer leads to the warning, which asks nothing.
    QTest::newRow("updater missing")
        << true << descriptorWith(u"Version=2.23"_qs) << false << QList<bool> { true } << false
        << QStringList { offerText(u"2.23"_qs), kMissing } << QList<int> { info, warning };
    QTest::newRow("hand-over refused")
        << true << descriptorWith(u"Version=3"_qs) << false << QList<bool> { true, false } << true
        << QStringList { offerText(u"3"_qs), kCloseToUpdate } << QList<int> { info, info };
}

void tst_UpdateCheck::check()
{
    QFETCH(bool, fetched);
    QFETCH(QString, descriptor);
    QFETCH(bool, silent);
    QFETCH(QList<bool>, answers);
    QFETCH(bool, updaterPresent);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, icons);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (updaterPresent)
        writeStandInUpdater(folder.path());

    QStringList asked;
    ScriptedPrompter prompter;
    prompter.answers = answers;
    UpdateCheck check(
        [&](const QString &url, QString &text) {
            asked.append(url);
            if (fetched)
                text = descriptor;
            return fetched;
        },
        prompter, kFolder, u"2.22"_qs);
    check.setUpdaterFolder(folder.path());
    bool closed = false;
    check.setCloseMainWindow([&] { closed = true; });

    // No row gets as far as launching the updater, so the result is false throughout, the window
    // stays open and no arguments file appears.
    QCOMPARE(check.DownloadApplicationUpdates(silent), false);
    QCOMPARE(asked, QStringList { kFolder + u"mainappupdate.inf"_qs });
    QCOMPARE(prompter.texts, texts);
    QList<int> shownIcons;
    for (Prompter::Icon icon : std::as_const(prompter.icons))
        shownIcons.append(int(icon));
    QCOMPARE(shownIcons, icons);
    QVERIFY(!closed);
    QVERIFY(!QFile::exists(folder.filePath(u"args.txt"_qs)));
}

void tst_UpdateCheck::startsUpdaterWithItsArguments()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeStandInUpdater(folder.path());

    ScriptedPrompter prompter;
    prompter.answers = { true, true };
    UpdateCheck check(
        [](const QString &, QString &text) {
            text = descriptorWith(u"Version=2.23"_qs);
            return true;
        },
        prompter, kFolder, u"2.22"_qs);
    check.setUpdaterFolder(folder.path());
    // A counter instead of a flag, so closing the window twice would fail too.
    int closed = 0;
    check.setCloseMainWindow([&] { ++closed; });

    check.DownloadApplicationUpdates(true);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    QCOMPARE(prompter.texts, (QStringList { offerText(u"2.23"_qs), kCloseToUpdate }));
    QCOMPARE(closed, 1);

    QFile args(folder.filePath(u"args.txt"_qs));
    // The updater runs as a separate process, so its output has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(args.exists(), 60000);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Expects the folder, the installed version 2.22 rather than the offered 2.23, and A, one per
    // line in that order.
    QCOMPARE(QString::fromUtf8(args.readAll()), kFolder + u"\n2.22\nA\n"_qs);
}

QTEST_GUILESS_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
