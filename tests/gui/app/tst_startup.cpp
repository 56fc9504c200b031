#include "FixtureServer.h"
#include "app/FMain.h"
#include "app/StartupSteps.h"
#include "search/SearchSession.h"
#include "settings/AppFolder.h"
#include "signin/FLogin.h"
#include "signin/TokenPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// In milliseconds, and an upper limit: the waits end as soon as their condition holds.
constexpr int kWebTimeout = 120000;

// These texts are compared character by character with what the boxes showed, so punctuation and
// line ends count.
const QString kOffer = u"There is a new update: (version 2.23) available for your application!. "
                       "Do you want download this update now?"_qs;
const QString kMissing
    = u"The updater module is missing. Please reinstall again the current version!"_qs;
const QString kCloseToUpdate = u"To update your software the application will close to\n\rreplace "
                               "some files. Do you want to update now?"_qs;

// A page that moves on by script once it is loaded. The address is put between double quotes
// unescaped, so it must not contain one.
QByteArray goTo(const QString &address)
{
    return "<html><body><script>location.href = \"" + address.toUtf8()
        + "\";</script></body></html>";
}

// Points the program's services at the loopback pages, as a user's services.ini does.
void writeServices(const FixtureServer &pages)
{
    QFile ini(prepareAppDataFolder() + u"/services.ini"_qs); // the folder is made by the call
    // A failure returns from this helper alone: the test is marked as failed, but the caller runs
    // on. The file is closed when ini goes out of scope, which is before the caller builds its
    // window.
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[signin]\ntoken_page=\"" + pages.url(u"/token"_qs).toUtf8()
        + "\"\n[links]\nupdate_folder=\"" + pages.url(u"/updates/"_qs).toUtf8() + "\"\n");
}

QByteArray descriptor(const QByteArray &version)
{
    return "[Quorvex]\r\nName=Quorvex\r\nVersion=" + version + "\r\n";
}

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        MessageBoxPrompter::setNextAnswers({}), MessageBoxPrompter::shownTexts().clear();
        // The start-up sign-in belongs to the Graph directory.
        QFile settings(prepareAppDataFolder() + u"/settings.dat"_qs);
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("<%%cmbPlaceSource%%>graph<%%/cmbPlaceSource%%>\r\n");
    }
    void signInLeadsToReady();
    void closingSignInEndsProgram();
    void updateButtonWithUpdaterMissing();
    void startupHandsOverToUpdater();
};

void tst_Startup::signInLeadsToReady()
{
    FixtureServer pages;
    QVERIFY(pages.start());
    // The token travels in the query of the address this page jumps to. The page at /done does not
    // contain it and merely has to exist.
    pages.route("/token", FixtureServer::text(goTo(pages.url(u"/done?accesstoken=EAAStart1"_qs))));
    pages.route("/done", FixtureServer::text("<html><body>ok</body></html>"));
    pages.route(
        "/updates/mainappupdate.inf", FixtureServer::text(descriptor("2.22"), "text/plain"));
    writeServices(pages);

    TfrmMain window;
    // Declared after window and therefore destroyed before it, which matters because login is
    // given the window's address and the token of its session.
    TfrmLogin login(&window, tokenPageAddress(window.services), window.session()->FBToken);
    installStartupSteps(window, login);
    window.show();

    QTRY_COMPARE_WITH_TIMEOUT(window.session()->FBToken, u"EAAStart1"_qs, kWebTimeout);
    QCOMPARE(login.result(), int(TfrmLogin::mrOk));
    QVERIFY(!login.isVisible());
    QVERIFY(window.isVisible());
    // The first request of the run is the update check, ahead of the token page. With no request
    // at all, value(0) gives an empty array, so the comparison fails instead of reading past the
    // end.
    QCOMPARE(pages.pathsAndQueries().value(0), QByteArray("/updates/mainappupdate.inf"));
    // Nothing new at start-up: no box at all.
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());
    QCOMPARE(window.edtCategory->text(), QString());
    QCOMPARE(window.edtRadius->text(), u"0"_qs);
}

void tst_Startup::closingSignInEndsProgram()
{
    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route("/token", FixtureServer::text("<html><body>Get Access Token</body></html>"));
    writeServices(pages);

    TfrmMain window;
    TfrmLogin login(&window, tokenPageAddress(window.services), window.session()->FBToken);
    installStartupSteps(window, login);
    // The user closes the sign-in window with its close box as soon as it is there.
    QTimer closer;
    // When the sign-in will appear is not known, so the timer looks every 50 ms. The visibility
    // test keeps it from closing a window that is not up yet.
    connect(&closer, &QTimer::timeout, &login, [&] {
        if (login.isVisible())
            login.close();
    });
    closer.start(50);
    window.show();

    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kWebTimeout);
    QCOMPARE(login.result(), int(TfrmLogin::mrCancel));
    // The main window was the program's last window: closing it ends the program.
    QVERIFY(QGuiApplication::quitOnLastWindowClosed());
    // Both windows still exist here, though hidden. Without this check the loop would also pass on
    // an empty list.
    QVERIFY(QApplication::topLevelWidgets().count() >= 1);
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
    QVERIFY(window.session()->FBToken.isEmpty());
}

void tst_Startup::updateButtonWithUpdaterMissing()
{
    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route(
        "/updates/mainappupdate.inf", FixtureServer::text(descriptor("2.23"), "text/plain"));
    writeServices(pages);
    QTemporaryDir emptyFolder;
    QVERIFY(emptyFolder.isValid());

    TfrmMain window;
    window.UpdaterFolder = emptyFolder.path();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // This answer accepts the offer; the text about the missing module comes up after it.
    MessageBoxPrompter::setNextAnswers({ true });
    window.btnUpdatesClick();

    QCOMPARE(MessageBoxPrompter::shownTexts(), (QStringList { kOffer, kMissing }));
    QVERIFY(window.isVisible());
}

void tst_Startup::startupHandsOverToUpdater()
{
    FixtureServer pages;
    QVERIFY(pages.start());
    pages.route("/token", FixtureServer::text("<html><body>Get Access Token</body></html>"));
    pages.route(
        "/updates/mainappupdate.inf", FixtureServer::text(descriptor("2.23"), "text/plain"));
    writeServices(pages);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile updater(folder.filePath(u"Updater"_qs));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    // A shell script takes the updater's place and writes its arguments down, one to a line. It
    // fills args.tmp first and then renames it, so args.txt is complete from the moment it exists
    // and the wait below cannot meet half a file.
    updater.write(
        "#!/bin/sh\nhere=$(dirname \"$0\")\n"
        "printf '%s\\n' \"$@\" > \"$here/args.tmp\" && mv \"$here/args.tmp\" \"$here/args.txt\"\n");
    updater.close();
    // Without the execute permission the script could not be started as a program.
    QVERIFY(updater.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    TfrmMain window;
    window.UpdaterFolder = folder.path();
    TfrmLogin login(&window, tokenPageAddress(window.services), window.session()->FBToken);
    installStartupSteps(window, login);
    // Yes to the offer, then yes to closing the program.
    MessageBoxPrompter::setNextAnswers({ true, true });
    window.show();

    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kWebTimeout);
    QCOMPARE(MessageBoxPrompter::shownTexts(), (QStringList { kOffer, kCloseToUpdate }));
    // The program ends for the updater: the sign-in is not shown.
    QVERIFY(!pages.pathsAndQueries().contains("/token"));
    QFile args(folder.filePath(u"args.txt"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(args.exists(), kWebTimeout);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Three arguments are expected: the address of the update folder, the version 2.22 and the
    // letter A, each followed by printf's newline.
    QCOMPARE(QString::fromUtf8(args.readAll()), pages.url(u"/updates/"_qs) + u"\n2.22\nA\n"_qs);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
