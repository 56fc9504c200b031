#include "app/FMain.h"
#include "app/StatusPanelBar.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

class tst_MainWindow : public QObject
{
    Q_OBJECT

private slots:
    void showsCaptionColumnsAndPanels();
};

void tst_MainWindow::showsCaptionColumnsAndPanels()
{
    TfrmMain window;
    bool signedIn = false;
    window.signIn = [&] { signedIn = true; return true; };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(signedIn);

    QCOMPARE(window.windowTitle(), u"Quorvex 2.22"_qs);
    QCOMPARE(window.edtRadius->text(), u"0"_qs);
    QCOMPARE(window.lvwResults->model()->columnCount(), 18);
    QCOMPARE(window.StatusBar1->panelText(2), u"0 items listed"_qs);
    QCOMPARE(window.MainGauge->parentWidget(), window.StatusBar1);
    QCOMPARE(window.MainGauge->geometry(), window.StatusBar1->panelRect(4));
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
