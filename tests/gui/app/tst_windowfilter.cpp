/*
 * Tests the main window's result list while a filter hides part of it: the count, the selection,
 * deleting, opening, exporting, sorting and the keys, and also the window's placement from one
 * start to the next. lead() works out a row from its number, so the rows a filter should leave can
 * be calculated, and fill() puts such rows straight into the window's model. There are two row
 * numberings: shownNames() reads the view's model as the user sees it, whereas
 * selectedResultRows() and namesOf() use rows of the full model. They differ as soon as a filter
 * or a sort order is on.
 */
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "places/ResultFilterModel.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Odd numbers are in Springfield, even ones in Shelbyville; multiples of 3 have an e-mail,
// multiples of 4 a phone, and multiples of 5 lack a web site. Shop 12 therefore has all three,
// while shop 15 has an e-mail but neither phone nor web site. The expected counts in the tests
// rest on these rules, so a change here changes them too.
LeadRow lead(int i)
{
    LeadRow row;
    row[ColCategory] = QStringLiteral("Bakery");
    row[ColBusinessName] = QStringLiteral("Shop %1").arg(i);
    row[ColCity] = i % 2 ? QStringLiteral("Springfield") : QStringLiteral("Shelbyville");
    row[ColEmail] = i % 3 == 0 ? QStringLiteral("shop%1@example.com").arg(i) : QString();
    row[ColPhone] = i % 4 == 0 ? QStringLiteral("555-%1").arg(i) : QString();
    row[ColWebsite] = i % 5 == 0 ? QString() : QStringLiteral("https://shop%1.example").arg(i);
    row[PlaceIdValue] = QString::number(i);
    return row;
}

void fill(TfrmMain &window, int rows)
{
    for (int i = 0; i < rows; ++i)
        window.results()->addRow(lead(i));
    // The rows did not come from a run, so the count is put into its panel here.
    window.StatusBar1->setPanelText(2, window.results()->countText());
}

QStringList shownNames(const TfrmMain &window)
{
    QStringList names;
    const QAbstractItemModel &shown = *window.lvwResults->model();
    for (int r = 0; r < shown.rowCount(); ++r)
        names.append(shown.index(r, ColBusinessName).data().toString());
    return names;
}

// Takes row numbers of the full model. A row of the view would name the wrong shop once a filter
// is on: with the odd rows shown, view row 0 is Shop 1.
QStringList namesOf(const TfrmMain &window, const std::vector<int> &rows)
{
    QStringList names;
    for (int r : rows)
        names.append(window.results()->value(r, ColBusinessName));
    return names;
}
} // namespace

class tst_WindowFilter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void filterBarNarrowsTheListAndTheCount();
    void actionsActOnTheRowsShown();
    void sortingAndNewRowsWithAFilter();
    void keyboard();
    void exportRunsOnAThreadAndCancelKeepsTheOldFile();
    void placementIsKeptBetweenStarts();
};

void tst_WindowFilter::init()
{
    // Queued answers and recorded texts are static, so they outlast a test and are emptied before
    // the next.
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
}

void tst_WindowFilter::filterBarNarrowsTheListAndTheCount()
{
    TfrmMain window;
    fill(window, 20);
    QCOMPARE(window.edtFilter->placeholderText(), u"Filter\u2026"_qs);
    QCOMPARE(window.chkWithEmail->text(), u"With e-mail"_qs);
    QCOMPARE(window.chkWithPhone->text(), u"With phone"_qs);
    QCOMPARE(window.chkWithWebsite->text(), u"With web site"_qs);
    QCOMPARE(window.chkWithoutWebsite->text(), u"Without web site"_qs);
    QCOMPARE(window.StatusBar1->panelText(2), u"20 items listed"_qs);

    // Typed, not set: the list follows every key.
    QTest::keyClicks(window.edtFilter, u"SHOP 1"_qs);
    // The capitals typed above still match "Shop", so case does not count. The text may also go on
    // after the match, which is why Shop 10 is found along with Shop 1.
    QCOMPARE(shownNames(window).size(), 11); // Shop 1, Shop 10 to Shop 19
    QCOMPARE(window.StatusBar1->panelText(2), u"11 of 20 items shown"_qs);
    QTest::keyClick(window.edtFilter, Qt::Key_5);
    QCOMPARE(shownNames(window), QStringList { u"Shop 15"_qs });
    QCOMPARE(window.StatusBar1->panelText(2), u"1 of 20 items shown"_qs);
    window.edtFilter->clear();
    QCOMPARE(window.StatusBar1->panelText(2), u"20 items listed"_qs);

    window.chkWithEmail->click();
    QCOMPARE(window.StatusBar1->panelText(2), u"7 of 20 items shown"_qs); // 0, 3, ... 18
    window.chkWithPhone->click();
    // Ticked boxes narrow the list together: e-mail and phone need a multiple of 3 and of 4, thus
    // of 12, and below 20 that is 0 and 12.
    QCOMPARE(shownNames(window), (QStringList { u"Shop 0"_qs, u"Shop 12"_qs }));
    window.chkWithEmail->click();
    window.chkWithPhone->click();

    // The two web-site toggles exclude each other.
    window.chkWithoutWebsite->click();
    // Rows 0, 5, 10 and 15 have no web site; the opposite box shows the other 16.
    QCOMPARE(window.StatusBar1->panelText(2), u"4 of 20 items shown"_qs);
    window.chkWithWebsite->click();
    QVERIFY(!window.chkWithoutWebsite->isChecked());
    QCOMPARE(window.StatusBar1->panelText(2), u"16 of 20 items shown"_qs);
    window.chkWithoutWebsite->click();
    QVERIFY(!window.chkWithWebsite->isChecked());
    QCOMPARE(window.StatusBar1->panelText(2), u"4 of 20 items shown"_qs);
    window.chkWithoutWebsite->click();
    QCOMPARE(window.StatusBar1->panelText(2), u"20 items listed"_qs);
}

// Select All, Delete Selected, the open buttons and Export Data see only the rows shown.
void tst_WindowFilter::actionsActOnTheRowsShown()
{
    QTemporaryDir dir;
    TfrmMain window;
    QStringList opened;
    // The comma expression records the address and then returns true, as if a browser had opened
    // it.
    window.openURL = [&](const QString &url) { return opened.append(url), true; };
    fill(window, 10);
    window.edtFilter->setText(u"Springfield"_qs); // the odd rows

    window.btnRSelectAll->click();
    QCOMPARE(namesOf(window, window.selectedResultRows()),
        (QStringList { u"Shop 1"_qs, u"Shop 3"_qs, u"Shop 5"_qs, u"Shop 7"_qs, u"Shop 9"_qs }));
    window.btnOpenWebsite->click();
    // Five rows are selected, yet one page is opened, that of the first.
    QCOMPARE(opened, QStringList { u"https://shop1.example"_qs });

    // Export with nothing selected: the rows shown, in their order.
    window.btnRClearSelection->click();
    const QString fileName = dir.filePath(u"shown.csv"_qs);
    window.askExportFileName = [&] { return fileName; };
    window.settings.eExportFields = u"Business Name"_qs;
    window.btnExportAll->click();
    // The export goes on after the click has returned, so the file is compared only once this has
    // turned false.
    QTRY_VERIFY(!window.isExporting());
    // A UTF-8 byte order mark, the heading and five rows, with the fields quoted and the lines
    // ended by CR LF.
    QCOMPARE(fileBytes(fileName),
        QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"Shop 1\"\r\n\"Shop 3\"\r\n\"Shop 5\"\r\n"
                   "\"Shop 7\"\r\n\"Shop 9\"\r\n"));

    // Delete the shown rows: the others stay, and so does the filter.
    window.btnRSelectAll->click();
    MessageBoxPrompter::setNextAnswers({ true });
    window.btnRDelete->click();
    QCOMPARE(window.results()->rowCount(), 5);
    // The five rows left are the even ones, in Shelbyville, and the filter still asks for
    // Springfield, so none of them shows.
    QCOMPARE(window.StatusBar1->panelText(2), u"0 of 5 items shown"_qs);
    window.edtFilter->clear();
    QCOMPARE(shownNames(window),
        (QStringList { u"Shop 0"_qs, u"Shop 2"_qs, u"Shop 4"_qs, u"Shop 6"_qs, u"Shop 8"_qs }));
}

void tst_WindowFilter::sortingAndNewRowsWithAFilter()
{
    TfrmMain window;
    fill(window, 12);
    window.chkWithPhone->click(); // 0, 4, 8
    window.lvwResultsColumnClick(ColBusinessName); // ascending text order
    window.lvwResultsColumnClick(ColBusinessName); // descending
    QCOMPARE(shownNames(window), (QStringList { u"Shop 8"_qs, u"Shop 4"_qs, u"Shop 0"_qs }));

    // Rows of a run: only those with a phone appear, each in its sorted place.
    window.results()->addRow(lead(12));
    window.results()->addRow(lead(13));
    window.results()->addRow(lead(40));
    // Sorting goes by text, not by number: descending, "Shop 40" stands before "Shop 4", and "Shop
    // 12" between "Shop 4" and "Shop 0". Row 13 has no phone and stays hidden. The comparison is
    // retried, so the view may take the new rows in after addRow() has returned.
    QTRY_COMPARE(shownNames(window),
        (QStringList { u"Shop 8"_qs, u"Shop 40"_qs, u"Shop 4"_qs, u"Shop 12"_qs, u"Shop 0"_qs }));
    // Twelve rows and three new ones make 15; those with a phone are 0, 4, 8, 12 and 40.
    QCOMPARE(window.StatusBar1->panelText(2), u"5 of 15 items shown"_qs);
}

void tst_WindowFilter::keyboard()
{
    TfrmMain window;
    window.show();
    // Focus and shortcuts depend on the window being active, so no key may be sent before that.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    fill(window, 6);

    // Ctrl+F: to the filter box.
    window.lvwResults->setFocus();
    // Sent to the window while the list has the focus, so it is the shortcut that has to move the
    // focus.
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTRY_COMPARE(QApplication::focusWidget(), window.edtFilter);
    QTest::keyClicks(window.edtFilter, u"Shelby"_qs); // the even rows

    // Ctrl+A in the list: every row shown; in a text field it keeps its own meaning.
    window.lvwResults->setFocus();
    QTest::keyClick(window.lvwResults, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(namesOf(window, window.selectedResultRows()),
        (QStringList { u"Shop 0"_qs, u"Shop 2"_qs, u"Shop 4"_qs }));
    window.edtFilter->setFocus();
    QTest::keyClick(window.edtFilter, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(window.edtFilter->selectedText(), u"Shelby"_qs);

    // Delete in the list asks as the button does; Cancel keeps the rows.
    window.lvwResults->setFocus();
    MessageBoxPrompter::setNextAnswers({ false });
    QTest::keyClick(window.lvwResults, Qt::Key_Delete);
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Are you sure to delete selected results?"_qs });
    QCOMPARE(window.results()->rowCount(), 6);
    MessageBoxPrompter::setNextAnswers({ true });
    QTest::keyClick(window.lvwResults, Qt::Key_Delete);
    // The even rows are still selected from Ctrl+A: neither the trip to the filter box nor the
    // refused question undid that. Six less these three leaves three.
    QCOMPARE(window.results()->rowCount(), 3);

    // Enter in Category or Location starts: here the missing location is asked for.
    window.edtCategory->setText(u"shops"_qs);
    MessageBoxPrompter::shownTexts().clear();
    MessageBoxPrompter::setNextAnswers({ true, true });
    QTest::keyClick(window.edtCategory, Qt::Key_Return);
    QTest::keyClick(window.edtLocation, Qt::Key_Enter);
    // The record was emptied before the two keys, as it still held the questions about deleting.
    // The main Return key and the keypad's Enter are tried in turn, and each brings the warning
    // once.
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        (QStringList { u"Please provide a location to search!"_qs,
            u"Please provide a location to search!"_qs }));

    // Escape stops a run, and does nothing without one.
    window.StatusBar1->setPanelText(0, u"idle"_qs);
    QTest::keyClick(window.lvwResults, Qt::Key_Escape);
    QCOMPARE(window.StatusBar1->panelText(0), u"idle"_qs);
    // Set by hand to imitate a run; no search is started in this test.
    window.session()->flags.GettingData = true;
    QTest::keyClick(window.lvwResults, Qt::Key_Escape);
    QCOMPARE(window.StatusBar1->panelText(0), u"Process aborted by user."_qs);
    // Escape has to set the stop request and clear GettingData by itself, as no run is there to do
    // it.
    QVERIFY(window.session()->flags.ShouldStop);
    QVERIFY(!window.session()->flags.GettingData);
}

// A long export leaves the window free; its dialog's Cancel keeps the file that was there.
void tst_WindowFilter::exportRunsOnAThreadAndCancelKeepsTheOldFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"leads.csv"_qs);
    QFile old(fileName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("the old file");
    old.close();

    TfrmMain window;
    // So many rows keep the export busy long enough for the checks and the Cancel click below to
    // meet it still at work.
    fill(window, 100000);
    window.askExportFileName = [&] { return fileName; };
    window.btnExportAll->click();
    QVERIFY(window.isExporting());
    // While one export runs, the button must not start a second.
    QVERIFY(!window.btnExportAll->isEnabled());
    auto *progress = window.findChild<QProgressDialog *>(u"dlgExportProgress"_qs);
    QVERIFY(progress);
    QCOMPARE(progress->maximum(), 100000);
    QVERIFY(progress->labelText().contains(u"100000 rows"_qs));
    // The list may change meanwhile; the export has its own copy.
    window.results()->removeRowSet({ 0, 1, 2 });
    // Found by its type alone, hence the check of its text before it is clicked.
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), u"Cancel"_qs);
    cancel->click();
    QTRY_VERIFY(!window.isExporting());
    QCOMPARE(fileBytes(fileName), QByteArray("the old file"));
    QCOMPARE(window.StatusBar1->panelText(0), u"Export to "_qs + fileName + u" cancelled."_qs);
    // Hidden files are listed too, so a temporary file left behind by the cancelled export would
    // show up here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { u"leads.csv"_qs });

    window.btnExportAll->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isExporting(), 30000);
    // One heading line and 100000 - 3 rows. The three rows taken out during the first export are
    // missing now, because a new export starts from the list as it stands.
    QCOMPARE(fileBytes(fileName).count('\n'), 1 + 99997);
    QCOMPARE(window.StatusBar1->panelText(0), u"99997 rows exported to "_qs + fileName);
}

void tst_WindowFilter::placementIsKeptBetweenStarts()
{
    QRect geometry;
    {
        // The block ends the first window before the second is built, so the placement can pass
        // between them only by way of what the program has stored.
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Within the test screen, which is smaller than a desktop's.
        window.setGeometry(30, 40, 720, 520);
        window.lvwResults->setColumnWidth(ColBusinessName, 230);
        window.lvwResults->setColumnWidth(ColEmail, 61);
        // The window system may apply the new geometry late, so it is waited for before it is
        // recorded.
        QTRY_COMPARE(window.geometry(), QRect(30, 40, 720, 520));
        geometry = window.geometry();
    }
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), geometry);
    QCOMPARE(window.lvwResults->columnWidth(ColBusinessName), 230);
    QCOMPARE(window.lvwResults->columnWidth(ColEmail), 61);
    // This column was not resized; its width must not be touched by restoring the other two.
    QCOMPARE(window.lvwResults->columnWidth(ColCity), 100);
}

QTEST_MAIN(tst_WindowFilter)
#include "tst_windowfilter.moc"
