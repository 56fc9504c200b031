// The registry layer, the emulation values written at start-up and the opening of addresses in
// the desktop's browser.
#include "net/BrowserEmulation.h"
#include "net/BrowserIntegration.h"
#include "net/Registry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Both keys are written as Windows spells them, though the tests keep their values in ini files.
const QString kIECommandKey = QStringLiteral("Applications\\iexplore.exe\\shell\\open\\command");
const QString kIEVersionKey = QStringLiteral("Software\\Microsoft\\Internet Explorer");

// Puts a read-only system value into the file, as an administrator of the machine would.
void putSystemValue(const QString &file, RegistryRoot root, const QString &key,
                    const QString &name, const QString &value)
{
    // The settings object writes its changes to disk when it is destroyed on return, so a Registry
    // opened on the file afterwards finds the value.
    QSettings settings(file, QSettings::IniFormat);
    // The entry's name comes from Registry itself, so the tests do not depend on how roots, keys
    // and names are laid out in the file.
    settings.setValue(Registry::storageKey(root, key, name), value);
}

// A file whose fixed file information holds the given version.
void writeVersionedFile(const QString &fileName, quint16 a, quint16 b, quint16 c, quint16 d)
{
    // The length 30 leaves out the terminating zero. The signature therefore starts at offset 30,
    // which is no multiple of four, and the reader has to find it there.
    QByteArray data("MZ padding before the resource", 30);
    // Each pair of version parts shares one 32-bit field, the first in the upper half: 11 and 0
    // give 0x000B0000, 9600 and 18231 give 0x25804737. The cast before the shift keeps large parts
    // from overflowing a signed int.
    const quint32 fields[] = {0xFEEF04BD, 0x00010000, quint32(a) << 16 | b, quint32(c) << 16 | d, 0};
    for (const quint32 field : fields) {
        char bytes[4];
        qToLittleEndian(field, bytes);
        data.append(bytes, 4);
    }
    QFile file(fileName);
    // On failure QVERIFY returns from this helper only, and the calling test goes on. It also
    // needs a function that returns void.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Creates a program the tests really start. The interpreter has an absolute path and the bodies
// use only shell built-ins, so the scripts run even while PATH holds nothing but their own folder.
void writeScript(const QString &fileName, const QByteArray &body)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class tst_BrowserIntegration final : public QObject
{
    Q_OBJECT

private slots:
    void emulationNumbers_data();
    void emulationNumbers();
    void iePath_data();
    void iePath();
    void startUpOrder_data();
    void startUpOrder();
    void systemRootsAreReadOnly();
    void versionOnlyFromRegularFiles();
    void opensWebAddressesAsOneArgument();
    void noHandlerMeansFalse();

private:
    // Shared by all tests and removed with the object. Values written by an earlier row stay in
    // its file, so tests that depend on a missing value use a file name of their own for each row.
    QTemporaryDir m_dir;
};

void tst_BrowserIntegration::emulationNumbers_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("number");
    QTest::newRow("12") << QStringLiteral("12.0") << 12001;
    QTest::newRow("11 file version") << QStringLiteral("11.0.9600.18231") << 11001;
    // The major number alone does not decide: 9 followed by 11 counts as version 11.
    QTest::newRow("9.11") << QStringLiteral("9.11.9600.18231") << 11001;
    QTest::newRow("10") << QStringLiteral("10.0.9200.16384") << 10001;
    // Unlike 9.11, this stays with version 9, although the same build written as 10.0 in the row
    // above gives 10001.
    QTest::newRow("9.10") << QStringLiteral("9.10.9200.16384") << 9999;
    QTest::newRow("8") << QStringLiteral("8.0.7601.17514") << 8888;
    // Versions below 8, an unknown version given as 0 and an empty one all fall back to 11001.
    QTest::newRow("7") << QStringLiteral("7.0.5730.13") << 11001;
    QTest::newRow("0") << QStringLiteral("0") << 11001;
    QTest::newRow("empty") << QString() << 11001;
}

void tst_BrowserIntegration::emulationNumbers()
{
    QFETCH(QString, version);
    QFETCH(int, number);
    Registry registry(m_dir.filePath(QStringLiteral("numbers.ini")));
    SetIERegistryKey(registry, version);
    const QString key = QString::fromUtf16(kBrowserEmulationKey);
    // The value is stored once per program, with the executable's file name as the value's name,
    // so both entries must exist and agree.
    for (const QString &name : {QStringLiteral("Quorvex.exe"), QStringLiteral("Zentarro.exe")}) {
        quint32 written = 0;
        QVERIFY(registry.readDword(RegistryRoot::CurrentUser, key, name, written));
        QCOMPARE(int(written), number);
    }
}

void tst_BrowserIntegration::iePath_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");
    // The command is cut after iexplore.exe and the quotes go; the blanks inside the path must not
    // end it.
    QTest::newRow("quoted path with argument")
            << QStringLiteral("\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" %1")
            << QStringLiteral("C:\\Program Files\\Internet Explorer\\iexplore.exe");
    // The name is searched for with its case, so capitals give an empty path.
    QTest::newRow("name in capitals")
            << QStringLiteral("\"C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE\" %1") << QString();
    QTest::newRow("file name first")
        << QStringLiteral("iexplore.exe %1") << QStringLiteral("iexplore.exe");
    QTest::newRow("unquoted path")
        << QStringLiteral("C:\\IE\\iexplore.exe -nohome") << QStringLiteral("C:\\IE\\iexplore.exe");
    QTest::newRow("missing") << QString() << QString();
}

void tst_BrowserIntegration::iePath()
{
    QFETCH(QString, command);
    QFETCH(QString, path);
    // One file per row: the row without a command would otherwise find the value left by an
    // earlier one.
    const QString file = m_dir.filePath(QStringLiteral("path-%1.ini").arg(QString::fromLatin1(QTest::currentDataTag())));
    // The empty value name stands for the key's default value, where Windows keeps a shell
    // command.
    if (!command.isEmpty())
        putSystemValue(file, RegistryRoot::ClassesRoot, kIECommandKey, QString(), command);
    const Registry registry(file);
    QCOMPARE(GetIEPath(registry), path);
    // A path that is no file here gives no file version.
    QCOMPARE(GetIEFileVersion(registry), QStringLiteral("0"));
}

void tst_BrowserIntegration::startUpOrder_data()
{
    QTest::addColumn<bool>("withFile");
    QTest::addColumn<QString>("registryVersion");
    QTest::addColumn<int>("number");
    // File and registry disagree on purpose: 11001 shows that the file was used, while 8888 would
    // mean the registry value.
    QTest::newRow("file version wins") << true << QStringLiteral("8.0.7601.17514") << 11001;
    QTest::newRow("registry 9.11") << false << QStringLiteral("9.11.9600.18231") << 11001;
    QTest::newRow("registry 9.10") << false << QStringLiteral("9.10.9200.16384") << 9999;
    QTest::newRow("registry 8") << false << QStringLiteral("8.0.7601.17514") << 8888;
    QTest::newRow("nothing installed") << false << QString() << 11001;
}

void tst_BrowserIntegration::startUpOrder()
{
    QFETCH(bool, withFile);
    QFETCH(QString, registryVersion);
    QFETCH(int, number);
    // The tag becomes both a file name and a folder name, so its blanks are replaced.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString file = m_dir.filePath(tag + QStringLiteral(".ini"));
    if (withFile) {
        // The file must have exactly this lower-case name, because GetIEPath looks for it in the
        // command.
        const QString exe = m_dir.filePath(tag + QStringLiteral("/iexplore.exe"));
        QVERIFY(QDir().mkpath(m_dir.filePath(tag)));
        writeVersionedFile(exe, 11, 0, 9600, 18231);
        putSystemValue(file, RegistryRoot::ClassesRoot, kIECommandKey, QString(),
                       QLatin1Char('"') + exe + QStringLiteral("\" -nohome"));
        // Confirms that the made-up file can be read at all, so a wrong number further down points
        // to the order of the sources.
        QCOMPARE(GetIEFileVersion(Registry(file)), QStringLiteral("11.0.9600.18231"));
    }
    if (!registryVersion.isEmpty())
        putSystemValue(file, RegistryRoot::LocalMachine, kIEVersionKey, QStringLiteral("Version"),
                       registryVersion);

    Registry registry(file);
    writeBrowserEmulation(registry);
    quint32 written = 0;
    QVERIFY(registry.readDword(RegistryRoot::CurrentUser, QString::fromUtf16(kBrowserEmulationKey),
                               QStringLiteral("Zentarro.exe"), written));
    QCOMPARE(int(written), number);
}

void tst_BrowserIntegration::systemRootsAreReadOnly()
{
    Registry registry(m_dir.filePath(QStringLiteral("readonly.ini")));
    QVERIFY(!registry.writeDword(RegistryRoot::LocalMachine, kIEVersionKey, QStringLiteral("X"), 1));
    quint32 value = 0;
    // The refused write must leave nothing behind either, neither in the file nor in memory.
    QVERIFY(!registry.readDword(RegistryRoot::LocalMachine, kIEVersionKey, QStringLiteral("X"), value));
    QCOMPARE(GetIERegistryVersion(registry), QStringLiteral("0"));

    // No folder can be created under /proc, even by root, so here a write fails under the root
    // that is otherwise writable.
    Registry unwritable(QStringLiteral("/proc/quorvex-no-such-folder/registry.ini"));
    QVERIFY(!unwritable.writeDword(RegistryRoot::CurrentUser, kIEVersionKey, QStringLiteral("X"), 1));
    SetIERegistryKey(unwritable, QStringLiteral("11")); // fails quietly
}

void tst_BrowserIntegration::versionOnlyFromRegularFiles()
{
    // The path comes from an editable file; an endless device behind it must not hang the start.
    const QString link = m_dir.filePath(QStringLiteral("iexplore.exe"));
    // The link has an ordinary name and can be opened, so the check has to look at what it points
    // to before reading.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
    QCOMPARE(fileVersionOf(link), QStringLiteral("0"));
    QCOMPARE(fileVersionOf(m_dir.filePath(QStringLiteral("missing.exe"))), QStringLiteral("0"));
    const QString plain = m_dir.filePath(QStringLiteral("plain.exe"));
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no version information here");
    // Closing flushes the text; otherwise fileVersionOf might see an empty file and give 0 for
    // another reason.
    file.close();
    QCOMPARE(fileVersionOf(plain), QStringLiteral("0"));
}

void tst_BrowserIntegration::opensWebAddressesAsOneArgument()
{
    const QString bin = m_dir.filePath(QStringLiteral("bin-ok"));
    QVERIFY(QDir().mkpath(bin));
    const QString log = bin + QStringLiteral("/opened.txt");
    writeScript(bin + QStringLiteral("/xdg-mime"), "echo firefox-esr.desktop\n");
    // Logs the number of arguments and each one to a file beside the script, since $0 is its own
    // path. It appends, so an additional start would show up as additional lines.
    writeScript(bin + QStringLiteral("/xdg-open"),
                "{ echo \"argc=$#\"; for a in \"$@\"; do echo \"arg=$a\"; done; } >> \"$0.log\"\n");
    const QByteArray oldPath = qgetenv("PATH");
    // Only the two scripts can be found now, so no real browser is opened by the test.
    qputenv("PATH", bin.toLocal8Bit());
    qunsetenv("BROWSER");

    // Refused before anything starts: not web addresses, or made to look like options.
    for (const QString &refused : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("ftp://example.com/"), QStringLiteral("--help"),
                                   QStringLiteral("http://"), QString()})
        QVERIFY2(!OpenURLInDefaultBrowser(refused), qPrintable(refused));

    const bool opened = OpenURLInDefaultBrowser(
            QStringLiteral("https://example.com/a b?x=1&y=\"2\" --new-window"));
    // Put back before the result is checked, because a failing QVERIFY would return with the
    // changed PATH still in place for the next test.
    qputenv("PATH", oldPath);
    QVERIFY(opened);
    // The opener runs as a process of its own, so a true result does not mean it has finished; the
    // log is polled for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(bin + QStringLiteral("/xdg-open.log")), 30000);
    // The stand-in writes its two lines one after the other: a read may come between them.
    const auto linesWritten = [&] {
        // Opened afresh at each poll, so newly written lines are seen; a file that cannot be
        // opened counts as no lines.
        QFile log(bin + QStringLiteral("/xdg-open.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : qsizetype(0);
    };
    QTRY_COMPARE_WITH_TIMEOUT(linesWritten(), qsizetype(2), 30000);
    QFile file(bin + QStringLiteral("/xdg-open.log"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Blanks become %20 and quotes %22, while ?, = and & stay. The trailing --new-window remains
    // part of the one argument and never becomes an option.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("argc=1\narg=https://example.com/a%20b?x=1&y=%222%22%20--new-window\n"));
}

void tst_BrowserIntegration::noHandlerMeansFalse()
{
    const QString bin = m_dir.filePath(QStringLiteral("bin-none"));
    QVERIFY(QDir().mkpath(bin));
    // Reports success but prints no handler, so the empty output, not the exit code, has to lead
    // to the refusal.
    writeScript(bin + QStringLiteral("/xdg-mime"), "exit 0\n");
    writeScript(bin + QStringLiteral("/xdg-open"), "echo started >> \"$0.log\"\n");
    const QByteArray oldPath = qgetenv("PATH");
    qunsetenv("BROWSER");

    qputenv("PATH", bin.toLocal8Bit());
    const bool withoutScheme = OpenURLInDefaultBrowser(QStringLiteral("https://example.com/"));
    // Second case: a folder with neither program in it, so there is nothing to ask and nothing to
    // start.
    const QString empty = m_dir.filePath(QStringLiteral("bin-empty"));
    QDir().mkpath(empty);
    qputenv("PATH", empty.toLocal8Bit());
    const bool withoutOpener = OpenURLInDefaultBrowser(QStringLiteral("https://example.com/"));
    // Both results are kept in variables so that PATH is restored before the first check can leave
    // the function.
    qputenv("PATH", oldPath);

    QVERIFY(!withoutScheme);
    QVERIFY(!withoutOpener);
    // The opener was available in the first case, so the missing log shows that it was not started
    // without a handler.
    QVERIFY(!QFile::exists(bin + QStringLiteral("/xdg-open.log")));
}

QTEST_GUILESS_MAIN(tst_BrowserIntegration)
#include "tst_browserintegration.moc"
