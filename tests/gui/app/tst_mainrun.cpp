#include "app/FMain.h"
#include "app/StatusPanelBar.h"
#include "search/SearchSession.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class tst_MainRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void warnsAboutEmptyInputs();
    void runsWithoutKeyAndResetsRadius();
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
    QCOMPARE(MessageBoxPrompter::shownTexts(), QStringList{u"Please provide a category to search!"_qs});

    window.edtCategory->setText(u" "_qs); // a blank is content
    window.edtLocation->clear();
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QCOMPARE(MessageBoxPrompter::shownTexts().last(), u"Please provide a location to search!"_qs);
    QVERIFY(!window.session()->flags.GettingData);
    QCOMPARE(window.StatusBar1->panelText(0), QString());
}

// A fresh configuration folder has no services.ini, so no geocoding key: the run says so.
void tst_MainRun::runsWithoutKeyAndResetsRadius()
{
    TfrmMain window;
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

QTEST_MAIN(tst_MainRun)
#include "tst_mainrun.moc"
