/*
 * Drives the search list dialog through a real main window while a local fixture server answers
 * its geocoding and Overpass requests. Before a test function runs, settings files pointing at
 * that server are written to the app data folder, so a window built afterwards searches against
 * canned replies. A test installs a hook in execSearchList that fills in the dialog and presses
 * its buttons, then clicks the window's list button. The checks that follow rely on that click
 * returning after the whole list has run, and they compare the result rows, status panels, saved
 * settings and the server's request log.
 */
#include "FixtureServer.h"
#include "app/FMain.h"
#include "app/FSearchList.h"
#include "app/StatusPanelBar.h"
#include "places/ResultColumns.h"
#include "places/ResultModel.h"
#include "settings/AppFolder.h"
#include "settings/PasswordProtector.h"
#include "search/SearchSession.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>

namespace {

// One match with a bounding box, served by the default geocoding route whatever location is asked
// for. Different locations therefore lead to the same places.
const QByteArray kNominatim
    = R"([{"place_id":1,"osm_type":"relation","osm_id":5,"lat":"50.94","lon":"6.96",)"
      R"("display_name":"Somewhere","boundingbox":["50.83","51.08","6.77","7.16"]}])";

// Builds an Overpass reply with one named node per id, so the list 1, 2 yields places called P1
// and P2. The position is the same for all of them; id and name tell them apart.
QByteArray overpass(const QList<int> &ids)
{
    QByteArrayList elements;
    for (const int id : ids)
        elements.append(R"({"type":"node","id":)" + QByteArray::number(id)
            + R"(,"lat":50.9,"lon":7.0,"tags":{"name":"P)" + QByteArray::number(id) + "\"}}");
    return R"({"version":0.6,"generator":"Overpass API","elements":[)" + elements.join(',') + "]}";
}

} // namespace

// The window's "Search List..." dialog: its boxes, its checks, the list it runs and the lists
// it remembers.
class tst_SearchListDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void runsTheListAndRemembersIt();
    void missingValuesKeepTheDialogOpen();
    void aListRunShowsWhereItIs();

private:
    // Replaced for each test function, so its request log holds that test's traffic alone.
    std::unique_ptr<FixtureServer> m_server;
};

void tst_SearchListDialog::init()
{
    m_server = std::make_unique<FixtureServer>();
    // The server has to be up before its URLs go into services.ini below.
    QVERIFY(m_server->start());
    const QString folder = prepareAppDataFolder();
    QFile::remove(folder + u"/settings.dat"_qs);
    // The list runs on the OpenStreetMap directory that the server below plays.
    QFile settings(folder + u"/settings.dat"_qs);
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("<%%cmbPlaceSource%%>openstreetmap<%%/cmbPlaceSource%%>\r\n");
    settings.close();
    QFile ini(folder + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[openstreetmap]\ngeocoding_url=" + m_server->url(u"/nominatim/search"_qs).toUtf8()
        + "\noverpass_url=" + m_server->url(u"/overpass/api/interpreter"_qs).toUtf8() + "\n");
    // Closing flushes the text to disk; the window built later in the test reads these files.
    ini.close();
    m_server->route("/nominatim/search", FixtureServer::text(kNominatim, "application/json"));
    m_server->route("/overpass/api/interpreter", [](const FixtureServer::Request &request) {
        // The query arrives percent-encoded in the body and is decoded before matching. Dentists
        // get places 1 and 2, other categories 2 and 3; the shared id 2 lets a test see how a
        // repeated place is handled.
        const QByteArray query = QByteArray::fromPercentEncoding(request.body);
        return FixtureServer::text(
            overpass(query.contains("dentist") ? QList<int> { 1, 2 } : QList<int> { 2, 3 }),
            "application/json");
    });
    // The list of shown texts is static and outlives a test, so messages from an earlier one would
    // otherwise be counted here.
    MessageBoxPrompter::shownTexts().clear();
}

void tst_SearchListDialog::cleanup()
{
    m_server.reset();
}

// Runs two categories against two locations, with blank lines and stray spaces mixed in, then
// checks the rows, the number of queries, the raw settings file and a second dialog filled from
// that file.
void tst_SearchListDialog::runsTheListAndRemembersIt()
{
    TfrmMain window;
    QCOMPARE(window.settings.cmbPlaceSource, u"openstreetmap"_qs);
    window.settings.eRandom = u"0"_qs;
    QCOMPARE(window.btnSearchList->text(), u"Search List..."_qs);
    // The Category field keeps its meaning: one value, whatever it holds.
    window.edtCategory->setText(u"dentists; bakery"_qs);

    bool shown = false;
    QStringList labels;
    // The hook stands in for showing the dialog and hands its result back to the window. The
    // labels are copied out here because the dialog is reachable only inside the hook.
    window.execSearchList = [&shown, &labels](TfrmSearchList &dialog) {
        shown = true;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels.append(label->text());
        dialog.memCategories->setPlainText(u"  dentists \n\n\t\nbakery ;|\n"_qs);
        dialog.memLocations->setPlainText(u"K\u00f6ln\n   \nBonn"_qs);
        dialog.edtRadius->setText(u"2000"_qs);
        dialog.btnStart->click();
        return dialog.result();
    };
    window.btnSearchList->click();
    QVERIFY(shown);
    for (const QString &label : { u"Categories (one per line)"_qs, u"Locations (one per line)"_qs })
        QVERIFY2(labels.contains(label), qPrintable(label));

    const ResultModel &results = *window.results();
    QStringList rows;
    for (int row = 0; row < results.rowCount(); ++row)
        rows.append(results.value(row, ColCategory) + u'|' + results.value(row, ColLocation) + u'|'
            + results.value(row, ColBusinessName));
    // Four searches leave three rows. The first finds P1 and P2, bakery in Köln adds P3 because P2
    // is already listed, and Bonn returns the same ids and adds nothing.
    QCOMPARE(rows,
        (QStringList { u"dentists|K\u00f6ln|P1"_qs, u"dentists|K\u00f6ln|P2"_qs,
            u"bakery ;||K\u00f6ln|P3"_qs }));
    QCOMPARE(window.StatusBar1->panelText(0), u"Process Completed!"_qs);
    QCOMPARE(window.edtCategory->text(), u"dentists; bakery"_qs);
    // Each query asked for its one category: "bakery ;|" is one.
    int queries = 0;
    for (const FixtureServer::Request &request : m_server->requests()) {
        if (request.path() == "/overpass/api/interpreter")
            ++queries;
    }
    // Two categories times two locations make four; blank lines add no search, and geocoding
    // requests are not counted.
    QCOMPARE(queries, 4);

    // Kept in the settings file, after every other tag, and shown by the next dialog.
    QFile file(window.settingsFileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Compares raw bytes: trimmed entries, one per line with CRLF endings, and ö as the UTF-8 pair
    // C3 B6.
    QVERIFY2(
        text.contains("<%%memListCategories%%>dentists\r\nbakery ;|\r\n<%%/memListCategories%%>"
                      "\r\n<%%memListLocations%%>K\xC3\xB6ln\r\nBonn\r\n<%%/memListLocations%%>"
                      "\r\n<%%eListRadius%%>2000<%%/eListRadius%%>\r\n"),
        text.constData());
    QVERIFY(text.indexOf("<%%eSitesAtOnce%%>") < text.indexOf("<%%memListCategories%%>"));
    // Reads the file back into fresh settings, so the next dialog shows what was saved and not
    // what the window still holds in memory.
    Settings loaded;
    const PasswordProtector protector(window.AppDataFolder + u"/settings.key"_qs);
    QVERIFY(LoadSettings(loaded, window.settingsFileName(), protector));
    TfrmSearchList next(window.prompter());
    next.loadFrom(loaded);
    QCOMPARE(next.memCategories->toPlainText(), u"dentists\nbakery ;|"_qs);
    QCOMPARE(next.memLocations->toPlainText(), u"K\u00f6ln\nBonn"_qs);
    QCOMPARE(next.edtRadius->text(), u"2000"_qs);
}

// Presses start first without a category, then without a location. Neither may accept the dialog,
// and after cancelling no request may have reached the server.
void tst_SearchListDialog::missingValuesKeepTheDialogOpen()
{
    TfrmMain window;
    window.settings.eRandom = u"0"_qs;
    QStringList warnings;
    window.execSearchList = [&warnings](TfrmSearchList &dialog) {
        dialog.memCategories->setPlainText(u"  \n"_qs);
        dialog.memLocations->setPlainText(u"Bonn"_qs);
        dialog.btnStart->click();
        warnings = MessageBoxPrompter::shownTexts();
        // Leaves the hook at once if the dialog was accepted, since the remaining steps assume it
        // is still open. The cast keeps the lambda's return type the same as that of result().
        if (dialog.result() == QDialog::Accepted)
            return int(QDialog::Accepted);
        dialog.memCategories->setPlainText(u"dentists"_qs);
        dialog.memLocations->clear();
        dialog.btnStart->click();
        warnings = MessageBoxPrompter::shownTexts();
        if (dialog.result() == QDialog::Accepted)
            return int(QDialog::Accepted);
        dialog.btnCancel->click();
        return dialog.result();
    };
    // One answer for each of the two warnings expected.
    MessageBoxPrompter::setNextAnswers({ true, true });
    window.btnSearchList->click();
    QCOMPARE(warnings,
        (QStringList { u"Please provide a category to search!"_qs,
            u"Please provide a location to search!"_qs }));
    QVERIFY(m_server->requests().isEmpty());
    QCOMPARE(window.results()->rowCount(), 0);
}

// While a list runs its place stays in a panel of its own and in the title, the gauge shows
// the whole list, and a search's note outlives the start of the next search.
void tst_SearchListDialog::aListRunShowsWhereItIs()
{
    // Replaces the route from init so that Atlantis gets an empty match list and its search ends
    // with a note, while the other locations still resolve.
    m_server->route("/nominatim/search", [](const FixtureServer::Request &request) {
        return FixtureServer::text(
            request.pathAndQuery.contains("Atlantis") ? QByteArray("[]") : kNominatim,
            "application/json");
    });
    TfrmMain window;
    window.settings.eRandom = u"0"_qs;
    struct Sample
    {
        QString said, panel0, place, title;
        int gauge, maximum;
        bool startEnabled, stopEnabled;
    };
    QList<Sample> samples;
    // Takes a snapshot of the window at each panel 0 message. Qt calls slots in connection order,
    // so any the window attached while being built have already run. The signalled text and the
    // text panel 0 shows are stored separately because they can differ.
    connect(window.session(), &SearchSession::statusTextChanged, this,
        [&](int panel, const QString &text) {
            if (panel == 0)
                samples.append({ text, window.StatusBar1->panelText(0),
                    window.StatusBar1->panelText(5), window.windowTitle(),
                    window.MainGauge->value(), window.MainGauge->maximum(),
                    window.btnStart->isEnabled(), window.btnStop->isEnabled() });
        });
    window.execSearchList = [](TfrmSearchList &dialog) {
        dialog.memCategories->setPlainText(u"dentists"_qs);
        dialog.memLocations->setPlainText(u"K\u00f6ln\nAtlantis\nBonn"_qs);
        dialog.btnStart->click();
        return dialog.result();
    };
    window.btnSearchList->click();

    // Without this, the loop below would pass on an empty list.
    QVERIFY(!samples.isEmpty());
    for (const Sample &sample : samples) {
        QVERIFY2(sample.place.startsWith(u"Search "_qs), qPrintable(sample.said));
        QVERIFY2(!sample.startEnabled && sample.stopEnabled, qPrintable(sample.said));
        // Three searches at 1000 gauge steps each.
        QVERIFY2(sample.maximum == 3000, qPrintable(sample.said));
    }
    const auto at = [&samples](const QString &said) {
        for (const Sample &sample : samples) {
            if (sample.said == said)
                return sample;
        }
        // An unknown message gives an empty sample, which then fails the check on its place.
        return Sample {};
    };
    const Sample second = at(u"Search 2 of 3: dentists in Atlantis"_qs);
    QCOMPARE(second.place, u"Search 2 of 3"_qs);
    QVERIFY2(second.title.contains(u"Search 2 of 3"_qs), qPrintable(second.title));
    QCOMPARE(second.gauge, 1000); // one search of three done
    const Sample third = at(u"Search 3 of 3: dentists in Bonn"_qs);
    QCOMPARE(third.place, u"Search 3 of 3"_qs);
    QCOMPARE(third.panel0, u"Location not found: Atlantis"_qs); // kept over the next start
    QCOMPARE(third.gauge, 2000);
    QVERIFY2(third.title.contains(u"Search 3 of 3"_qs), qPrintable(third.title));
    // The whole of it, and the note, on the panel's tooltip; the note again at the end.
    QCOMPARE(window.StatusBar1->panelText(0),
        u"Process Completed! Location not found: Atlantis"_qs);
    QCOMPARE(window.MainGauge->value(), window.MainGauge->maximum());
    QVERIFY(window.btnStart->isEnabled() && !window.btnStop->isEnabled());
    // The place leaves the title once the list is done.
    QVERIFY(!window.windowTitle().contains(u"Search"_qs));
}

// The class is declared in a .cpp file, so its moc output has to be included here for Q_OBJECT to
// link.
QTEST_MAIN(tst_SearchListDialog)
#include "tst_searchlistdialog.moc"
