#include "app/FMain.h"
#include "app/FSearchList.h"
#include "app/StatusPanelBar.h"
#include "app/VisualStyle.h"
#include "places/ExportWriter.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "sources/PlaceSource.h"
#include "settings/FSettings.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QComboBox>
#include <QSpinBox>
#include <QCheckBox>
#include <QRadioButton>
#include <cmath>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {

LeadRow lead(const QString &id, const QString &name, const QString &email = {},
    const QString &best = {})
{
    LeadRow row;
    row[ColCategory] = u"Bakery"_qs;
    row[ColLocation] = u"Springfield"_qs;
    row[ColBusinessName] = name;
    row[ColEmail] = email;
    row[ColBestEmail] = best;
    row[ColWebsite] = u"https://site.example/"_qs + id;
    row[ColMapLink] = u"https://maps.example/"_qs + id;
    row[ColDetailsLink] = u"https://details.example/"_qs + id;
    row[PlaceIdValue] = id;
    return row;
}

void fill(TfrmMain &window)
{
    window.results()->addRow(lead(u"1"_qs, u"Crumb"_qs, u"a@one.example;b@one.example"_qs));
    window.results()->addRow(
        lead(u"2"_qs, u"Tab\there\nnewline"_qs, u"c@two.example"_qs, u"best@two.example"_qs));
    window.results()->addRow(lead(u"3"_qs, u"=HYPERLINK(\"x\")"_qs));
    window.results()->addRow(lead(u"4"_qs, u"Apple & <b>Pear</b>"_qs, QString()));
}

void selectRows(TfrmMain &window, const QList<int> &rows)
{
    for (int r : rows)
        window.lvwResults->selectionModel()->select(window.lvwResults->model()->index(r, 0),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QAction *action(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

QStringList actionTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        texts.append(a->isSeparator() ? u"-"_qs : a->text());
    return texts;
}

// The menu a right click on the list opens, as the user gets it.
QMenu *openRowMenu(TfrmMain &window, int row)
{
    // The menus closed before are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QRect cell = window.lvwResults->visualRect(window.lvwResults->model()->index(row, 2));
    emit window.lvwResults->customContextMenuRequested(cell.center());
    return window.findChild<QMenu *>(u"mnuRows"_qs);
}

QMenu *openHeaderMenu(TfrmMain &window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit window.lvwResults->horizontalHeader()->customContextMenuRequested(QPoint(5, 5));
    return window.findChild<QMenu *>(u"mnuColumns"_qs);
}

// The shown columns' captions, in the order they stand.
QStringList shownCaptions(const TfrmMain &window)
{
    const QHeaderView *header = window.lvwResults->horizontalHeader();
    QStringList captions;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        if (!header->isSectionHidden(c))
            captions.append(resultColumnCaptions().at(c));
    }
    return captions;
}

// Answers the box an address no browser took: its text, and Copy or Close.
struct AddressBox
{
    QString text;
    bool copy = false;
};

void answerAddressBox(QObject *context, AddressBox &seen)
{
    QTimer::singleShot(0, context, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != u"dlgUnopenedAddress")
            return;
        seen.text = box->text();
        QVERIFY(box->textFormat() == Qt::PlainText);
        auto *copy = box->findChild<QPushButton *>(u"btnCopyAddress"_qs);
        QVERIFY(copy);
        QCOMPARE(copy->text(), u"Copy"_qs);
        (seen.copy ? static_cast<QAbstractButton *>(copy) : box->button(QMessageBox::Close))
            ->click();
    });
}

double luminance(QColor c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// What the window offers beyond its buttons: the menus, copying, the columns shown, the
// search it remembers, the directory it names, addresses no browser took, and its look.
class tst_WindowMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rowMenuActsOnTheSelection();
    void copyPutsShownColumnsInListOrder();
    void copyEmailTakesBestElseFirst();
    void headerMenuShowsHidesAndResets();
    void columnsAreKeptAcrossStarts();
    void sortedColumnShowsTheIndicator();
    void addressesNoBrowserTookAreShown_data();
    void addressesNoBrowserTookAreShown();
    void theLastSearchComesBack();
    void searchListStartsFromTheInputs();
    void enterInRadiusStartsAndWarningsFocusTheirField();
    void directoryFollowsTheSettings();
    void settingsGuardWhatDependsOnWhat();
    void focusAndMarksCanBeSeen();

private:
    QStringList m_opened;
};

void tst_WindowMenus::init()
{
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
    MessageBoxPrompter::shownIcons().clear();
    m_opened.clear();
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex/window.ini"_qs);
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex/settings.dat"_qs);
}

void tst_WindowMenus::rowMenuActsOnTheSelection()
{
    TfrmMain window;
    window.openURL = [this](const QString &url) {
        m_opened.append(url);
        return true;
    };
    fill(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    selectRows(window, { 3, 1 });

    QMenu *menu = openRowMenu(window, 1);
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(actionTexts(menu),
        (QStringList { u"Open Website"_qs, u"Open Maps URL"_qs, u"Open Details URL"_qs, u"-"_qs,
            u"Copy"_qs, u"Copy E-mail"_qs, u"-"_qs, u"Delete Selected"_qs }));
    action(menu, u"Open Maps URL"_qs)->trigger();
    menu->close();
    QCOMPARE(m_opened, QStringList { u"https://maps.example/2"_qs }); // the topmost selected

    menu = openRowMenu(window, 1);
    MessageBoxPrompter::setNextAnswers({ true });
    action(menu, u"Delete Selected"_qs)->trigger();
    menu->close();
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Are you sure to delete selected results?"_qs });
    QCOMPARE(window.results()->rowCount(), 2);
    QVERIFY(!window.session()->DupStr.contains(u"2"_qs));

    // Nothing selected: what needs a row is greyed, Delete Selected still asks.
    window.btnRClearSelectionClick();
    menu = window.makeRowMenu();
    for (const QString &text : { u"Open Website"_qs, u"Copy"_qs, u"Copy E-mail"_qs })
        QVERIFY2(!action(menu, text)->isEnabled(), qPrintable(text));
    QVERIFY(action(menu, u"Delete Selected"_qs)->isEnabled());
    menu->deleteLater();
}

void tst_WindowMenus::copyPutsShownColumnsInListOrder()
{
    TfrmMain window;
    fill(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only three columns, Business Name first, sorted by name descending.
    QHeaderView *header = window.lvwResults->horizontalHeader();
    for (int c = 0; c < ColumnCount; ++c)
        window.lvwResults->setColumnHidden(c, c != ColBusinessName && c != ColCity && c != ColEmail);
    header->moveSection(header->visualIndex(ColBusinessName), 0);
    window.lvwResultsColumnClick(ColBusinessName);
    window.lvwResultsColumnClick(ColBusinessName);
    window.btnRSelectAllClick();
    QApplication::clipboard()->clear();

    window.lvwResults->setFocus();
    QTest::keyClick(window.lvwResults, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    // The formula is guarded as in an export; tab and line break would split cells.
    QCOMPARE(data->text(),
        u"Business Name\tCity\tEmail\n"
        "Tab here newline\t\tc@two.example\n"
        "Crumb\t\ta@one.example;b@one.example\n"
        "Apple & <b>Pear</b>\t\t\n"
        "'=HYPERLINK(\"x\")\t\t\n"_qs);
    QVERIFY(data->hasHtml());
    const QString html = data->html();
    QVERIFY2(html.contains(u"<tr><th>Business Name</th><th>City</th><th>Email</th></tr>"_qs),
        qPrintable(html));
    QVERIFY2(html.contains(u"<td>Apple &amp; &lt;b&gt;Pear&lt;/b&gt;</td>"_qs), qPrintable(html));
    QVERIFY(html.indexOf(u"Crumb"_qs) < html.indexOf(u"Apple"_qs));

    // The menu's Copy is the same; without the guard a value goes as it is.
    window.settings.cGuardFormulas = false;
    window.btnRClearSelectionClick();
    selectRows(window, { 3 });
    QMenu *menu = window.makeRowMenu();
    action(menu, u"Copy"_qs)->trigger();
    menu->deleteLater();
    QCOMPARE(QApplication::clipboard()->text(),
        u"Business Name\tCity\tEmail\n=HYPERLINK(\"x\")\t\t\n"_qs);
}

void tst_WindowMenus::copyEmailTakesBestElseFirst()
{
    TfrmMain window;
    fill(window);
    window.btnRSelectAllClick();
    QMenu *menu = window.makeRowMenu();
    action(menu, u"Copy E-mail"_qs)->trigger();
    menu->deleteLater();
    QCOMPARE(QApplication::clipboard()->text(), u"a@one.example\nbest@two.example\n"_qs);
}

void tst_WindowMenus::headerMenuShowsHidesAndResets()
{
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.lvwResults->horizontalHeader()->sectionsMovable());

    QMenu *menu = openHeaderMenu(window);
    QVERIFY(menu);
    QStringList expected = resultColumnCaptions();
    expected << u"-"_qs << u"Reset Columns"_qs;
    QCOMPARE(actionTexts(menu), expected);
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && a->text() != u"Reset Columns")
            QVERIFY2(a->isCheckable() && a->isChecked(), qPrintable(a->text()));
    }
    action(menu, u"Reviews"_qs)->trigger();
    menu->close();
    QVERIFY(window.lvwResults->isColumnHidden(ColReviews));
    menu = openHeaderMenu(window);
    QVERIFY(!action(menu, u"Reviews"_qs)->isChecked());
    menu->close();

    // The last column shown cannot go.
    for (int c = 1; c < ColumnCount; ++c)
        window.lvwResults->setColumnHidden(c, true);
    menu = openHeaderMenu(window);
    QVERIFY(!action(menu, u"Category"_qs)->isEnabled());
    QVERIFY(action(menu, u"Reviews"_qs)->isEnabled());
    menu->close();

    QHeaderView *header = window.lvwResults->horizontalHeader();
    header->moveSection(header->visualIndex(ColCity), 0);
    window.lvwResults->setColumnWidth(ColCategory, 333);
    menu = openHeaderMenu(window);
    QCOMPARE(actionTexts(menu).first(), u"City"_qs); // in the order they stand
    action(menu, u"Reset Columns"_qs)->trigger();
    menu->close();
    QCOMPARE(shownCaptions(window), resultColumnCaptions());
    QCOMPARE(window.lvwResults->columnWidth(ColCategory), 100);
}

// Hidden columns, their order and widths come back at the next start; the export chooser and
// the export keep every column in its own order.
void tst_WindowMenus::columnsAreKeptAcrossStarts()
{
    QTemporaryDir dir;
    {
        TfrmMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = window.lvwResults->horizontalHeader();
        header->moveSection(header->visualIndex(ColPhone), 0);
        header->moveSection(header->visualIndex(ColBusinessName), 1);
        window.lvwResults->setColumnHidden(ColReviews, true);
        window.lvwResults->setColumnHidden(ColCheckins, true);
        window.lvwResults->setColumnWidth(ColPhone, 177);
    }
    TfrmMain window;
    QStringList expected = resultColumnCaptions();
    expected.removeAll(u"Reviews"_qs);
    expected.removeAll(u"Checkins"_qs);
    expected.removeAll(u"Phone"_qs);
    expected.removeAll(u"Business Name"_qs);
    expected.prepend(u"Business Name"_qs);
    expected.prepend(u"Phone"_qs);
    QCOMPARE(shownCaptions(window), expected);
    QCOMPARE(window.lvwResults->columnWidth(ColPhone), 177);

    TfrmSettings dialog(window.settings, *window.results());
    QStringList chooser;
    for (int i = 0; i < dialog.chlColumns->count(); ++i)
        chooser.append(dialog.chlColumns->item(i)->text());
    QCOMPARE(chooser, resultColumnCaptions());

    window.results()->addRow(lead(u"1"_qs, u"Crumb"_qs));
    const QString fileName = dir.filePath(u"leads.csv"_qs);
    window.askExportFileName = [&] { return fileName; };
    window.btnExportAll->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isExporting(), 30000);
    const QByteArray header = fileBytes(fileName).split('\r').value(0);
    QVERIFY2(header.startsWith("\xEF\xBB\xBF\"Category\",\"Location\",\"Business Name\",\"Reviews\""),
        header.constData());
}

void tst_WindowMenus::sortedColumnShowsTheIndicator()
{
    TfrmMain window;
    fill(window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QHeaderView *header = window.lvwResults->horizontalHeader();
    QVERIFY(!header->isSortIndicatorShown()); // the list starts unsorted
    const auto click = [&](int column) {
        const int x = header->sectionViewportPosition(column) + 10;
        // Apart enough not to make a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    };
    click(ColBusinessName);
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), int(ColBusinessName));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    click(ColBusinessName);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(window.results()->value(0, ColBusinessName), u"Tab\there\nnewline"_qs);
    // Another column starts ascending, whatever the last direction was.
    click(ColCity);
    QCOMPARE(header->sortIndicatorSection(), int(ColCity));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QVERIFY(!window.Descending1);
}

void tst_WindowMenus::addressesNoBrowserTookAreShown_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("throws");
    QTest::newRow("Help") << u"help"_qs << u"https://maker.example/tutorial"_qs << false;
    QTest::newRow("Make Money") << u"money"_qs << u"https://maker.example/affiliates"_qs << false;
    QTest::newRow("Open Website") << u"website"_qs << u"https://site.example/1"_qs << false;
    QTest::newRow("Open Maps URL") << u"maps"_qs << u"https://maps.example/1"_qs << true;
    QTest::newRow("Open Details URL") << u"details"_qs << u"https://details.example/1"_qs << false;
    QTest::newRow("How to protect your IP?")
        << u"protect"_qs << u"https://maker.example/protect-ip"_qs << false;
}

void tst_WindowMenus::addressesNoBrowserTookAreShown()
{
    QFETCH(QString, what);
    QFETCH(QString, address);
    QFETCH(bool, throws);
    TfrmMain window;
    window.openURL = [throws](const QString &) -> bool {
        if (throws)
            throw std::runtime_error("no opener");
        return false;
    };
    window.TutorialURL = u"https://maker.example/tutorial"_qs;
    window.AffiliatesURL = u"https://maker.example/affiliates"_qs;
    window.ProtectIPURL = u"https://maker.example/protect-ip"_qs;
    window.results()->addRow(lead(u"1"_qs, u"Crumb"_qs));
    selectRows(window, { 0 });
    QApplication::clipboard()->clear();

    AddressBox seen;
    seen.copy = true;
    if (what == u"protect") {
        // From inside the modal Settings dialog.
        QTimer::singleShot(0, this, [this, &seen] {
            auto *dialog = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            answerAddressBox(this, seen);
            dialog->btnFreeProxies->click();
            QVERIFY(dialog->isVisible()); // the dialog stays
            dialog->btnCancel->click();
        });
        window.btnSettings->click();
    } else {
        answerAddressBox(this, seen);
        if (what == u"help")
            window.btnHelp->click();
        else if (what == u"money")
            window.btnMakeMoney->click();
        else if (what == u"website")
            window.btnOpenWebsite->click();
        else if (what == u"maps")
            window.btnOpenMaps->click();
        else
            window.btnOpenDetails->click();
    }
    QVERIFY2(seen.text.contains(address), qPrintable(seen.text));
    QCOMPARE(QApplication::clipboard()->text(), address);

    // Opened: nothing shown.
    window.openURL = [](const QString &) { return true; };
    seen = {};
    answerAddressBox(this, seen);
    window.btnHelp->click();
    QTest::qWait(10);
    QVERIFY(seen.text.isEmpty());
}

void tst_WindowMenus::theLastSearchComesBack()
{
    {
        TfrmMain window;
        QCOMPARE(window.edtCategory->text(), QString());
        QCOMPARE(window.edtRadius->text(), u"0"_qs);
        window.settings.eRandom = u"0"_qs;
        // A directory that answers nothing at once: no services are configured.
        window.settings.cmbPlaceSource = u"graph"_qs;
        window.edtCategory->setText(u"dentists"_qs);
        window.edtLocation->setText(u"K\u00f6ln"_qs);
        window.edtRadius->setText(u"2500"_qs);
        window.btnStart->click();
        QVERIFY(!window.session()->flags.RunInProgress);
    }
    const QByteArray text = fileBytes(
        qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex/settings.dat"_qs);
    // After the search list's tags.
    QVERIFY2(text.indexOf("<%%eListRadius%%>") < text.indexOf("<%%edtCategory%%>"),
        text.constData());
    {
        TfrmMain next;
        QCOMPARE(next.edtCategory->text(), u"dentists"_qs);
        QCOMPARE(next.edtLocation->text(), u"K\u00f6ln"_qs);
        QCOMPARE(next.edtRadius->text(), u"2500"_qs);
        // Switched off, the search is not kept.
        QTimer::singleShot(0, this, [] {
            auto *dialog = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QVERIFY(dialog->chkRememberSearch->isChecked());
            dialog->chkRememberSearch->click();
            dialog->btnOk->click();
        });
        next.btnSettings->click();
    }
    TfrmMain last;
    QCOMPARE(last.edtCategory->text(), QString());
    QCOMPARE(last.edtLocation->text(), QString());
    QVERIFY(!fileBytes(last.settingsFileName()).contains("dentists"));
}

void tst_WindowMenus::searchListStartsFromTheInputs()
{
    TfrmMain window;
    window.edtCategory->setText(u"dentists"_qs);
    window.edtLocation->setText(u"Bonn"_qs);
    window.edtRadius->setText(u"900"_qs);
    QStringList shown;
    window.execSearchList = [&shown](TfrmSearchList &dialog) {
        shown = { dialog.memCategories->toPlainText(), dialog.memLocations->toPlainText(),
            dialog.edtRadius->text() };
        return int(QDialog::Rejected);
    };
    window.btnSearchList->click();
    QCOMPARE(shown, (QStringList { u"dentists"_qs, u"Bonn"_qs, u"900"_qs }));

    // Its own lists, once it has them, win.
    window.settings.memListCategories = u"bakery\ncafe"_qs;
    window.settings.memListLocations = u"Rome"_qs;
    window.settings.eListRadius = u"5"_qs;
    window.btnSearchList->click();
    QCOMPARE(shown, (QStringList { u"bakery\ncafe"_qs, u"Rome"_qs, u"5"_qs }));
}

void tst_WindowMenus::enterInRadiusStartsAndWarningsFocusTheirField()
{
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    window.edtLocation->setText(u"Rome"_qs);
    window.edtRadius->setFocus();
    QTest::keyClick(window.edtRadius, Qt::Key_Return);
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Please provide a category to search!"_qs });
    QTRY_COMPARE(QApplication::focusWidget(), window.edtCategory);

    window.edtCategory->setText(u"pizza"_qs);
    window.edtLocation->clear();
    QTest::keyClick(window.edtCategory, Qt::Key_Return);
    QCOMPARE(MessageBoxPrompter::shownTexts().last(), u"Please provide a location to search!"_qs);
    QTRY_COMPARE(QApplication::focusWidget(), window.edtLocation);
    QVERIFY(window.btnStart->isEnabled());
    QVERIFY(!window.btnStop->isEnabled());
}

void tst_WindowMenus::directoryFollowsTheSettings()
{
    QCOMPARE(placeSourceDisplayName(PlaceSourceKind::OpenStreetMap), u"OpenStreetMap"_qs);
    QCOMPARE(placeSourceDisplayName(PlaceSourceKind::Overture), u"Overture Maps"_qs);
    TfrmMain window;
    QVERIFY(window.settings.cmbPlaceSource != u"graph"_qs); // no sign-in configured
    QCOMPARE(window.lblDirectory->text(),
        u"Directory: "_qs + placeSourceDisplayName(placeSourceKind(window.settings.cmbPlaceSource)));
    QVERIFY(window.lblDirectory->toolTip().contains(u"Settings"_qs));
    QTimer::singleShot(0, this, [] {
        auto *dialog = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->cmbPlaceSource->setCurrentIndex(
            dialog->cmbPlaceSource->findData(u"graph"_qs));
        dialog->btnOk->click();
    });
    window.btnSettings->click();
    QCOMPARE(window.lblDirectory->text(),
        u"Directory: "_qs + placeSourceDisplayName(PlaceSourceKind::Graph));
    QCOMPARE(placeSourceDisplayName(PlaceSourceKind::Graph), u"Facebook Graph"_qs);
}

void tst_WindowMenus::settingsGuardWhatDependsOnWhat()
{
    Settings settings;
    ResultModel results;
    TfrmSettings d(settings, results);
    const auto harvestStates = [&d] {
        QString states;
        for (const QWidget *w : { static_cast<QWidget *>(d.chkThoroughSearch),
                 static_cast<QWidget *>(d.chkRunScripts), static_cast<QWidget *>(d.speSitesAtOnce),
                 static_cast<QWidget *>(d.lblSitesAtOnce), static_cast<QWidget *>(d.chkCheckMail) })
            states += w->isEnabled() ? u'1' : u'0';
        return states;
    };
    QVERIFY(!d.chkExtractEmails->isChecked());
    QCOMPARE(harvestStates(), u"00001"_qs);
    d.chkExtractEmails->click();
    QCOMPARE(harvestStates(), u"11111"_qs);
    d.chkThoroughSearch->click();
    QCOMPARE(harvestStates(), u"10111"_qs); // scripts belong to the thorough search
    d.chkExtractEmails->click();
    QCOMPARE(harvestStates(), u"00001"_qs);

    // A fixed proxy needs its host before Ok takes the dialog.
    QVERIFY(d.btnOk->isEnabled());
    d.rbtProxy->click();
    QVERIFY(!d.btnOk->isEnabled());
    QVERIFY(d.edtHost->placeholderText().contains(u"host"_qs));
    QVERIFY(!d.edtHost->toolTip().isEmpty());
    d.btnOkClick();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!settings.rUseProxy);
    d.edtHost->setText(u"   "_qs);
    QVERIFY(!d.btnOk->isEnabled());
    d.edtHost->setText(u"proxy.example"_qs);
    QVERIFY(d.btnOk->isEnabled());
    QVERIFY(d.edtHost->toolTip().isEmpty());
    d.edtHost->clear();
    d.rbtRandom->click();
    QVERIFY(d.btnOk->isEnabled()); // the host matters only for that mode
    d.btnOk->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(settings.rRandomProxy);
}

// Under the program's style, a focused button, field and check box look different from an
// unfocused one, and the marks of chosen boxes stand out of their boxes.
void tst_WindowMenus::focusAndMarksCanBeSeen()
{
    QVERIFY(applyVisualStyle(*qApp, u"Sapphire Kamri"_qs));
    const auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    TfrmMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    for (QWidget *w : { static_cast<QWidget *>(window.btnSettings),
             static_cast<QWidget *>(window.edtLocation),
             static_cast<QWidget *>(window.chkWithEmail) }) {
        window.btnHelp->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(window.btnHelp->hasFocus());
        const QImage plain = w->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        const QImage focused = w->grab().toImage();
        QVERIFY2(plain != focused, w->objectName().toLatin1());
        // The frame is a colour of its own, plain against what lies around it.
        const QColor frame = focused.pixelColor(0, focused.height() / 2);
        QVERIFY2(contrast(frame, QColor(0x1d, 0x2b, 0x45)) >= 3.0, w->objectName().toLatin1());
    }

    // A chosen box and radio button: the mark against the box under it.
    TfrmSettings dialog(window.settings, *window.results());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (QAbstractButton *b : { static_cast<QAbstractButton *>(window.chkWithEmail),
             static_cast<QAbstractButton *>(dialog.rbtProxy) }) {
        QVERIFY(!b->isChecked());
        const QImage off = b->grab().toImage();
        b->click();
        QVERIFY(b->isChecked());
        const QImage on = b->grab().toImage();
        if (qEnvironmentVariableIsSet("QUORVEX_KEEP_GRABS")) {
            off.save(u"/tmp/grab-off-"_qs + b->objectName() + u".png"_qs);
            on.save(u"/tmp/grab-on-"_qs + b->objectName() + u".png"_qs);
        }
        // Where the two differ is the mark; its edges blend into the box, its core must not.
        QList<QColor> mark;
        QMap<QRgb, int> under;
        for (int y = 0; y < on.height(); ++y) {
            for (int x = 0; x < on.width(); ++x) {
                if (on.pixel(x, y) != off.pixel(x, y)) {
                    mark.append(on.pixelColor(x, y));
                    ++under[off.pixel(x, y) | 0xff000000u];
                }
            }
        }
        QRgb box = 0;
        for (auto it = under.cbegin(); it != under.cend(); ++it) {
            if (it.value() > under.value(box, -1))
                box = it.key();
        }
        int plain = 0;
        for (const QColor &c : mark)
            plain += contrast(c, QColor(box)) >= 3.0 ? 1 : 0;
        QVERIFY2(plain >= 8, qPrintable(b->text() + u": "_qs + QString::number(plain)));
    }
}

QTEST_MAIN(tst_WindowMenus)
#include "tst_windowmenus.moc"
