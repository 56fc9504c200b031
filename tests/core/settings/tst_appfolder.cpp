/*
 * Checks which folder prepareAppDataFolder() takes from XDG_CONFIG_HOME and HOME, and that it
 * creates it. The variables belong to the whole process and outlast a test, so each test sets
 * XDG_CONFIG_HOME anew and points it into its own temporary folder.
 */
#include "settings/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_AppFolder : public QObject
{
    Q_OBJECT

private slots:
    void folder_data();
    void folder();
    void uncreatableFolderIsNotAnError();
};

void tst_AppFolder::folder_data()
{
    QTest::addColumn<QString>("xdg"); // relative to the temporary folder; "-" leaves it unset
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("config home") << u"cfg"_qs << u"home"_qs << u"cfg/Velmora/Quorvex"_qs;
    QTest::newRow("config home ending in a separator")
        << u"cfg/"_qs << u"home"_qs << u"cfg/Velmora/Quorvex"_qs;
    QTest::newRow("no config home") << u"-"_qs << u"home"_qs << u"home/.config/Velmora/Quorvex"_qs;
    // A leading '!' passes the rest on as it stands, without the temporary folder before it, which
    // makes the path relative.
    QTest::newRow("relative config home is ignored")
        << u"!relative"_qs << u"home/"_qs << u"home/.config/Velmora/Quorvex"_qs;
}

void tst_AppFolder::folder()
{
    QFETCH(QString, xdg);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + u'/';
    if (xdg == u"-")
        qunsetenv("XDG_CONFIG_HOME");
    else if (xdg.startsWith(u'!'))
        qputenv("XDG_CONFIG_HOME", xdg.mid(1).toLocal8Bit());
    else
        qputenv("XDG_CONFIG_HOME", (root + xdg).toLocal8Bit());
    qputenv("HOME", (root + home).toLocal8Bit());

    const QString folder = prepareAppDataFolder();
    QCOMPARE(folder, root + expected);
    // "cfg/" and "home/" end in a separator, which must not be doubled when the rest is added.
    QVERIFY(!folder.contains(u"//"_qs));
    QVERIFY(QFileInfo(folder).isDir());
    // One entry means that the folder not chosen was left alone: with "cfg" in use, no "home"
    // appears.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

void tst_AppFolder::uncreatableFolderIsNotAnError()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // No folder can be made below a plain file, not even by root, so this fails whatever rights
    // the test has.
    const QString blocker = dir.filePath(u"file"_qs);
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_CONFIG_HOME", blocker.toLocal8Bit());
    const QString folder = prepareAppDataFolder();
    // The path is still returned, so a caller cannot take it as proof that the folder exists.
    QCOMPARE(folder, blocker + u"/Velmora/Quorvex"_qs);
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(tst_AppFolder)
#include "tst_appfolder.moc"
