/*
 * Checks how the chosen place directory shapes the windows: whether a sign-in is asked for, what
 * the settings dialog stores, and which attribution labels are visible. The choice comes from
 * settings.dat, with a rule for files that lack it, so init() deletes that file and services.ini
 * before each test. Sign-ins are counted through a replaced hook instead of opening a page. The
 * attribution tests feed rows straight into the SearchSession and then remove them from the result
 * model, watching the labels follow.
 */
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/AppFolder.h"
#include "settings/FSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Replaces the whole services.ini. It has to run before the window is built, and the file is
// closed on return.
void writeServices(const QByteArray &text)
{
    QFile ini(prepareAppDataFolder() + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(text);
}

// The id doubles as business name and place id. The details link is passed separately so that a
// test can make it contradict the directory the row came from.
LeadRow rowWithDetails(const QString &id, const QString &details)
{
    LeadRow row;
    row[ColCategory] = u"c"_qs;
    row[ColBusinessName] = id;
    row[ColDetailsLink] = details;
    row[PlaceIdValue] = id;
    return row;
}

} // namespace

// The choice of place directory in the windows: its default, the sign-in that only the Graph
// directory needs, the settings control and the attribution of OpenStreetMap rows.
class tst_PlaceDirectory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void freshInstallStartsWithoutSignIn();
    void graphStartSignsInFirst();
    void signInPageKeepsGraphAndSignsInAtStart();
    void settingsDialogStoresTheChoice();
    void attributionWhileOsmRowsAreListed();
    void overtureAttributionWhileItsRowsAreListed();
};

void tst_PlaceDirectory::init()
{
    QFile::remove(prepareAppDataFolder() + u"/services.ini"_qs);
    QFile::remove(prepareAppDataFolder() + u"/settings.dat"_qs);
    // The prompter's queued answers and recorded texts are static, so they would otherwise carry
    // over from one test to the next.
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
}

void tst_PlaceDirectory::freshInstallStartsWithoutSignIn()
{
    TfrmMain window;
    QCOMPARE(window.settings.cmbPlaceSource, u"overture"_qs);
    int signIns = 0;
    // The comma operator counts the call and then returns false, a cancelled sign-in. An unwanted
    // call would therefore show in the counter and would also close the window, which the last
    // check looks for.
    window.signIn = [&] { return ++signIns, false; };
    window.show();
    QTRY_VERIFY(!window.tmrStartup->isActive());
    // That something does not happen cannot be polled for, so the test allows a late sign-in some
    // time to appear before it reads the counter.
    QTest::qWait(50);
    QCOMPARE(signIns, 0);
    QVERIFY(window.isVisible());
}

// Switched to Graph later: Start without a token opens the sign-in first; closing it cancels
// that Start only.
void tst_PlaceDirectory::graphStartSignsInFirst()
{
    TfrmMain window;
    // One answer per expected sign-in. A third call would take from an empty list, which Qt does
    // not permit, so it could not pass unnoticed.
    QList<bool> answers { false, true };
    int signIns = 0;
    window.signIn = [&] {
        ++signIns;
        return answers.takeFirst();
    };
    window.show();
    QTRY_VERIFY(!window.tmrStartup->isActive());
    // Changed after the startup timer has stopped, so startup asked for no sign-in and the first
    // one counted belongs to the Start button.
    window.settings.cmbPlaceSource = u"graph"_qs;
    window.edtCategory->setText(u"pizza"_qs);
    window.edtLocation->setText(u"Rome"_qs);

    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(signIns, 1);
    QVERIFY(window.isVisible());
    QCOMPARE(window.StatusBar1->panelText(0), QString()); // no run

    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(signIns, 2);
    // This message shows that Start got past the sign-in. init() removed services.ini, so there is
    // no geocoding key and the run ends here without searching.
    QCOMPARE(window.StatusBar1->panelText(0),
        u"No geocoding key is configured: add one to services.ini."_qs);

    // Signed in: a later Start runs at once.
    window.StatusBar1->setPanelText(0, QString());
    // The panel was emptied just before, so any text found afterwards was put there by this click.
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(signIns, 2);
    QVERIFY(!window.StatusBar1->panelText(0).isEmpty());
}

void tst_PlaceDirectory::signInPageKeepsGraphAndSignsInAtStart()
{
    writeServices("[signin]\ntoken_page=http://127.0.0.1:9/token\n");
    // A settings file from before the choice existed keeps the Graph directory.
    {
        // The file holds a setting but no place directory. Together with the token page in
        // services.ini that leads to Graph, where a fresh install gets Overture. The enclosing
        // block closes the file before the window reads it.
        QFile earlier(prepareAppDataFolder() + u"/settings.dat"_qs);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("<%%eDelimiter%%>,<%%/eDelimiter%%>\r\n");
    }
    TfrmMain window;
    QCOMPARE(window.settings.cmbPlaceSource, u"graph"_qs);
    int signIns = 0;
    window.signIn = [&] { return ++signIns, true; };
    window.show();
    QTRY_COMPARE(signIns, 1);

    // A file's choice wins over the rule.
    QFile file(window.settingsFileName());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<%%cmbPlaceSource%%>openstreetmap<%%/cmbPlaceSource%%>\r\n");
    // The QFile object lives on to the end of the test, so it must be closed by hand for the text
    // to be on disk when the next window is built.
    file.close();
    TfrmMain next;
    QCOMPARE(next.settings.cmbPlaceSource, u"openstreetmap"_qs);
}

void tst_PlaceDirectory::settingsDialogStoresTheChoice()
{
    TfrmMain window;
    QString shownChoice;
    QStringList items;
    QString label;
    // Queued before the click because the settings dialog is modal and the click returns after it
    // closes. The values are collected inside and compared afterwards, when the dialog no longer
    // exists.
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget());
        QVERIFY(d);
        shownChoice = d->cmbPlaceSource->currentText();
        for (int i = 0; i < d->cmbPlaceSource->count(); ++i)
            items.append(d->cmbPlaceSource->itemText(i));
        label = d->lblPlaceSource->text();
        // Index 0 is "Facebook Graph", which must arrive in the settings and in the file as
        // "graph".
        d->cmbPlaceSource->setCurrentIndex(0);
        d->btnOk->click();
    });
    window.btnSettings->click();
    QCOMPARE(label, u"Place directory:"_qs);
    QCOMPARE(items,
        (QStringList { u"Facebook Graph"_qs, u"OpenStreetMap"_qs, u"Overture Maps"_qs,
            u"OpenStreetMap + Overture Maps"_qs }));
    QCOMPARE(shownChoice, u"Overture Maps"_qs);
    QCOMPARE(window.settings.cmbPlaceSource, u"graph"_qs);
    QFile file(window.settingsFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("<%%cmbPlaceSource%%>graph<%%/cmbPlaceSource%%>\r\n"));
}

// The rows' directory decides, not what their details links say.
void tst_PlaceDirectory::attributionWhileOsmRowsAreListed()
{
    TfrmMain window;
    window.show();
    SearchSession &session = *window.session();
    QVERIFY(window.lblAttribution->isHidden());
    QCOMPARE(window.lblAttribution->text(), u"\u00A9 OpenStreetMap contributors"_qs);
    session.runStarted(u"graph"_qs, u"c"_qs, u"l"_qs, 0);
    // A Graph row with an OpenStreetMap link must not bring up the notice; further down, an
    // OpenStreetMap row with a foreign link must.
    session.listRow(rowWithDetails(u"1"_qs, u"https://www.openstreetmap.org/node/1"_qs));
    session.runEnded();
    QVERIFY(window.lblAttribution->isHidden());
    session.runStarted(u"openstreetmap"_qs, u"c"_qs, u"l"_qs, 0);
    session.listRow(rowWithDetails(u"node/2"_qs, QString()));
    session.listRow(rowWithDetails(u"way/3"_qs, u"https://www.facebook.com/3"_qs));
    session.runEnded();
    QVERIFY(!window.lblAttribution->isHidden());
    QVERIFY(window.lblAttribution->isVisible());

    // The rows are now 1, node/2 and way/3. Removing index 1 takes node/2 and moves way/3 up to
    // index 1, so the same call again removes the last OpenStreetMap row.
    window.results()->removeRowSet({ 1 });
    // A QTRY check would pass at once here, before a delayed update could wrongly hide the label,
    // so events run for a moment first.
    QTest::qWait(10);
    QVERIFY(!window.lblAttribution->isHidden()); // one is still listed
    window.results()->removeRowSet({ 1 });
    QTRY_VERIFY(window.lblAttribution->isHidden());

    // Rows listed again from the journal keep the directory of their run.
    session.relistRows({ rowWithDetails(u"node/4"_qs, QString()), rowWithDetails(u"5"_qs, {}) },
        { PlaceSourceKind::OpenStreetMap, PlaceSourceKind::Graph });
    QVERIFY(!window.lblAttribution->isHidden());
    // The list is 1, node/4 and 5, and the directories were given in the same order as the rows.
    // Removing index 1 leaves two Graph rows, so the next row listed gets index 2.
    window.results()->removeRowSet({ 1 });
    QTRY_VERIFY(window.lblAttribution->isHidden());

    // A row of both open directories names both.
    session.runStarted(u"open"_qs, u"c"_qs, u"l"_qs, 0);
    session.listRow(rowWithDetails(u"node/6|overture:6"_qs, QString()));
    session.runEnded();
    QVERIFY(window.lblAttribution->isVisible());
    QVERIFY(window.lblOvertureAttribution->isVisible());
    window.results()->removeRowSet({ 2 });
    QTRY_VERIFY(window.lblAttribution->isHidden());
    QVERIFY(window.lblOvertureAttribution->isHidden());
}

void tst_PlaceDirectory::overtureAttributionWhileItsRowsAreListed()
{
    TfrmMain window;
    window.show();
    SearchSession &session = *window.session();
    QVERIFY(window.lblOvertureAttribution->isHidden());
    QCOMPARE(window.lblOvertureAttribution->text(),
        u"\u00A9 Overture Maps Foundation (CDLA-Permissive-2.0, Apache-2.0, CC0-1.0)"_qs);
    session.runStarted(u"overture"_qs, u"c"_qs, u"l"_qs, 0);
    session.listRow(rowWithDetails(u"overture:1"_qs, QString()));
    session.runEnded();
    QVERIFY(window.lblOvertureAttribution->isVisible());
    QVERIFY(window.lblAttribution->isHidden());
    // Both directories' rows: both notices.
    session.relistRows({ rowWithDetails(u"node/4"_qs, QString()) }, { PlaceSourceKind::OpenStreetMap });
    QVERIFY(window.lblAttribution->isVisible());
    QVERIFY(window.lblOvertureAttribution->isVisible());
    // Relisted rows are added after those present, so index 0 is still the Overture row and its
    // notice alone must go.
    window.results()->removeRowSet({ 0 });
    QTRY_VERIFY(window.lblOvertureAttribution->isHidden());
    QVERIFY(window.lblAttribution->isVisible());
}

QTEST_MAIN(tst_PlaceDirectory)
#include "tst_placedirectory.moc"
