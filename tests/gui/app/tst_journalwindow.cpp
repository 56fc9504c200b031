/*
 * Drives the main window together with its journal and checks both what the window shows and which
 * place ids and run outcomes the file holds afterwards. Most tests feed rows straight into the
 * window's session with runStarted, listRow and runEnded; closeDuringReadsKeepsWhatWasRead makes a
 * real search against local servers instead. Message boxes get their answers in advance and their
 * texts are compared later, so answers have to be set before the step that asks. The file is read
 * over a separate connection, after the window has written or is gone.
 */
#include "FixtureServer.h"
#include "JournalQuery.h"
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "journal/LeadJournal.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/FSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

// Reads the ids in the order of the table's id column, which the tests compare with the order of
// listing. A file that cannot be opened gives an empty list, so the caller's comparison fails
// rather than this helper.
QStringList journalPlaceIds(const QString &fileName)
{
    QStringList ids;
    {
        // The inner block destroys the query and the database handle before removeDatabase runs;
        // Qt warns about a connection still in use otherwise. Removing it frees the name "reader"
        // for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"reader"_qs);
        db.setDatabaseName(fileName);
        db.open();
        QSqlQuery q(u"SELECT place_id FROM leads ORDER BY id"_qs, db);
        while (q.next())
            ids.append(q.value(0).toString());
    }
    QSqlDatabase::removeDatabase(u"reader"_qs);
    return ids;
}

// Fills three columns and leaves the others as LeadRow makes them. The id "p1" gives the name
// "Place p1".
LeadRow lead(const QString &id)
{
    LeadRow row;
    row[ColCategory] = u"pizza"_qs;
    row[ColBusinessName] = u"Place "_qs + id;
    row[PlaceIdValue] = id;
    return row;
}

} // namespace

// The journal as the main window uses it: the offer after the sign-in, Delete Selected, and the
// two check boxes of the Data page.
class tst_JournalWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void restoreAfterSignInThenDelete();
    void clearListKeepsTheJournal();
    void nothingAskedWhenSignInCancelled();
    void closeWaitsForBusyJournal();
    void closeDuringReadsKeepsWhatWasRead();
    void dataPageCheckBoxes();
};

// QtTest runs this before each test function. The whole folder of the journal goes, so rows of an
// earlier test cannot bring up an offer to restore or turn up in a comparison of ids.
void tst_JournalWindow::init()
{
    QDir(QFileInfo(LeadJournal::defaultFileName()).absolutePath()).removeRecursively();
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
}

void tst_JournalWindow::restoreAfterSignInThenDelete()
{
    {
        // Plays the earlier session. The block ends its life before the second window is made, and
        // the test counts on its rows being in the file by then.
        TfrmMain first;
        SearchSession &session = *first.session();
        session.runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
        for (const QString &id : { u"p1"_qs, u"p2"_qs, u"p3"_qs })
            session.listRow(lead(id));
        session.runEnded();
    }
    TfrmMain window;
    window.settings.cmbPlaceSource = u"graph"_qs; // the directory that signs in
    bool signedIn = false;
    window.silentUpdateCheck = [] {};
    window.signIn = [&signedIn] { return signedIn = true; };
    // A QVERIFY that fails in here leaves just the lambda: nothing is restored, and the wait for
    // three rows below then runs out.
    window.restoreSession = [&window] {
        QVERIFY(window.isVisible());
        window.restoreLastSession();
    };
    // Set before show, because the question comes up while the events run, inside the QTRY_COMPARE
    // below.
    MessageBoxPrompter::setNextAnswers({ true });
    window.show();
    QTRY_COMPARE(window.results()->rowCount(), 3);
    QVERIFY(signedIn);
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Restore the 3 results of your last session?"_qs });
    QCOMPARE(window.StatusBar1->panelText(2), u"3 items listed"_qs);
    QCOMPARE(window.results()->value(2, PlaceIdValue), u"p3"_qs);
    // Restoring fills DupStr as well as the list.
    QVERIFY(window.session()->DupStr.contains(u"p2"_qs));

    // Rows count from 0, so row 1 is p2, and p1 and p3 must remain.
    window.lvwResults->selectRow(1);
    MessageBoxPrompter::setNextAnswers({ true });
    window.btnRDeleteClick();
    QCOMPARE(window.results()->rowCount(), 2);
    // The journal may write after the click has returned, so the file is read once the deletion is
    // in it.
    QVERIFY(window.journal()->waitUntilWritten());
    QCOMPARE(journalPlaceIds(LeadJournal::defaultFileName()), (QStringList { u"p1"_qs, u"p3"_qs }));
}

// Clear List empties the list after naming how many rows go; the journal keeps them, and the
// register lets a later search list them again.
void tst_JournalWindow::clearListKeepsTheJournal()
{
    TfrmMain window;
    SearchSession &session = *window.session();
    session.runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
    for (const QString &id : { u"p1"_qs, u"p2"_qs, u"p3"_qs }) {
        // A first claim of an id succeeds. Claiming before listing puts the id in the register,
        // which the checks after both answers rely on.
        QVERIFY(session.claimPlace(id));
        session.listRow(lead(id));
    }
    session.runEnded();
    QCOMPARE(window.btnRClearList->text(), u"Clear List"_qs);

    MessageBoxPrompter::setNextAnswers({ false });
    window.btnRClearList->click();
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Remove all 3 rows from the list? They stay in the journal."_qs });
    QCOMPARE(window.results()->rowCount(), 3);
    // The refused claim shows that answering no left the register as it was, not just the rows.
    QVERIFY(!session.claimPlace(u"p2"_qs));

    MessageBoxPrompter::setNextAnswers({ true });
    window.btnRClearList->click();
    QCOMPARE(window.results()->rowCount(), 0);
    QCOMPARE(window.StatusBar1->panelText(2), u"0 items listed"_qs);
    QVERIFY(window.journal()->waitUntilWritten());
    QCOMPARE(journalPlaceIds(LeadJournal::defaultFileName()),
        (QStringList { u"p1"_qs, u"p2"_qs, u"p3"_qs }));
    // The same ids can be claimed again, so clearing emptied the register too.
    for (const QString &id : { u"p1"_qs, u"p2"_qs, u"p3"_qs })
        QVERIFY2(session.claimPlace(id), qPrintable(id));

    // An empty list asks nothing.
    MessageBoxPrompter::shownTexts().clear();
    QTest::qWait(0);
    window.results()->removeRowSet({ 0, 1, 2 });
    window.btnRClearList->click();
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());
}

// A start whose sign-in was cancelled never reached the offer: it is no session, and the next
// start still offers the rows of the one before it.
void tst_JournalWindow::nothingAskedWhenSignInCancelled()
{
    {
        TfrmMain first;
        first.session()->runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
        first.session()->listRow(lead(u"p1"_qs));
        first.session()->runEnded();
    }
    {
        TfrmMain window;
        window.settings.cmbPlaceSource = u"graph"_qs; // the directory that signs in
        bool asked = false;
        window.silentUpdateCheck = [] {};
        window.signIn = [] { return false; };
        window.restoreSession = [&asked] { asked = true; };
        window.show();
        // The window hides once the sign-in has returned false. Looking at asked after that gives
        // the offer its chance to come.
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!asked);
    }
    TfrmMain next;
    next.settings.cmbPlaceSource = u"graph"_qs;
    next.silentUpdateCheck = [] {};
    next.signIn = [] { return true; };
    next.restoreSession = [&next] { next.restoreLastSession(); };
    MessageBoxPrompter::setNextAnswers({ false });
    next.show();
    // The exact list also proves that the cancelled start showed no box. The wording stays
    // "results" for a single row.
    QTRY_COMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Restore the 1 results of your last session?"_qs });
}

// Closing the window while another program holds the journal keeps it open until the rows are
// written; closing it a second time gives them up.
void tst_JournalWindow::closeWaitsForBusyJournal()
{
    {
        TfrmMain first; // makes the file
        QVERIFY(first.journal()->waitForOpen());
    }
    const QString file = LeadJournal::defaultFileName();
    // The first pass lists "kept" and closes once, the second lists "lost" and closes twice. Both
    // use the same file, so the final comparison covers both.
    for (const bool closeTwice : { false, true }) {
        // Held before the window exists, so that its row cannot reach the file first.
        JournalHolder holder(file);
        QVERIFY(holder.isHolding());
        TfrmMain window;
        window.silentUpdateCheck = [] {};
        window.signIn = [] { return true; };
        window.restoreSession = [] {};
        window.show();
        const QString id = closeTwice ? u"lost"_qs : u"kept"_qs;
        window.session()->runStarted(u"graph"_qs, u"pizza"_qs, u"Rome"_qs, 0);
        window.session()->listRow(lead(id));
        window.session()->runEnded();
        // The close has to meet a journal that is already waiting.
        QTRY_VERIFY(window.journal()->isWaitingForFile());
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QCOMPARE(window.StatusBar1->panelText(0),
            u"Journal waiting: the file is in use by another program."_qs);
        if (closeTwice) {
            QVERIFY(window.close());
            // Released while the window object still lives: its destructor finds the file free,
            // and the row given up must still not appear.
            holder.release();
        } else {
            holder.release();
            // No second close is made here; the refused one completes by itself once the rows are
            // written.
            QTRY_VERIFY(!window.isVisible());
        }
    }
    QCOMPARE(journalPlaceIds(file), QStringList { u"kept"_qs });
}

// Closing the window while sites are read and another program holds the journal: the close
// stops the run and lists the rows of the sites read in full, and the window waits for the file
// until it can write them all, the run kept as stopped.
void tst_JournalWindow::closeDuringReadsKeepsWhatWasRead()
{
    {
        TfrmMain first; // makes the file
        QVERIFY(first.journal()->waitForOpen());
    }
    const QString file = LeadJournal::defaultFileName();

    // The first place's site answers at once, the second's never, the other two at once: those
    // wait behind the second when the window is closed.
    std::vector<std::unique_ptr<FixtureServer>> sites;
    QStringList websites;
    int sitesRead = 0;
    for (int i = 0; i < 4; ++i) {
        auto site = std::make_unique<FixtureServer>();
        QVERIFY(site->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(i + 2))));
        FixtureServer::Response page
            = FixtureServer::text("<p>site" + QByteArray::number(i) + "@shop.test</p>");
        // A minute outlasts the test's other waits, so this site is still being read when the
        // window closes.
        if (i == 1)
            page.delayMs = 60 * 1000;
        site->route("/", page);
        connect(site.get(), &FixtureServer::connectionClosed, this, [&sitesRead] { ++sitesRead; });
        // Slashes are escaped as JSON allows: a/b becomes a\/b.
        websites << site->url(u"/"_qs).replace(u"/"_qs, u"\\/"_qs);
        sites.push_back(std::move(site));
    }
    FixtureServer directory;
    QVERIFY(directory.start());
    directory.route(
        "/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
    QStringList objects;
    for (int i = 0; i < 4; ++i)
        objects << QStringLiteral("{\"id\":\"p%1\",\"name\":\"Place %1\",\"website\":\"%2\","
                                  "\"rating_count\":1}")
                       .arg(i)
                       .arg(websites.at(i));
    directory.route("/search",
        FixtureServer::text(u"{\"data\":["_qs.toUtf8() + objects.join(u","_qs).toUtf8()
            + "],\"paging\":{\"cursors\":{\"before\":\"B0\"}}}"));
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex"_qs;
    QVERIFY(QDir().mkpath(folder));
    QFile ini(folder + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[geocoding]\nurl=" + directory.url(u"/geo"_qs).toUtf8()
        + "\nkeys=K1\n[graph]\nurl=" + directory.url(u"/search"_qs).toUtf8() + "\n");
    // Closing flushes the text to disk before the window is made; the QFile itself lives until the
    // end of the test.
    ini.close();

    JournalHolder holder(file);
    QVERIFY(holder.isHolding());
    {
        TfrmMain window;
        window.silentUpdateCheck = [] {};
        window.signIn = [] { return true; };
        window.restoreSession = [] {};
        window.settings.cmbPlaceSource = u"graph"_qs;
        window.settings.eRandom = u"0"_qs;
        window.settings.cExtractEmails = true;
        window.settings.cThoroughSearch = false;
        // Room for all four sites at once, so the slow one does not keep the others from being
        // fetched.
        window.settings.eSitesAtOnce = 4;
        window.session()->FBToken = u"TOKEN"_qs;
        window.show();
        window.edtCategory->setText(u"shops"_qs);
        window.edtLocation->setText(u"Rome"_qs);

        // Closed a moment after the three quick sites were read, while the fourth still is.
        bool closeRefused = false;
        QElapsedTimer sinceRead;
        QTimer watch;
        // The click on Start returns after the run has ended, so the close has to come from a
        // timer that fires inside the run.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (sitesRead < 3)
                return;
            if (!sinceRead.isValid())
                sinceRead.start();
            // Half a second after the third connection closed, so that the pages received have
            // been taken in.
            if (sinceRead.elapsed() < 500)
                return;
            // Stopped before closing: a further tick would close the window a second time, which
            // gives the waiting rows up.
            watch.stop();
            closeRefused = !window.close();
        });
        watch.start(10);
        QTest::mouseClick(window.btnStart, Qt::LeftButton);
        QVERIFY(closeRefused);
        QVERIFY(window.isVisible());
        // p0, p2 and p3 are listed, although p2 and p3 stood behind the unfinished p1.
        QCOMPARE(window.results()->rowCount(), 3);
        QCOMPARE(window.StatusBar1->panelText(0),
            u"Journal waiting: the file is in use by another program."_qs);
        QTest::qWait(300);
        QVERIFY(window.isVisible());

        holder.release();
        QTRY_VERIFY(!window.isVisible());
    }
    QCOMPARE(journalPlaceIds(file), (QStringList { u"p0"_qs, u"p2"_qs, u"p3"_qs }));
    // A single row also shows that the window which made the file left no run behind.
    QCOMPARE(queryJournal(file, u"SELECT outcome FROM runs"_qs),
        QList<QStringList> { { u"stopped"_qs } });
}

void tst_JournalWindow::dataPageCheckBoxes()
{
    TfrmMain window;
    {
        TfrmSettings dialog(window.settings, *window.results());
        QCOMPARE(dialog.chkKeepJournal->text(), u"Keep a journal of found leads"_qs);
        QCOMPARE(dialog.chkSkipKnown->text(), u"Skip places found in earlier runs"_qs);
        QVERIFY(dialog.chkKeepJournal->isChecked());
        QVERIFY(!dialog.chkSkipKnown->isChecked());
        QCOMPARE(dialog.chkKeepJournal->parentWidget(), dialog.TabSheet2);
        // Both boxes are turned away from their defaults, so a setting that OK failed to store
        // would show below.
        dialog.chkKeepJournal->setChecked(false);
        dialog.chkSkipKnown->setChecked(true);
        dialog.btnOkClick();
    }
    QVERIFY(!window.settings.cKeepJournal);
    QVERIFY(window.settings.cSkipKnown);
    // A new dialog on the same settings proves the way back, from the stored values to the boxes.
    TfrmSettings again(window.settings, *window.results());
    QVERIFY(!again.chkKeepJournal->isChecked());
    QVERIFY(again.chkSkipKnown->isChecked());
}

QTEST_MAIN(tst_JournalWindow)
#include "tst_journalwindow.moc"
