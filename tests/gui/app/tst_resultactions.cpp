/*
 * Presses the buttons of the results area and checks their effect on the list, the register of
 * place ids, the prompts, the opened addresses and the exported files. Rows enter mostly through
 * listLikeTheSearch(), which follows the steps of a search, so deleting and finding a place again
 * can be tested without a network. Prompts are answered from a queue that must be filled before
 * the click. Exports run on another thread, so exportData() waits for the end before a file is
 * read. Where the real file dialog opens, a timer queued beforehand operates it from inside its
 * event loop.
 */
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "places/ResultModel.h"
#include "places/XlsxExport.h"
#include "search/SearchSession.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {
// The three links end in the id, so an opened address tells which row it came from. The category,
// name and counts can be chosen for the sorting tests.
LeadRow lead(const QString &id, const QString &category = u"Bakery"_qs,
    const QString &name = u"name"_qs, const QString &reviews = {}, const QString &checkins = {})
{
    LeadRow row;
    row[ColCategory] = category;
    row[ColLocation] = QStringLiteral("Springfield");
    row[ColBusinessName] = name;
    row[ColReviews] = reviews;
    row[ColCheckins] = checkins;
    row[ColWebsite] = QStringLiteral("https://site.example/") + id;
    row[ColMapLink] = QStringLiteral("https://maps.example/") + id;
    row[ColDetailsLink] = QStringLiteral("https://details.example/") + id;
    row[PlaceIdValue] = id;
    return row;
}

// What the search does with each place it reads: skip it when its id is registered, otherwise
// register it, list it and let the window catch up.
bool listLikeTheSearch(TfrmMain &window, const LeadRow &row)
{
    PlaceIdRegister &register_ = window.session()->DupStr;
    if (register_.contains(row[PlaceIdValue]))
        return false;
    // The id is registered before the row is listed, so the register and the list agree whenever
    // events run.
    register_.add(row[PlaceIdValue]);
    window.results()->addRow(row);
    window.StatusBar1->setPanelText(2, window.results()->countText());
    // In sorted mode a new row is put in its place when the event loop runs, so the callers can
    // rely on the order after this.
    QCoreApplication::processEvents();
    return true;
}

// Gives the ids in the order of the list, which makes it the measure of sorting and deleting.
QStringList ids(const TfrmMain &window)
{
    QStringList result;
    for (int r = 0; r < window.results()->rowCount(); ++r)
        result.append(window.results()->value(r, PlaceIdValue));
    return result;
}

// Adds to the current selection without clearing it. One index per row is enough because the Rows
// flag extends it over all columns.
void select(TfrmMain &window, const QList<int> &rows)
{
    for (int r : rows)
        window.lvwResults->selectionModel()->select(window.lvwResults->model()->index(r, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Export Data writes on a thread of its own; the button answers again once it is done.
void exportData(TfrmMain &window)
{
    // The click merely starts the export, and a file read straight after it could be incomplete.
    // Calls that cancel the file name click the button directly, as there is nothing to wait for.
    window.btnExportAll->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isExporting(), 30000);
    QVERIFY(window.btnExportAll->isEnabled());
}

// Lists id0 to id9, so in an unsorted window the row number equals the number in the id. The check
// also catches an id that was already registered.
void fillTen(TfrmMain &window)
{
    for (int i = 0; i < 10; ++i)
        QVERIFY(listLikeTheSearch(window, lead(QStringLiteral("id%1").arg(i))));
}

} // namespace

class tst_ResultActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void headerClicksChooseColumnAndDirection_data();
    void headerClicksChooseColumnAndDirection();
    void selectAllAndClear();
    void deleteAsksEvenWithNothingSelected();
    void deleteCancelledChangesNothing();
    void deleteReleasesIdsSoTheSearchListsThePlaceAgain();
    void openButtonsOpenTheTopmostSelectedRow_data();
    void openButtonsOpenTheTopmostSelectedRow();
    void openButtonsWithoutSelectionAsk();
    void openErrorsAreSwallowed();
    void helpAndMakeMoneyOpenTheirPages();
    void exportDataWritesEveryRow();
    void exportDataCancelledOrFailing();
    void exportStatusNamesFurtherSheets();
    void exportSelectedRowsInListOrder();
    void exportFollowsTheFormulaGuard();
    void exportDialogProposesLeadsInDocuments();
    void exportDialogWritesTheFormatOfItsFilter_data();
    void exportDialogWritesTheFormatOfItsFilter();
    void exportDialogProposesAFolderThatExists();
    void aBurstOfSortedRowsIsSelectedAndExportedWhole();

private:
    // Addresses that the replaced openURL was asked to open, in order; init() empties it for each
    // test.
    QStringList m_opened;
};

void tst_ResultActions::init()
{
    // Queued answers, texts and icons are static in the prompter and would leak into the next
    // test, where the recorded prompts are compared as whole lists.
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
    MessageBoxPrompter::shownIcons().clear();
    m_opened.clear();
}

void tst_ResultActions::headerClicksChooseColumnAndDirection_data()
{
    // The window starts on column 0, ascending, before any click. A click on the current column
    // reverses the direction, and a click on another column begins ascending. That is why the
    // first click on Category already sorts descending.
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("afterAdding"); // once a fifth place came in

    // id category name reviews checkins: 1 Bakery pear 5 1 / 2 bakery Apple "" 30 /
    // 3 Cafe apple 12 2 / 4 Bakery fig 5 x; the fifth: 5 Bakery banana 7 3.
    QTest::newRow("first click on Category sorts descending")
        << QList<int> { 0 } << 0 << true << QStringList { u"3"_qs, u"1"_qs, u"2"_qs, u"4"_qs }
        << QStringList { u"3"_qs, u"1"_qs, u"2"_qs, u"4"_qs, u"5"_qs };
    // Descending goes false, true, false. "Bakery" and "bakery" count as equal, so 1, 2 and 4 stay
    // in the order they came, and the fifth row joins behind them, ahead of "Cafe".
    QTest::newRow("second click on Category sorts ascending")
        << QList<int> { 0, 0 } << 0 << false << QStringList { u"1"_qs, u"2"_qs, u"4"_qs, u"3"_qs }
        << QStringList { u"1"_qs, u"2"_qs, u"4"_qs, u"5"_qs, u"3"_qs };
    // The counts 5, empty, 12 and 5 are read as 5, 0, 12 and 5, which gives 2, 1, 4, 3. The fifth
    // row with 7 goes between 4 and 3.
    QTest::newRow("Reviews ascending, empty as 0")
        << QList<int> { 3 } << 3 << false << QStringList { u"2"_qs, u"1"_qs, u"4"_qs, u"3"_qs }
        << QStringList { u"2"_qs, u"1"_qs, u"4"_qs, u"5"_qs, u"3"_qs };
    // Descending is not the ascending list read backwards: 1 and 4 both have 5 and still appear in
    // the order they came. The fifth row with 7 follows the 12.
    QTest::newRow("Reviews twice: descending")
        << QList<int> { 3, 3 } << 3 << true << QStringList { u"3"_qs, u"1"_qs, u"4"_qs, u"2"_qs }
        << QStringList { u"3"_qs, u"5"_qs, u"1"_qs, u"4"_qs, u"2"_qs };
    // The new column starts ascending although Reviews was left descending. The "x" of row 4
    // counts as 0, so the order by number is 0, 1, 2, 30, and the fifth row with 3 goes before the
    // 30. Compared as text, 30 would not come after the 3.
    QTest::newRow("Checkins after Reviews twice: ascending")
        << QList<int> { 3, 3, 4 } << 4 << false
        << QStringList { u"4"_qs, u"1"_qs, u"3"_qs, u"2"_qs }
        << QStringList { u"4"_qs, u"1"_qs, u"3"_qs, u"5"_qs, u"2"_qs };
    // Rows 2 and 3 tie and keep their order, then come fig and pear; banana is placed between
    // apple and fig.
    QTest::newRow("Business Name: apple and Apple equal")
        << QList<int> { 2 } << 2 << false << QStringList { u"2"_qs, u"3"_qs, u"4"_qs, u"1"_qs }
        << QStringList { u"2"_qs, u"3"_qs, u"5"_qs, u"4"_qs, u"1"_qs };
}

void tst_ResultActions::headerClicksChooseColumnAndDirection()
{
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QStringList, order);
    QFETCH(QStringList, afterAdding);

    TfrmMain window;
    QCOMPARE(window.SortedColumn1, 0);
    QCOMPARE(window.Descending1, false);
    listLikeTheSearch(window, lead(u"1"_qs, u"Bakery"_qs, u"pear"_qs, u"5"_qs, u"1"_qs));
    listLikeTheSearch(window, lead(u"2"_qs, u"bakery"_qs, u"Apple"_qs, u""_qs, u"30"_qs));
    listLikeTheSearch(window, lead(u"3"_qs, u"Cafe"_qs, u"apple"_qs, u"12"_qs, u"2"_qs));
    listLikeTheSearch(window, lead(u"4"_qs, u"Bakery"_qs, u"fig"_qs, u"5"_qs, u"x"_qs));

    // Calls the click handler directly with a column number, so the result does not depend on
    // where a header section lies on screen.
    for (int c : clicks)
        window.lvwResultsColumnClick(c);
    QCOMPARE(window.SortedColumn1, column);
    QCOMPARE(window.Descending1, descending);
    QCOMPARE(ids(window), order);

    // A row that arrives after the sort has to go to its sorted place, not to the end.
    listLikeTheSearch(window, lead(u"5"_qs, u"Bakery"_qs, u"banana"_qs, u"7"_qs, u"3"_qs));
    QCOMPARE(ids(window), afterAdding);
}

void tst_ResultActions::selectAllAndClear()
{
    TfrmMain window;
    fillTen(window);
    window.btnRSelectAll->click();
    QCOMPARE(window.selectedResultRows().size(), size_t(10));
    window.btnRClearSelection->click();
    QVERIFY(window.selectedResultRows().empty());
    QCOMPARE(window.results()->rowCount(), 10);
}

void tst_ResultActions::deleteAsksEvenWithNothingSelected()
{
    TfrmMain window;
    fillTen(window);
    // A text the window would not write itself: if it is gone afterwards, the delete step has
    // refreshed the count, even though no row was removed.
    window.StatusBar1->setPanelText(2, u"stale"_qs);
    // The answer must be queued before the click, because the question is asked and answered
    // within it.
    MessageBoxPrompter::setNextAnswers({ true });
    window.btnRDelete->click();
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Are you sure to delete selected results?"_qs });
    // A confirmation is a question, not a warning.
    QCOMPARE(MessageBoxPrompter::shownIcons(), QList<Prompter::Icon> { Prompter::Icon::Question });
    QCOMPARE(window.results()->rowCount(), 10);
    QCOMPARE(window.StatusBar1->panelText(2), u"10 items listed"_qs);
}

void tst_ResultActions::deleteCancelledChangesNothing()
{
    TfrmMain window;
    fillTen(window);
    window.StatusBar1->setPanelText(2, u"stale"_qs);
    select(window, { 1, 2 });
    MessageBoxPrompter::setNextAnswers({ false });
    window.btnRDelete->click();
    QCOMPARE(MessageBoxPrompter::shownTexts().size(), 1);
    QCOMPARE(window.results()->rowCount(), 10);
    // The stale text is still there, so a refusal leaves before anything is touched, the count and
    // the register included.
    QCOMPARE(window.StatusBar1->panelText(2), u"stale"_qs);
    QVERIFY(window.session()->DupStr.contains(u"id1"_qs));
}

void tst_ResultActions::deleteReleasesIdsSoTheSearchListsThePlaceAgain()
{
    TfrmMain window;
    fillTen(window);
    // Picked out of order on purpose: removing rows one by one by their old numbers would hit the
    // wrong ones once earlier rows had moved up.
    select(window, { 8, 1, 4 });
    MessageBoxPrompter::setNextAnswers({ true });
    window.btnRDelete->click();

    QCOMPARE(ids(window),
        (QStringList {
            u"id0"_qs, u"id2"_qs, u"id3"_qs, u"id5"_qs, u"id6"_qs, u"id7"_qs, u"id9"_qs }));
    QCOMPARE(window.StatusBar1->panelText(2), u"7 items listed"_qs);
    const PlaceIdRegister &register_ = window.session()->DupStr;
    // The register writes each id in brackets, one after the other. The deleted ids 1, 4 and 8
    // must be gone and the rest unchanged in order.
    QCOMPARE(register_.text(), u"[id0][id2][id3][id5][id6][id7][id9]"_qs);
    QVERIFY(window.selectedResultRows().empty());

    // A later search meets a deleted place and a kept one.
    QVERIFY(listLikeTheSearch(window, lead(u"id4"_qs)));
    QVERIFY(!listLikeTheSearch(window, lead(u"id5"_qs)));
    QCOMPARE(window.results()->rowCount(), 8);
    QCOMPARE(window.StatusBar1->panelText(2), u"8 items listed"_qs);
}

void tst_ResultActions::openButtonsOpenTheTopmostSelectedRow_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("opened");
    QTest::newRow("website") << u"btnOpenWebsite"_qs << u"https://site.example/id2"_qs;
    QTest::newRow("maps") << u"btnOpenMaps"_qs << u"https://maps.example/id2"_qs;
    QTest::newRow("details") << u"btnOpenDetails"_qs << u"https://details.example/id2"_qs;
}

void tst_ResultActions::openButtonsOpenTheTopmostSelectedRow()
{
    QFETCH(QString, button);
    QFETCH(QString, opened);
    TfrmMain window;
    window.openURL = [this](const QString &url) {
        m_opened.append(url);
        return true;
    };
    fillTen(window);
    // Row 7 is selected first, but row 2 is the topmost, so a button that went by the order of
    // selection would open id7.
    select(window, { 7, 2, 5 });
    // The data row carries the button's object name, so the lookup depends on the object names set
    // in the window.
    window.findChild<QPushButton *>(button)->click();
    QCOMPARE(m_opened, QStringList { opened });
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());
}

void tst_ResultActions::openButtonsWithoutSelectionAsk()
{
    TfrmMain window;
    window.openURL = [this](const QString &url) {
        m_opened.append(url);
        return true;
    };
    fillTen(window);
    for (QPushButton *button : { window.btnOpenWebsite, window.btnOpenMaps, window.btnOpenDetails })
        button->click();
    // One prompt per button, three in all, and each button stops before it reaches openURL.
    QCOMPARE(MessageBoxPrompter::shownTexts(), QStringList(3, u"Please select an item."_qs));
    QVERIFY(m_opened.isEmpty());
}

// An opener that fails on the way counts as no browser: the address is shown to copy.
void tst_ResultActions::openErrorsAreSwallowed()
{
    TfrmMain window;
    // The exception has to be caught within the click handler; if it got out, it would end the
    // test program.
    window.openURL = [](const QString &) -> bool { throw std::runtime_error("no browser"); };
    fillTen(window);
    select(window, { 3 });
    QString shown;
    // The box with the address is modal and blocks the call below, so it is read and closed from a
    // timer queued first. It does not go through the prompter, whose record must stay empty.
    QTimer::singleShot(0, this, [&shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->reject();
        }
    });
    window.btnOpenWebsiteClick();
    QVERIFY2(shown.endsWith(u"https://site.example/id3"_qs), qPrintable(shown));
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());
    QCOMPARE(window.results()->rowCount(), 10);
}

void tst_ResultActions::helpAndMakeMoneyOpenTheirPages()
{
    TfrmMain window;
    window.openURL = [this](const QString &url) {
        m_opened.append(url);
        return true;
    };
    window.TutorialURL = u"https://maker.example/tutorial"_qs;
    window.AffiliatesURL = u"https://maker.example/affiliates"_qs;
    window.btnHelp->click();
    window.btnMakeMoney->click();
    QCOMPARE(m_opened,
        (QStringList {
            u"https://maker.example/tutorial"_qs, u"https://maker.example/affiliates"_qs }));
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());
}

void tst_ResultActions::exportDataWritesEveryRow()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"leads.csv"_qs);
    TfrmMain window;
    // Replaces the file dialog; an empty name would mean that the user cancelled.
    window.askExportFileName = [&] { return fileName; };
    listLikeTheSearch(window, lead(u"1"_qs, u"Bakery"_qs, u"b"_qs, u"2"_qs));
    listLikeTheSearch(window, lead(u"2"_qs, u"Bakery"_qs, u"a"_qs, u"1"_qs));
    listLikeTheSearch(window, lead(u"3"_qs, u"Bakery"_qs, u"c"_qs, u"3"_qs));
    // Sorting by name turns the order of arrival b, a, c into a, b, c, which the file must follow.
    window.lvwResultsColumnClick(ColBusinessName);

    // The fields are named in the reverse of their order in the table: the setting chooses the
    // columns, while the file keeps the table's order.
    window.settings.eExportFields = u"Reviews,Business Name"_qs;
    window.settings.eDelimiter = u";"_qs;
    exportData(window);
    // The file begins with the UTF-8 byte order mark, every value is quoted and lines end in CR
    // LF, whatever the platform.
    QCOMPARE(fileBytes(fileName),
        QByteArray("\xEF\xBB\xBF\"Business Name\";\"Reviews\"\r\n"
                   "\"a\";\"1\"\r\n\"b\";\"2\"\r\n\"c\";\"3\"\r\n"));
    QCOMPARE(window.StatusBar1->panelText(0), u"3 rows exported to "_qs + fileName);

    // With rows selected, those rows.
    select(window, { 2, 0 });
    exportData(window);
    QCOMPARE(fileBytes(fileName),
        QByteArray("\xEF\xBB\xBF\"Business Name\";\"Reviews\"\r\n"
                   "\"a\";\"1\"\r\n\"c\";\"3\"\r\n"));
    QCOMPARE(window.StatusBar1->panelText(0), u"2 rows exported to "_qs + fileName);
    window.btnRClearSelection->click();

    // No column chosen: every column, so the file says something.
    window.settings.eExportFields.clear();
    exportData(window);
    const QByteArray bytes = fileBytes(fileName);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"Category\";\"Location\";\"Business Name\""));
    // One header and three rows make 4 line ends. A line of n columns has n - 1 separators, hence
    // ColumnCount - 1 for each of the 4 lines.
    QCOMPARE(bytes.count("\r\n"), 4);
    QCOMPARE(bytes.count("\";\""), 4 * (int(ColumnCount) - 1));
}

// Rows beyond what a sheet holds go on further sheets, which the status bar names; a delimited
// file has no sheets. (A test limit of two rows a sheet stands for the real one.)
void tst_ResultActions::exportStatusNamesFurtherSheets()
{
    setWorkbookRowsPerSheetForTesting(2);
    // The limit holds for the whole process, and a failing QCOMPARE returns early, so a scope
    // guard resets it on every way out. Otherwise later workbook exports would still be split
    // after two rows.
    const auto restore = qScopeGuard([] { setWorkbookRowsPerSheetForTesting(0); });
    QTemporaryDir dir;
    TfrmMain window;
    for (const QString &id : { u"1"_qs, u"2"_qs, u"3"_qs })
        listLikeTheSearch(window, lead(id, u"Bakery"_qs, u"n"_qs + id, id));
    QString fileName = dir.filePath(u"leads.xlsx"_qs);
    // Captures the variable by reference, so giving it another value further down changes the next
    // answer without replacing the hook.
    window.askExportFileName = [&] { return fileName; };
    exportData(window);
    // Three rows at two per sheet fill one sheet and start a second.
    QCOMPARE(window.StatusBar1->panelText(0),
        u"3 rows exported to "_qs + fileName + u", on 2 sheets of up to 2 rows"_qs);
    fileName = dir.filePath(u"leads.csv"_qs);
    exportData(window);
    QCOMPARE(window.StatusBar1->panelText(0), u"3 rows exported to "_qs + fileName);
}

void tst_ResultActions::exportDataCancelledOrFailing()
{
    QTemporaryDir dir;
    TfrmMain window;
    fillTen(window);
    window.StatusBar1->setPanelText(0, u"before"_qs);
    // An empty name cancels the export: the status text stays as it was and no thread is started.
    window.askExportFileName = [] { return QString(); };
    window.btnExportAll->click();
    QCOMPARE(window.StatusBar1->panelText(0), u"before"_qs);

    // The file's folder does not exist, so it cannot be opened for writing; the export must report
    // that and not create the folder.
    const QString missing = dir.filePath(u"missing/leads.csv"_qs);
    window.askExportFileName = [&] { return missing; };
    exportData(window);
    QVERIFY(!QFileInfo::exists(missing));
    QVERIFY(window.StatusBar1->panelText(0).startsWith(u"Export to "_qs + missing + u" failed"_qs));
    // Said in a box as well: a status text alone is easily missed.
    QCOMPARE(MessageBoxPrompter::shownTexts(), QStringList { window.StatusBar1->panelText(0) });
    QCOMPARE(MessageBoxPrompter::shownIcons(), QList<Prompter::Icon> { Prompter::Icon::Error });
    QVERIFY(window.btnExportAll->isEnabled());
}

void tst_ResultActions::exportSelectedRowsInListOrder()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"part.csv"_qs);
    TfrmMain window;
    for (int i = 0; i < 5; ++i)
        listLikeTheSearch(window, lead(QString::number(i)));
    select(window, { 3, 1 });
    window.settings.eExportFields = u"Details Link"_qs;
    // With false, just the selected rows are written, here 1 and 3 in list order although 3 was
    // selected first. Called directly, it has finished the file when it returns, so nothing has to
    // be awaited.
    QVERIFY(window.SaveRecords(fileName, false));
    QCOMPARE(fileBytes(fileName),
        QByteArray("\xEF\xBB\xBF\"Details Link\"\r\n"
                   "\"https://details.example/1\"\r\n"
                   "\"https://details.example/3\"\r\n"));
}

void tst_ResultActions::exportFollowsTheFormulaGuard()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"leads.csv"_qs);
    TfrmMain window;
    listLikeTheSearch(window, lead(u"1"_qs, u"Bakery"_qs, u"=cmd|' /C calc'!A0"_qs));
    window.settings.eExportFields = u"Business Name"_qs;
    // The guard is on by default. It puts an apostrophe before a value that begins with "=", so
    // that a spreadsheet shows it as text; switched off, the value is written as it stands.
    QVERIFY(window.settings.cGuardFormulas);
    QVERIFY(window.SaveRecords(fileName, true));
    QCOMPARE(fileBytes(fileName),
        QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"'=cmd|' /C calc'!A0\"\r\n"));
    window.settings.cGuardFormulas = false;
    QVERIFY(window.SaveRecords(fileName, true));
    QCOMPARE(fileBytes(fileName),
        QByteArray("\xEF\xBB\xBF\"Business Name\"\r\n\"=cmd|' /C calc'!A0\"\r\n"));
}

void tst_ResultActions::exportDialogProposesLeadsInDocuments()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The folder has to exist for this test, since the dialog falls back to another one when it
    // does not.
    QVERIFY(QDir().mkpath(documents));
    TfrmMain window;
    QString proposed;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // Without a dialog the proposal stays empty and the comparison below fails, so the early
        // return hides nothing.
        if (!dialog)
            return;
        proposed = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    window.btnExportAll->click();
    QCOMPARE(QFileInfo(proposed).absoluteFilePath(),
        QFileInfo(QDir(documents).filePath(u"leads.csv"_qs)).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(QDir(documents).filePath(u"leads.csv"_qs)));
}

// No documents folder: the home folder. Then the folder of the last export while it is there.
void tst_ResultActions::exportDialogProposesAFolderThatExists()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    QTemporaryDir dir;
    const QString chosen = dir.filePath(u"exports"_qs);
    QVERIFY(QDir().mkpath(chosen));
    // Opens the dialog through the button and returns the file it proposed. An empty answer
    // cancels; any other is chosen and accepted, and the export is then awaited, because the
    // window must not go away while it is running.
    const auto proposed = [this](TfrmMain &window, const QString &answer) -> QString {
        QString seen;
        QTimer::singleShot(0, this, [&seen, answer] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = QFileInfo(dialog->selectedFiles().value(0)).absoluteFilePath();
            if (answer.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(answer);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        window.btnExportAll->click();
        // Returns a text instead of failing here, because the QTest macros return without a value
        // and this lambda has to give one; the caller's comparison then shows the reason.
        if (!QTest::qWaitFor([&window] { return !window.isExporting(); }, 30000))
            return u"export still running"_qs;
        return seen;
    };
    {
        TfrmMain window;
        fillTen(window);
        QCOMPARE(proposed(window, QDir(chosen).filePath(u"mine.csv"_qs)),
            QFileInfo(QDir::home().filePath(u"leads.csv"_qs)).absoluteFilePath());
        QTRY_VERIFY(QFileInfo::exists(QDir(chosen).filePath(u"mine.csv"_qs)));
    }
    // A new window has to find the folder in what the first one stored, not in its memory.
    TfrmMain next; // kept across starts
    QCOMPARE(proposed(next, QString()),
        QFileInfo(QDir(chosen).filePath(u"leads.csv"_qs)).absoluteFilePath());
    // With the remembered folder deleted and the documents folder back, the proposal must move to
    // documents rather than point into a folder that is gone.
    QVERIFY(QDir(chosen).removeRecursively());
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(proposed(next, QString()),
        QFileInfo(QDir(documents).filePath(u"leads.csv"_qs)).absoluteFilePath());
}

void tst_ResultActions::exportDialogWritesTheFormatOfItsFilter_data()
{
    QTest::addColumn<int>("downs"); // steps down the list of file types
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // The first bytes are enough to tell the formats apart: a workbook is a ZIP archive, which
    // begins with "PK".
    QTest::newRow("workbook") << 1 << u"leads.xlsx"_qs << QByteArray("PK\x03\x04");
    // HubSpot's file is a .csv too: the proposed name stays.
    QTest::newRow("hubspot") << 2 << u"leads.csv"_qs
                             << QByteArray("\xEF\xBB\xBF\"Company name\",\"Company Domain Name\"");
    QTest::newRow("vcard") << 3 << u"leads.vcf"_qs << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\n");
    QTest::newRow("json lines") << 4 << u"leads.jsonl"_qs << QByteArray("{\"Category\":");
}

void tst_ResultActions::exportDialogWritesTheFormatOfItsFilter()
{
    QFETCH(int, downs);
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir(documents).removeRecursively();
    QVERIFY(QDir().mkpath(documents));
    TfrmMain window;
    fillTen(window);
    QStringList filters;
    QString defaultFilter;
    QString proposed;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        filters = dialog->nameFilters();
        defaultFilter = dialog->selectedNameFilter();
        // The user picks another file type; the proposed name follows it.
        auto *types = dialog->findChild<QComboBox *>(u"fileTypeCombo"_qs);
        // One key press moves the list one type down, so 3 presses from the first entry reach the
        // vCard type. The combo box exists in Qt's own dialog, not in a native one; without it no
        // key is sent and the comparison of names fails.
        for (int i = 0; types && i < downs; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        // Read after the type has changed, so it shows whether the extension followed.
        proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        QMetaObject::invokeMethod(dialog, "accept");
    });
    exportData(window);
    QCOMPARE(filters,
        (QStringList { u"Delimited text (*.csv *.txt)"_qs, u"Excel workbook (*.xlsx)"_qs,
            u"HubSpot companies import (*.csv)"_qs, u"vCard address book (*.vcf)"_qs,
            u"JSON Lines (*.jsonl)"_qs }));
    QCOMPARE(defaultFilter, filters.value(0));
    QCOMPARE(proposed, name);
    const QString written = QDir(documents).filePath(name);
    QVERIFY2(fileBytes(written).startsWith(start), fileBytes(written).left(80).constData());
    // The name proposed at first must not leave a file behind when another type was chosen.
    if (name != u"leads.csv")
        QVERIFY(!QFileInfo::exists(QDir(documents).filePath(u"leads.csv"_qs)));
    QCOMPARE(window.StatusBar1->panelText(0),
        u"10 rows exported to "_qs + QDir::toNativeSeparators(written));
    // The rest does not depend on the data row, so it runs once, in the row with a single step.
    if (downs > 1)
        return;

    // Without the dialog the name alone decides.
    QTemporaryDir dir;
    // The extension is in capitals to show that its case does not matter when the format is taken
    // from the name.
    window.askExportFileName = [&] { return dir.filePath(u"named.XLSX"_qs); };
    exportData(window);
    QVERIFY(fileBytes(dir.filePath(u"named.XLSX"_qs)).startsWith("PK\x03\x04"));
}

// Rows that came faster than the window caught up (in sorted mode they are placed when the
// event loop next runs) are still every row to Select All and to Export Data.
void tst_ResultActions::aBurstOfSortedRowsIsSelectedAndExportedWhole()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"leads.csv"_qs);
    TfrmMain window;
    window.askExportFileName = [&] { return fileName; };
    window.lvwResultsColumnClick(ColBusinessName);
    // Rows go straight into the model with no events in between, so their sorting is still pending
    // after the loop. The names run from n39 down to n00, the reverse of the sorted order, and two
    // digits make text order equal to number order.
    for (int i = 0; i < 40; ++i)
        window.results()->addRow(lead(QString::number(i), u"Bakery"_qs,
            QStringLiteral("n%1").arg(39 - i, 2, 10, QLatin1Char('0'))));
    // Select All has to bring the pending rows into the list first; otherwise it would select just
    // those already placed.
    window.btnRSelectAll->click();
    QCOMPARE(window.selectedResultRows().size(), size_t(40));
    QCOMPARE(window.results()->value(0, ColBusinessName), u"n00"_qs);

    // A second burst with names from m40 to m59, which sort before all the others, so the export
    // must place them before it takes its rows.
    for (int i = 40; i < 60; ++i)
        window.results()->addRow(
            lead(QString::number(i), u"Bakery"_qs, QStringLiteral("m%1").arg(i)));
    window.settings.eExportFields = u"Business Name"_qs;
    // Nothing selected: every row shown.
    window.btnRClearSelection->click();
    exportData(window);
    const QList<QByteArray> lines = fileBytes(fileName).split('\n');
    // A header, 60 rows and the empty piece behind the last line feed make 62. The pieces keep
    // their CR because the split is at the LF.
    QCOMPARE(lines.size(), 1 + 60 + 1);
    QCOMPARE(lines.at(1), QByteArray("\"m40\"\r"));
    QCOMPARE(lines.at(60), QByteArray("\"n39\"\r"));
    QCOMPARE(window.StatusBar1->panelText(0), u"60 rows exported to "_qs + fileName);
}

QTEST_MAIN(tst_ResultActions)
#include "tst_resultactions.moc"
