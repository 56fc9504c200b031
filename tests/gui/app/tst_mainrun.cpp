#include "FixtureServer.h"
#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "net/PageDownloader.h"
#include "search/SearchSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

// Ends the test process when a step does not come back in time: a window that hangs, or spins
// without ever returning to its event loop, cannot be caught from inside that loop.
class Watchdog
{
public:
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
            for (int i = 0; i < seconds * 10 && !m_done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!m_done) {
                std::fprintf(stderr, "watchdog: the window did not come back in %d s\n", seconds);
                std::abort();
            }
        })
    { }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done { false };
    std::thread m_thread;
};

// Points geocoding and the place search at the server, with one key.
void writeServices(const FixtureServer &server)
{
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Velmora/Quorvex"_qs;
    QVERIFY(QDir().mkpath(folder));
    QFile ini(folder + u"/services.ini"_qs);
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[geocoding]\nurl=" + server.url(u"/geo"_qs).toUtf8()
        + "\nkeys=K1\n[graph]\nurl=" + server.url(u"/search"_qs).toUtf8() + "\n");
}

} // namespace

class tst_MainRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void warnsAboutEmptyInputs();
    void runsWithoutKeyAndResetsRadius();
    void listsRowsWhileRunningAndStops();
    void startDuringTheUpdateCheckWaitsForIt_data();
    void startDuringTheUpdateCheckWaitsForIt();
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

    // No run: Stop has nothing to stop and looks it.
    QVERIFY(!window.btnStop->isEnabled());
    QVERIFY(window.btnStart->isEnabled());
    window.btnStopClick();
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
    QString titleDuringRun;
    int gaugeMaximumDuringRun = -1;
    server.route("/search", [&](const FixtureServer::Request &r) {
        if (!r.pathAndQuery.contains("&after="))
            return FixtureServer::text(R"({"data":[{"id":"1","name":"One","rating_count":1},)"
                                       R"({"id":"2","name":"Two","rating_count":2}],)"
                                       R"("paging":{"cursors":{"after":"C1"}}})");
        pagePanelDuringRun = window.StatusBar1->panelText(1);
        // The title and the rows of the first page follow within a moment, while the second
        // page is still being read: Stop once they show.
        auto *watch = new QTimer(&window);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(watch, &QTimer::timeout, &window, [&, watch, waited] {
            if ((window.windowTitle() != u"Quorvex 2.22 \u2014 2 found"_qs
                    || window.lvwResults->model()->rowCount() != 2)
                && waited.elapsed() < 3000)
                return;
            watch->stop();
            rowsSeenDuringRun = window.lvwResults->model()->rowCount();
            titleDuringRun = window.windowTitle();
            gaugeMaximumDuringRun = window.MainGauge->maximum();
            QTest::mouseClick(window.btnStop, Qt::LeftButton);
        });
        watch->start(10);
        FixtureServer::Response stall = FixtureServer::text("{\"data\":[");
        stall.stallAfter = 0;
        return stall;
    });
    window.edtCategory->setText(u"shops"_qs);
    window.edtLocation->setText(u"Rome"_qs);
    QTest::mouseClick(window.btnStart, Qt::LeftButton);

    QCOMPARE(rowsSeenDuringRun, 2);
    QCOMPARE(pagePanelDuringRun, u"Page: 2"_qs);
    // The directory pages through an answer of unknown length: a count in the title, a gauge
    // that only says it works; both back to rest when the run ends.
    QCOMPARE(titleDuringRun, u"Quorvex 2.22 \u2014 2 found"_qs);
    QCOMPARE(gaugeMaximumDuringRun, 0);
    QCOMPARE(window.windowTitle(), u"Quorvex 2.22"_qs);
    QCOMPARE(window.MainGauge->maximum(), 100);
    QCOMPARE(window.MainGauge->value(), 0);
    QCOMPARE(window.StatusBar1->panelText(2), u"2 items listed"_qs);
    const QString end = window.StatusBar1->panelText(0);
    QVERIFY2(
        end == u"Process aborted by user."_qs || end == u"Proccess stopped."_qs, qPrintable(end));
    QVERIFY(!window.session()->flags.GettingData);
    QVERIFY(!window.session()->flags.RunInProgress);
    QCOMPARE(server.requests().size(), 3);
}

void tst_MainRun::startDuringTheUpdateCheckWaitsForIt_data()
{
    QTest::addColumn<bool>("stop");
    QTest::newRow("the run follows the check") << false;
    QTest::newRow("Stop cancels the waiting Start") << true;
}

// Start pressed while the update check waits for a descriptor that stalls runs inside that wait.
// It must neither hang the window nor spin, and the search runs once the check is over.
void tst_MainRun::startDuringTheUpdateCheckWaitsForIt()
{
    QFETCH(bool, stop);
    FixtureServer server;
    QVERIFY(server.start());
    writeServices(server);
    FixtureServer::Response stall = FixtureServer::text("[Quorvex]\r\nName=");
    stall.stallAfter = 4;
    server.route("/updates/mainappupdate.inf", stall);
    server.route("/geo", FixtureServer::text("\"location\" : {\n\"lat\" : 1.5,\n\"lng\" : 2.5\n}"));
    server.route("/search", FixtureServer::text(R"({"data":[{"id":"7","name":"Seven"}]})"));

    TfrmMain window;
    window.settings.eRandom = u"0"_qs;
    window.settings.cmbPlaceSource = u"graph"_qs;
    window.UpdateFolderURL = server.url(u"/updates/"_qs);
    window.session()->IdHTTP1().setReadTimeoutOverride(1500);
    window.edtCategory->setText(u"shops"_qs);
    window.edtLocation->setText(u"Rome"_qs);

    bool clicked = false;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    QElapsedTimer wall;
    std::clock_t cpuAtClick = 0;
    connect(&server, &FixtureServer::requestReceived, this, [&](const FixtureServer::Request &r) {
        if (r.path() != "/updates/mainappupdate.inf")
            return;
        QTimer::singleShot(50, window.btnStart, [&] {
            clicked = true;
            cpuAtClick = std::clock();
            wall.start();
            ticker.start();
            QTest::mouseClick(window.btnStart, Qt::LeftButton);
            if (stop)
                QTest::mouseClick(window.btnStop, Qt::LeftButton);
        });
    });

    {
        Watchdog watchdog(60);
        window.DownloadApplicationUpdates(true);
    }
    const double cpuMs = double(std::clock() - cpuAtClick) * 1000.0 / CLOCKS_PER_SEC;
    const qint64 wallMs = wall.elapsed();
    ticker.stop();
    QVERIFY(clicked);
    // Nothing of the run happened inside the check.
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(!window.session()->flags.GettingData);
    if (!stop) {
        // The check waited for its answer with the window's events flowing, and idly.
        QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
        QVERIFY2(cpuMs < wallMs / 2.0,
            qPrintable(u"%1 ms of processor time in %2 ms"_qs.arg(cpuMs).arg(wallMs)));
        Watchdog watchdog(120);
        QTRY_COMPARE_WITH_TIMEOUT(window.StatusBar1->panelText(0), u"Process Completed!"_qs, 20000);
        QCOMPARE(window.lvwResults->model()->rowCount(), 1);
        QCOMPARE(server.requests().size(), 3);
    } else {
        // Stop broke the check's transfer off as well.
        QCOMPARE(window.StatusBar1->panelText(0), u"Proccess stopped."_qs);
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!window.session()->flags.GettingData);
    }
}

QTEST_MAIN(tst_MainRun)
#include "tst_mainrun.moc"
