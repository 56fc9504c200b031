#include "FixtureServer.h"
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "search/SearchSession.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

class tst_MainRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void warnsAboutEmptyInputs();
    void runsWithoutKeyAndResetsRadius();
    void listsRowsWhileRunningAndStops();
};

void tst_MainRun::init()
{
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
}

void tst_MainRun::warnsAboutEmptyInputs()
{
    TfrmMain window;
    window.edtLocation->setText(u"Rome"_qs);
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(MessageBoxPrompter::shownTexts(),
        QStringList { u"Please provide a category to search!"_qs });

    window.edtCategory->setText(u" "_qs); // a blank is content
    window.edtLocation->clear();
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(MessageBoxPrompter::shownTexts().last(), u"Please provide a location to search!"_qs);
    QVERIFY(!window.session()->flags.GettingData);
    QCOMPARE(window.StatusBar1->panelText(0), QString());
}

// A fresh configuration folder has no services.ini, so no geocoding key: a run on the Graph
// directory says so.
void tst_MainRun::runsWithoutKeyAndResetsRadius()
{
    TfrmMain window;
    window.settings.cmbPlaceSource = u"graph"_qs;
    window.edtCategory->setText(u"pizza"_qs);
    window.edtLocation->setText(u"Rome"_qs);
    window.edtRadius->setText(u"1,000"_qs);
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(window.edtRadius->text(), u"0"_qs);
    QCOMPARE(window.StatusBar1->panelText(0),
        u"No geocoding key is configured: add one to services.ini."_qs);
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());

    window.edtRadius->setText(u"-5"_qs);
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(window.edtRadius->text(), u"-5"_qs);

    QTest::mouseClick(window.btnStop, Qt::LeftButton);
    QCOMPARE(window.StatusBar1->panelText(0), u"Process aborted by user."_qs);
    QVERIFY(window.session()->flags.ShouldStop);
}

// Rows show up while the run goes on, and Stop, pressed while page 2 is being fetched, is
// handled inside the run: no "Process Completed!", no further page.
void tst_MainRun::listsRowsWhileRunningAndStops()
{
    FixtureServer server;
    QVERIFY(server.start());
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex"_qs;
    QVERIFY(QDir().mkpath(folder));
    QFile ini(folder + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[geocoding]\nurl=" + server.url(u"/geo"_qs).toUtf8()
        + "\nkeys=K1\n[graph]\nurl=" + server.url(u"/search"_qs).toUtf8() + "\n");
    ini.close();

    TfrmMain window;
    window.settings.eRandom = u"0"_qs;
    window.settings.cmbPlaceSource = u"graph"_qs;
    window.show();
    server.route("/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
    int rowsSeenDuringRun = -1;
    QString pagePanelDuringRun;
    server.route("/search", [&](const FixtureServer::Request &r) {
        if (!r.pathAndQuery.contains("&after="))
            return FixtureServer::text(R"({"data":[{"id":"1","name":"One","rating_count":1},)"
                                       R"({"id":"2","name":"Two","rating_count":2}],)"
                                       R"("paging":{"cursors":{"after":"C1"}}})");
        rowsSeenDuringRun = window.lvwResults->model()->rowCount();
        pagePanelDuringRun = window.StatusBar1->panelText(1);
        QTimer::singleShot(
            0, window.btnStop, [&window] { QTest::mouseClick(window.btnStop, Qt::LeftButton); });
        FixtureServer::Response stall = FixtureServer::text("{\"data\":[");
        stall.stallAfter = 0;
        return stall;
    });
    window.edtCategory->setText(u"shops"_qs);
    window.edtLocation->setText(u"Rome"_qs);
    QTest::mouseClick(window.btnStart, Qt::LeftButton);

    QCOMPARE(rowsSeenDuringRun, 2);
    QCOMPARE(pagePanelDuringRun, u"Page: 2"_qs);
    QCOMPARE(window.StatusBar1->panelText(2), u"2 items listed"_qs);
    const QString end = window.StatusBar1->panelText(0);
    QVERIFY2(
        end == u"Process aborted by user."_qs || end == u"Proccess stopped."_qs, qPrintable(end));
    QVERIFY(!window.session()->flags.GettingData);
    QVERIFY(!window.session()->flags.RunInProgress);
    QCOMPARE(server.requests().size(), 3);
}

QTEST_MAIN(tst_MainRun)
#include "tst_mainrun.moc"
