/*
 * Shows the main window, and once a status bar on its own, and checks what a user meets: captions,
 * tab order, column widths, status panels, the startup steps and how odd settings files are taken.
 * Tests that need a window build their own after init() has emptied the configuration folder,
 * because the window takes its settings from there. The sign-in hook is replaced before show(),
 * since startup runs from a timer once events flow. Geometry that settles through events is
 * awaited with the QTRY macros, and the modal box is answered by a timer queued before it opens.
 */
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "app/VisualStyle.h"
#include "search/SearchSession.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A failing QVERIFY in here returns from this helper alone: the failure is recorded, but the
// calling test goes on. The file is flushed and closed when the local QFile goes out of scope, so
// a window built after the call reads complete contents.
void writeFile(const QString &fileName, const QByteArray &bytes)
{
    // init() leaves the configuration folder empty, so the parent folders have to be made before
    // the file can be opened.
    QVERIFY(QDir().mkpath(QFileInfo(fileName).path()));
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Finds a label through its buddy link, which is also what makes its shortcut focus the input.
// Without such a label it returns a null string, so the caller's comparison fails with a readable
// message.
QString labelFor(const TfrmMain &window, QWidget *buddy)
{
    for (const QLabel *label : window.findChildren<QLabel *>()) {
        if (label->buddy() == buddy)
            return label->text();
    }
    return {};
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsWithItsControlsInPlace();
    void gaugeCoversPanelFour();
    void statusPanelsFollowTheWindow_data();
    void statusPanelsFollowTheWindow();
    void statusPanelsShowTheLastTextSet();
    void startupRunsUpdateCheckThenSignIn_data();
    void startupRunsUpdateCheckThenSignIn();
    void startsWhateverTheSettingsFile_data();
    void startsWhateverTheSettingsFile();
    void visualStyleIsFoundWithoutRegardToCase();
    void missingStyleBoxHasACloseButton();

private:
    // One folder serves the whole run: init() empties it between tests, and it is deleted together
    // with the test object.
    QTemporaryDir m_config;
};

// Qt Test calls this before each test function and again before each data row, so a settings file
// planted for one row cannot reach the next.
void tst_MainWindow::init()
{
    QVERIFY(m_config.isValid());
    // removeRecursively() deletes the folder itself along with its contents, which is why it is
    // made again on the next line.
    QDir(m_config.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_config.path()));
    // QStandardPaths reads this variable on Unix when a location is asked for, so it must be set
    // before a test constructs its window.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void tst_MainWindow::startsWithItsControlsInPlace()
{
    TfrmMain window;
    window.signIn = [] { return true; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), u"Quorvex 2.22"_qs);
    QCOMPARE(window.size(), QSize(1004, 536));
    const QPoint screenCentre = window.screen()->availableGeometry().center();
    // Within a few pixels: a window frame may shift the client area a little.
    QVERIFY((window.geometry().center() - screenCentre).manhattanLength() <= 6);
    // The font is compared just where it is installed; elsewhere the platform substitutes another
    // family and the check would say nothing about the window.
    if (QFontDatabase::families().contains(u"Tahoma"_qs)) {
        QCOMPARE(window.font().family(), u"Tahoma"_qs);
        QCOMPARE(window.font().pointSize(), 8);
    }

    // The input strip: labelled inputs, then the buttons, in tab order.
    QCOMPARE(labelFor(window, window.edtCategory), u"Category:"_qs);
    QCOMPARE(labelFor(window, window.edtLocation), u"Location:"_qs);
    QCOMPARE(labelFor(window, window.edtRadius), u"Radius (0 unlimited):"_qs);
    QVERIFY(window.findChild<QLabel *>(u"lblMeters"_qs));
    QCOMPARE(window.findChild<QLabel *>(u"lblMeters"_qs)->text(), u"meters"_qs);
    QCOMPARE(window.edtCategory->text(), QString());
    QCOMPARE(window.edtLocation->text(), QString());
    QCOMPARE(window.edtRadius->text(), u"0"_qs);
    const QList<QWidget *> tabOrder = { window.edtCategory, window.edtLocation, window.edtRadius,
        window.btnStart, window.btnSearchList, window.btnStop, window.btnExportAll,
        window.btnSettings, window.btnUpdates, window.btnHelp, window.btnMakeMoney };
    // Compares first and steps afterwards, so the walk starts at edtCategory itself. The step
    // taken after the last expected button is not compared with anything.
    QWidget *w = window.edtCategory;
    for (QWidget *expected : tabOrder) {
        QCOMPARE(w, expected);
        // The focus chain links all widgets of the window, labels and hidden ones included, so
        // those that Tab would pass over are skipped. The policy is masked because StrongFocus and
        // WheelFocus contain the TabFocus bit too. The chain is circular, so the loop ends at the
        // latest when it is back at its starting widget.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible());
    }
    const QList<QPair<QPushButton *, QString>> captions = {
        { window.btnStart, u"Start"_qs },
        { window.btnSearchList, u"Search List..."_qs },
        { window.btnStop, u"Stop"_qs },
        { window.btnExportAll, u"Export Data"_qs },
        { window.btnSettings, u"Settings"_qs },
        { window.btnUpdates, u"Get Updates"_qs },
        { window.btnHelp, u"Help"_qs },
        { window.btnMakeMoney, u"Make Money"_qs },
        { window.btnRSelectAll, u"Select All"_qs },
        { window.btnRClearSelection, u"Clear Selection"_qs },
        { window.btnRDelete, u"Delete Selected"_qs },
        { window.btnOpenWebsite, u"Open Website"_qs },
        { window.btnOpenMaps, u"Open Maps URL"_qs },
        { window.btnOpenDetails, u"Open Details URL"_qs },
    };
    for (const auto &[button, caption] : captions) {
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isVisible());
    }

    // The results area.
    QVERIFY(window.findChild<QLabel *>(u"pnlResultsHeader"_qs));
    QCOMPARE(window.findChild<QLabel *>(u"pnlResultsHeader"_qs)->text(), u"Results"_qs);
    const QStringList columnCaptions = { u"Category"_qs, u"Location"_qs, u"Business Name"_qs,
        u"Reviews"_qs, u"Checkins"_qs, u"Full Address"_qs, u"Address"_qs, u"City"_qs, u"State"_qs,
        u"Zip Code"_qs, u"Country"_qs, u"Phone"_qs, u"Email"_qs, u"Website"_qs, u"Latitude"_qs,
        u"Longitude"_qs, u"Map Link"_qs, u"Details Link"_qs, u"Facebook"_qs, u"Instagram"_qs,
        u"LinkedIn"_qs, u"X"_qs, u"YouTube"_qs, u"TikTok"_qs, u"Best Email"_qs, u"Undeliverable"_qs,
        u"International Phone"_qs, u"Opening Hours"_qs, u"Email Source"_qs, u"First Found"_qs };
    QAbstractItemModel *model = window.lvwResults->model();
    QCOMPARE(model->columnCount(), columnCaptions.size());
    // 100 pixels, or what a longer caption needs whole, with the sort mark beside it.
    const QFontMetrics header = window.lvwResults->horizontalHeader()->fontMetrics();
    // A caption 60 pixels wide needs 84, so the floor of 100 applies; one 90 pixels wide needs at
    // least 114. The first column, with its short caption, has to stay at exactly 100, which shows
    // that columns are widened by need and not across the board.
    for (int c = 0; c < columnCaptions.size(); ++c) {
        QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), columnCaptions.at(c));
        const int width = window.lvwResults->columnWidth(c);
        QVERIFY(width >= 100);
        QVERIFY2(width >= header.horizontalAdvance(columnCaptions.at(c)) + 24,
            qPrintable(columnCaptions.at(c)));
        if (c == 0)
            QCOMPARE(width, 100);
    }
    QCOMPARE(window.lvwResults->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(window.lvwResults->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(window.lvwResults->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(window.lvwResults->showGrid());

    // The status bar.
    const QStringList texts
        = { QString(), u"Page:"_qs, u"0 items listed"_qs, u"Progress:"_qs, QString(), QString() };
    QCOMPARE(window.StatusBar1->panelCount(), 6);
    // Adding up the widths proves that there is neither gap nor overlap: each panel must begin
    // where the sum of the earlier ones ends, and the total must come to the full width of the
    // bar.
    int left = window.StatusBar1->panelRect(0).left();
    for (int p = 0; p < 6; ++p) {
        QCOMPARE(window.StatusBar1->panelText(p), texts.at(p));
        QCOMPARE(window.StatusBar1->panelRect(p).left(), left); // side by side, left to right
        left += window.StatusBar1->panelRect(p).width();
    }
    QCOMPARE(left, window.StatusBar1->width());

    // The lists of the search (the keyword lists are the harvester's).
    const SearchSession &session = *window.session();
    QVERIFY(session.DupStr.isEmpty());
    QVERIFY(session.GeoCodeList.isEmpty()); // no key is built in
}

void tst_MainWindow::gaugeCoversPanelFour()
{
    TfrmMain window;
    window.signIn = [] { return true; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.MainGauge->parentWidget(), window.StatusBar1);
    QVERIFY(window.MainGauge->isVisible());
    QCOMPARE(window.MainGauge->minimum(), 0);
    QCOMPARE(window.MainGauge->maximum(), 100);
    QCOMPARE(window.MainGauge->value(), 0);
    const QRect panel4 = window.StatusBar1->panelRect(4);
    QCOMPARE(window.MainGauge->geometry(), panel4);
    // QRect::right() is left + width - 1, hence the + 1: a panel from 0 with a width of 80 has its
    // right edge at 79, and its neighbour begins at 80.
    QCOMPARE(panel4.left(), window.StatusBar1->panelRect(3).right() + 1); // right of "Progress:"
    // childAt() returns the topmost child at that point, so this fails if a panel's label lies
    // over the gauge even though the gauge counts as visible.
    QCOMPARE(window.StatusBar1->childAt(panel4.center()), window.MainGauge);

    // Still exactly there after the window changed size.
    window.resize(1200, 700);
    // The gauge is moved while resize and layout events are handled, so the comparison is repeated
    // until it holds or times out.
    QTRY_COMPARE(window.MainGauge->geometry(), window.StatusBar1->panelRect(4));
}

void tst_MainWindow::statusPanelsFollowTheWindow_data()
{
    QTest::addColumn<bool>("smallest");
    QTest::newRow("smallest") << true;
    QTest::newRow("full width") << false;
}

// Panel 0 takes what the others leave; the others are as wide as their texts, and every one
// stays inside the window, the smallest one included.
void tst_MainWindow::statusPanelsFollowTheWindow()
{
    QFETCH(bool, smallest);
    TfrmMain window;
    window.signIn = [] { return true; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The texts go in before the resize below, so that minimumSizeHint() is asked for with the
    // long texts in place and the smallest window is tested under them.
    window.StatusBar1->setPanelText(1, u"Page: 12"_qs);
    window.StatusBar1->setPanelText(2, u"12345 of 67890 items shown"_qs);
    window.StatusBar1->setPanelText(5, u"Search 2 of 6"_qs);
    const QString message = u"Reading web site: a-rather-long-host-name.example.com"_qs;
    window.StatusBar1->setPanelText(0, message);
    if (smallest)
        window.resize(window.minimumSizeHint());
    else
        window.resize(1600, 900);
    const StatusPanelBar &bar = *window.StatusBar1;
    // Waits until the layout has given the bar its final width; panel rectangles read earlier
    // could still belong to the old window size.
    QTRY_COMPARE(bar.width(), window.centralWidget()->width());

    const QFontMetrics metrics = bar.fontMetrics();
    int left = 0;
    for (int p = 0; p < bar.panelCount(); ++p) {
        const QRect rect = bar.panelRect(p);
        QCOMPARE(rect.left(), left);
        left += rect.width();
        // Panel 0 gets the remainder and panel 4 has a fixed width, checked below, so neither is
        // tied to its text. For the others up to 20 pixels of padding are allowed: a text 60
        // pixels wide may have a panel of 60 to 80.
        if (p != 0 && p != 4) {
            QVERIFY2(rect.width() >= metrics.horizontalAdvance(bar.panelText(p)), qPrintable(bar.panelText(p)));
            QVERIFY2(rect.width() <= metrics.horizontalAdvance(bar.panelText(p)) + 20, qPrintable(bar.panelText(p)));
        }
    }
    QCOMPARE(left, bar.width()); // the last panel ends at the window's edge
    QCOMPARE(bar.panelRect(4).width(), 150);
    QCOMPARE(window.MainGauge->geometry(), bar.panelRect(4));
    QVERIFY(bar.panelRect(0).width() > 0);
    if (!smallest)
        QVERIFY(bar.panelRect(0).width() > bar.width() / 2);
    // The text stays whole for whoever asks for it, and shows whole where it is cut.
    QCOMPARE(bar.panelText(0), message);
}

// Texts set in a burst (a count per listed row) show as the last one once events have flowed;
// the geometry asked for at once already follows the last text; a text too long for its panel
// is cut and shows whole as the tooltip, one that fits is shown whole with the panel's own.
void tst_MainWindow::statusPanelsShowTheLastTextSet()
{
    // A small bar with one panel of each kind: the first takes the remaining room, the second fits
    // its text, the third is fixed at 80 pixels.
    StatusPanelBar bar({ StatusPanelBar::TakesTheRest, StatusPanelBar::FitsText, 80 });
    bar.resize(600, 22);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Finds the label of a panel by its rectangle, so it works once events have run and the labels
    // have been moved to the current geometry. Without a match it gives a null pointer, hence the
    // QVERIFY before the first use for a panel. The cast gives both returns the same type, which
    // the deduced return type of a lambda requires.
    const auto label = [&](int panel) {
        for (QLabel *l : bar.findChildren<QLabel *>()) {
            if (l->geometry() == bar.panelRect(panel))
                return l;
        }
        return static_cast<QLabel *>(nullptr);
    };
    const QFontMetrics metrics = bar.fontMetrics();
    // No events are processed inside the loop, so all thousand texts are set before the bar has a
    // chance to update its labels.
    for (int i = 1; i <= 1000; ++i)
        bar.setPanelText(1, QString::number(i) + u" items listed"_qs);
    const QString last = u"1000 items listed"_qs;
    QCOMPARE(bar.panelText(1), last);
    QVERIFY(bar.panelRect(1).width() >= metrics.horizontalAdvance(last));
    // If the second panel needs 130 pixels, for instance, the first is left with 600 - 130 - 80 =
    // 390.
    QCOMPARE(bar.panelRect(0).width(), 600 - bar.panelRect(1).width() - 80);
    QCoreApplication::processEvents();
    QVERIFY(label(1));
    QCOMPARE(label(1)->text(), last);

    // The panel's own tip is set first, so that the test can see it give way to the cut text and
    // come back once a short text fits.
    bar.setPanelToolTip(2, u"own tip"_qs);
    const QString longText = u"a text far too long for eighty pixels"_qs;
    bar.setPanelText(2, longText);
    QCoreApplication::processEvents();
    QVERIFY(label(2));
    QVERIFY2(label(2)->text().endsWith(u"…"_qs), qPrintable(label(2)->text()));
    QCOMPARE(label(2)->toolTip(), longText);
    bar.setPanelText(2, u"ok"_qs);
    QCoreApplication::processEvents();
    QCOMPARE(label(2)->text(), u"ok"_qs);
    QCOMPARE(label(2)->toolTip(), u"own tip"_qs);

    // Shorter again: the panel gives its room back.
    bar.setPanelText(1, u"1 item"_qs);
    QVERIFY(bar.panelRect(1).width() <= metrics.horizontalAdvance(u"1 item"_qs) + 20);
    QCoreApplication::processEvents();
    QCOMPARE(label(1)->text(), u"1 item"_qs);
}

void tst_MainWindow::startupRunsUpdateCheckThenSignIn_data()
{
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("signed in") << true;
    QTest::newRow("cancelled") << false;
}

void tst_MainWindow::startupRunsUpdateCheckThenSignIn()
{
    QFETCH(bool, signedIn);
    TfrmMain window;
    // Set before show(), because the startup timer reads the choice; with the default directory no
    // sign-in would be asked for and the second step would be missing.
    window.settings.cmbPlaceSource = u"graph"_qs; // the directory that signs in
    QStringList steps;
    window.silentUpdateCheck = [&] { steps << u"update"_qs; };
    window.signIn = [&] {
        steps << u"sign-in"_qs;
        return signedIn;
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The whole list is compared, so a reversed order or a repeated step fails as surely as a
    // missing one.
    QTRY_COMPARE(steps, (QStringList { u"update"_qs, u"sign-in"_qs }));
    QCOMPARE(window.tmrStartup->isActive(), false);
    QTRY_COMPARE(window.isVisible(), signedIn); // a cancelled sign-in closes the window
}

void tst_MainWindow::startsWhateverTheSettingsFile_data()
{
    // The host column is what the window should have read: empty where the file yields nothing,
    // and the planted host where that entry is intact, even if a later entry cannot be understood.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("host");
    QTest::newRow("readable") << u"readable"_qs << u"proxy.example"_qs;
    QTest::newRow("folder in place of the file") << u"folder"_qs << QString();
    QTest::newRow("binary garbage") << u"garbage"_qs << QString();
    QTest::newRow("unreadable flag after the host") << u"badflag"_qs << u"proxy.example"_qs;
    QTest::newRow("config folder cannot be made") << u"blocked"_qs << QString();
}

void tst_MainWindow::startsWhateverTheSettingsFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, host);
    const QString folder = m_config.path() + u"/Velmora/Quorvex"_qs;
    const QString file = folder + u"/settings.dat"_qs;
    const QByteArray hostEntry = "<%%eHost%%>proxy.example<%%/eHost%%>\r\n";
    // Plants one obstacle per row. "folder" puts a directory where the file belongs, so it cannot
    // be opened as a file. "blocked" puts a file where a parent folder belongs, so the folder
    // cannot be made. The garbage needs its length of 9 spelled out because its first byte is
    // zero, where a plain C string would end; it counts the literal's closing zero too and gives 9
    // * 1000 = 9000 bytes.
    if (setup == u"readable")
        writeFile(file, hostEntry);
    else if (setup == u"folder")
        QVERIFY(QDir().mkpath(file));
    else if (setup == u"garbage")
        writeFile(file, QByteArray("\x00\xff\xfe<%%\x01\x80", 9).repeated(1000));
    else if (setup == u"badflag")
        writeFile(file, hostEntry + "<%%cExtractEmails%%>maybe<%%/cExtractEmails%%>\r\n");
    else if (setup == u"blocked")
        writeFile(m_config.path() + u"/Velmora"_qs, "a file where a folder should be");

    TfrmMain window;
    window.signIn = [] { return true; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), u"Quorvex 2.22"_qs);
    // The path is expected even in the "blocked" row, where that folder does not exist.
    QCOMPARE(window.AppDataFolder, folder);
    QCOMPARE(window.settings.eHost, host);
    // These keep their defaults in every row. In the "badflag" row the word "maybe" is neither on
    // nor off and must leave the flag at false, without costing the host read before it.
    QCOMPARE(window.settings.rNoProxy, true);
    QCOMPARE(window.settings.cExtractEmails, false);
    QCOMPARE(window.settings.eDelimiter, u","_qs);
}

void tst_MainWindow::visualStyleIsFoundWithoutRegardToCase()
{
    auto &app = *qApp;
    QVERIFY(applyVisualStyle(app, u"sapphire KAMRI"_qs));
    QVERIFY(app.styleSheet().contains(u"QPushButton"_qs));
    // The style sheet belongs to the application and outlives this test. Emptying it also lets the
    // last comparison show that a failed lookup applies nothing. "Sapphire" fails because part of
    // a name is no match; just letter case is ignored.
    app.setStyleSheet(QString());
    QVERIFY(!applyVisualStyle(app, u"Sapphire"_qs));
    QCOMPARE(app.styleSheet(), QString());
}

void tst_MainWindow::missingStyleBoxHasACloseButton()
{
    bool seen = false;
    // Queued before the box is opened, because showMissingStyleBox() does not return until the box
    // is closed; the timer fires inside the box's own event loop. A failed check in the lambda
    // leaves the lambda alone, so the flag tells the test whether the box was found.
    QTimer::singleShot(0, this, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        QCOMPARE(box->icon(), QMessageBox::Critical);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Close));
        QVERIFY(box->text().contains(u"No Such Style"_qs));
        box->button(QMessageBox::Close)->click();
    });
    showMissingStyleBox(u"No Such Style"_qs);
    QVERIFY(seen);
}

// Supplies main() with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
