#include "app/FMain.h"
#include "places/ResultModel.h"
#include "settings/AppFolder.h"
#include "settings/FSettings.h"
#include "settings/Settings.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {
// The order of these sixteen values is the order of the expected lists in the tests, so a new
// field has to be added in both places. Fields that are not listed here, such as cGuardFormulas
// and cRunScripts, are not covered by a comparison of dumps.
QStringList dump(const Settings &s)
{
    const auto flag = [](bool on) { return on ? u"on"_qs : u"off"_qs; };
    return { flag(s.rNoProxy), flag(s.rUseProxy), flag(s.rAuthentification), s.eHost, s.ePort,
        s.eUserName, s.ePassword, flag(s.rRandomProxy), s.eRandomProxies.join(u'|'),
        s.eExportFields, s.eRandom, flag(s.cExtractEmails), s.eDelimiter, flag(s.cThoroughSearch),
        QString::number(s.eSitesAtOnce), flag(s.cCheckMail) };
}

// enabled states of host, port, authentication, user name, password, proxy list
QString enabledStates(const TfrmSettings &d)
{
    QString states;
    // The controls are of different classes, and the casts give the braces one element type for
    // the loop to deduce. The digits follow this order: "111000" means that host, port and the
    // authentication box can be used, but not user name, password and proxy list.
    for (const QWidget *w :
        { static_cast<const QWidget *>(d.edtHost), static_cast<const QWidget *>(d.edtPort),
            static_cast<const QWidget *>(d.chkAuthentification),
            static_cast<const QWidget *>(d.edtUsername),
            static_cast<const QWidget *>(d.edtPassword),
            static_cast<const QWidget *>(d.memRandomProxies) })
        states += w->isEnabled() ? u'1' : u'0';
    return states;
}

void check(TfrmSettings &d, const QString &caption)
{
    const QList<QListWidgetItem *> items = d.chlColumns->findItems(caption, Qt::MatchExactly);
    // Guards first() below against an empty list. A failure returns from this helper alone, so the
    // test is marked as failed while its caller carries on.
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
}

// A fresh profile exports every column, and the chooser shows them all checked.
void uncheckAll(TfrmSettings &d)
{
    for (int i = 0; i < d.chlColumns->count(); ++i)
        d.chlColumns->item(i)->setCheckState(Qt::Unchecked);
}

// Gives the captions in the order of the list, whatever the order in which they were ticked or
// stored.
QStringList checkedCaptions(const TfrmSettings &d)
{
    QStringList result;
    for (int i = 0; i < d.chlColumns->count(); ++i) {
        if (d.chlColumns->item(i)->checkState() == Qt::Checked)
            result.append(d.chlColumns->item(i)->text());
    }
    return result;
}

// Acts on the settings dialog once the main window has opened it modally.
void whenDialogOpens(QObject *context, std::function<void(TfrmSettings &)> act)
{
    // The zero timer fires as soon as an event loop runs, and the dialog's own modal loop is one.
    // Until the dialog is up the function queues itself again, so without a dialog it would keep
    // polling as long as context lives and events are handled. The lambda holds a copy of act, as
    // the caller's object is gone by then. act has to close the dialog, or the click that opened
    // it would not return.
    QTimer::singleShot(0, context, [context, act] {
        // The cast gives null both when no modal widget is up and when it is one of another class;
        // either way a later round tries again.
        if (auto *d = qobject_cast<TfrmSettings *>(QApplication::activeModalWidget()))
            act(*d);
        else
            whenDialogOpens(context, act);
    });
}

// A file as the program reads it: one pair of tags per value, true as -1 and false as 0, lines
// ended by CR LF. In a list an entry has its own line end, which puts the closing tag of
// eRandomProxies on a new line. The Cancel test compares these bytes with the file afterwards.
const QByteArray kSavedFile = "<%%rUseProxy%%>-1<%%/rUseProxy%%>\r\n"
                              "<%%rNoProxy%%>0<%%/rNoProxy%%>\r\n"
                              "<%%rAuthentification%%>-1<%%/rAuthentification%%>\r\n"
                              "<%%eHost%%>proxy.example<%%/eHost%%>\r\n"
                              "<%%ePort%%>3128<%%/ePort%%>\r\n"
                              "<%%eUserName%%>ann<%%/eUserName%%>\r\n"
                              "<%%ePassword%%>secret<%%/ePassword%%>\r\n"
                              "<%%eExportFields%%>Phone,City<%%/eExportFields%%>\r\n"
                              "<%%eRandom%%>0<%%/eRandom%%>\r\n"
                              "<%%rRandomProxy%%>0<%%/rRandomProxy%%>\r\n"
                              "<%%eRandomProxies%%>10.0.0.1:8080\r\n<%%/eRandomProxies%%>\r\n"
                              "<%%cExtractEmails%%>-1<%%/cExtractEmails%%>\r\n"
                              "<%%eDelimiter%%>;<%%/eDelimiter%%>\r\n";
} // namespace

class tst_SettingsDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void showsEveryControlWithTheDefaults();
    void enableRules_data();
    void enableRules();
    void okStoresExactlyWhatTheControlsHold();
    void checkedColumnsComeBackChecked();
    void editsRefuseWhatTheyMayNotHold();
    void cancelAndCloseBoxStoreNothing_data();
    void cancelAndCloseBoxStoreNothing();
    void freeProxiesOpensThePageAndStaysOpen();
    void mainWindowWithoutFileSavesOnOk();
    void mainWindowWithFileCancelKeepsFileAndSettings();
    void failedSaveNamesTheFileAndKeepsTheValues();
    void longDelimiterFromTheFileSurvivesOk();
    void typingStaysLimitedToOneCharacter();
    void formulaGuardCheckBox();
    void runScriptsCheckBox();

private:
    // Needed to build a dialog. No test adds rows to it, so it stays empty and can be shared.
    ResultModel m_results;
};

void tst_SettingsDialog::init()
{
    MessageBoxPrompter::setNextAnswers({});
    MessageBoxPrompter::shownTexts().clear();
    // Without this, the values saved by one test would be the starting values of the next.
    QFile::remove(prepareAppDataFolder() + u"/settings.dat"_qs);
}

void tst_SettingsDialog::showsEveryControlWithTheDefaults()
{
    Settings settings;
    TfrmSettings d(settings, m_results);

    QCOMPARE(d.windowTitle(), u"Settings"_qs);
    // Opens at its old size when that holds everything, and may be made larger.
    QCOMPARE(d.size(), QSize(583, 447).expandedTo(d.minimumSizeHint()));
    QVERIFY(d.maximumSize().width() > 583 && d.maximumSize().height() > 447);
    QCOMPARE(d.pgcSettings->count(), 2);
    QCOMPARE(d.pgcSettings->tabText(0), u"Connections"_qs);
    QCOMPARE(d.pgcSettings->tabText(1), u"Data"_qs);
    QCOMPARE(d.pgcSettings->currentIndex(), 0);

    const QList<std::pair<QString, QString>> captions = {
        { d.rbtNoProxy->text(), u"Don't use proxy"_qs },
        { d.rbtProxy->text(), u"Use this proxy"_qs },
        { d.Label1->text(), u"Host:"_qs },
        { d.lblPort->text(), u"Port:"_qs },
        { d.chkAuthentification->text(), u"Need Aunthentication"_qs },
        { d.Label2->text(), u"Username:"_qs },
        { d.Label3->text(), u"Password:"_qs },
        { d.rbtRandom->text(), u"Use Random Proxy from the list. Enter a proxy per line."_qs },
        { d.Label4->text(), u"Random delay between requests:"_qs },
        { d.Label5->text(), u"seconds"_qs },
        { d.btnFreeProxies->text(), u"How to protect your IP?"_qs },
        { d.Label6->text(), u"Columns to Export:"_qs },
        { d.chkExtractEmails->text(), u"Extract emails from websites (Slow process)"_qs },
        { d.chkThoroughSearch->text(),
            u"Thorough contact search (hidden addresses, more pages, social profiles)"_qs },
        { d.chkCheckMail->text(), u"Check mail domains"_qs },
        { d.lblDelimiterHeader->text(),
            u"Enter a delimiter char to separate columns when you export data. Ex: for USA default "
            "char is comma (,) but in Italy is the semicolon (;)"_qs },
        { d.lblDelimiter->text(), u"Delimiter Char:"_qs },
        { d.btnOk->text(), u"Ok"_qs },
        { d.btnCancel->text(), u"Cancel"_qs },
        { d.edtPort->text(), u"80"_qs },
        { d.speRandom->text(), u"3"_qs },
        { d.edtDelimiter->text(), u","_qs },
    };
    for (const auto &[shown, expected] : captions)
        QCOMPARE(shown, expected);

    QVERIFY(d.rbtNoProxy->isChecked());
    QVERIFY(!d.rbtProxy->isChecked() && !d.rbtRandom->isChecked());
    QVERIFY(d.chkThoroughSearch->isChecked());
    QCOMPARE(enabledStates(d), u"000000"_qs);
    QCOMPARE(d.edtPassword->echoMode(), QLineEdit::Password);
    QVERIFY(d.btnOk->isDefault());
    QVERIFY(d.lblDelimiterHeader->wordWrap());

    QStringList listed;
    for (int i = 0; i < d.chlColumns->count(); ++i)
        listed.append(d.chlColumns->item(i)->text());
    QCOMPARE(listed, resultColumnCaptions());
    QCOMPARE(checkedCaptions(d), resultColumnCaptions());
    QCOMPARE(d.CountExportFields(), resultColumnCaptions().join(u','));
}

void tst_SettingsDialog::enableRules_data()
{
    QTest::addColumn<QString>("stored"); // noProxy useProxy random authentication, as 0/1
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("enabled"); // host port auth user password list

    QTest::newRow("use this proxy") << u"1000"_qs << QStringList { u"proxy"_qs } << u"111000"_qs;
    QTest::newRow("then authentication")
        << u"1000"_qs << QStringList { u"proxy"_qs, u"auth"_qs } << u"111110"_qs;
    // Random mode leaves just the list open. The authentication box keeps its tick, but it is
    // disabled along with the fields of the fixed proxy.
    QTest::newRow("then random") << u"1000"_qs
                                 << QStringList { u"proxy"_qs, u"auth"_qs, u"random"_qs }
                                 << u"000001"_qs;
    QTest::newRow("then no proxy")
        << u"1000"_qs << QStringList { u"proxy"_qs, u"auth"_qs, u"none"_qs } << u"000000"_qs;
    // Without a fixed proxy the authentication box is disabled, and click() does nothing on a
    // disabled button.
    QTest::newRow("authentication without fixed proxy")
        << u"1000"_qs << QStringList { u"auth"_qs } << u"000000"_qs;
    QTest::newRow("opened with fixed proxy and authentication")
        << u"0101"_qs << QStringList {} << u"111110"_qs;
    QTest::newRow("authentication unchecked")
        << u"0101"_qs << QStringList { u"auth"_qs } << u"111000"_qs;
    QTest::newRow("opened with random") << u"0010"_qs << QStringList {} << u"000001"_qs;
    // A stored tick takes effect as soon as the fixed proxy is chosen: user name and password open
    // without another click.
    QTest::newRow("opened with authentication, then fixed proxy")
        << u"1001"_qs << QStringList { u"proxy"_qs } << u"111110"_qs;
    QTest::newRow("opened with no mode") << u"0000"_qs << QStringList {} << u"000000"_qs;
    QTest::newRow("opened with several modes: the last wins")
        << u"1110"_qs << QStringList {} << u"000001"_qs;
}

void tst_SettingsDialog::enableRules()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, clicks);
    QFETCH(QString, enabled);

    Settings settings;
    settings.rNoProxy = stored[0] == u'1';
    settings.rUseProxy = stored[1] == u'1';
    settings.rRandomProxy = stored[2] == u'1';
    settings.rAuthentification = stored[3] == u'1';
    TfrmSettings d(settings, m_results);
    // With no mode stored the dialog must not pick one by itself.
    if (stored == u"0000")
        QVERIFY(
            !d.rbtNoProxy->isChecked() && !d.rbtProxy->isChecked() && !d.rbtRandom->isChecked());
    if (stored == u"1110")
        QVERIFY(!d.rbtNoProxy->isChecked() && !d.rbtProxy->isChecked() && d.rbtRandom->isChecked());
    for (const QString &click : clicks) {
        // The word "auth" is handled by the last branch, and so would be a misspelt word in the
        // table.
        if (click == u"proxy")
            d.rbtProxy->click();
        else if (click == u"random")
            d.rbtRandom->click();
        else if (click == u"none")
            d.rbtNoProxy->click();
        else
            d.chkAuthentification->click();
    }
    QCOMPARE(enabledStates(d), enabled);
    // Labels follow their edits.
    QCOMPARE(d.Label2->isEnabled(), d.edtUsername->isEnabled());
    QCOMPARE(d.Label1->isEnabled(), d.edtHost->isEnabled());
}

void tst_SettingsDialog::okStoresExactlyWhatTheControlsHold()
{
    Settings settings;
    TfrmSettings d(settings, m_results);
    d.rbtProxy->click();
    d.chkAuthentification->click();
    d.edtHost->setText(u" proxy.example "_qs);
    d.edtPort->clear();
    d.edtUsername->setText(u"ann"_qs);
    d.edtPassword->setText(u"p\u00e4ss word"_qs);
    d.memRandomProxies->setPlainText(u"10.0.0.1:8080\n10.0.0.2:3128\n"_qs);
    d.speRandom->setText(u"0"_qs);
    uncheckAll(d);
    check(d, u"Phone"_qs);
    check(d, u"Category"_qs);
    d.chkExtractEmails->click();
    d.chkThoroughSearch->click();
    QVERIFY(d.chkCheckMail->isChecked());
    d.chkCheckMail->click();
    QCOMPARE(d.speSitesAtOnce->value(), 4);
    d.speSitesAtOnce->setValue(99); // held to its range
    d.edtDelimiter->clear();
    // A disabled control keeps its content, and the content is stored.
    d.rbtRandom->click();
    d.btnOk->click();

    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(dump(settings),
        (QStringList { u"off"_qs, u"off"_qs, u"on"_qs, u" proxy.example "_qs, QString(), u"ann"_qs,
            u"p\u00e4ss word"_qs, u"on"_qs, u"10.0.0.1:8080|10.0.0.2:3128"_qs, u"Category,Phone"_qs,
            u"0"_qs, u"on"_qs, QString(), u"off"_qs, u"16"_qs, u"off"_qs }));
}

void tst_SettingsDialog::checkedColumnsComeBackChecked()
{
    Settings settings;
    {
        TfrmSettings d(settings, m_results);
        uncheckAll(d);
        check(d, u"Full Address"_qs);
        d.btnOk->click();
    }
    QCOMPARE(settings.eExportFields, u"Full Address"_qs);
    settings.eExportFields += u",Nope,city"_qs; // unknown and wrongly cased entries check nothing
    TfrmSettings again(settings, m_results);
    QCOMPARE(checkedCaptions(again), QStringList { u"Full Address"_qs });
}

void tst_SettingsDialog::editsRefuseWhatTheyMayNotHold()
{
    Settings settings;
    TfrmSettings d(settings, m_results);
    // The port edit is enabled only with the fixed proxy, and a disabled edit takes no keys.
    d.rbtProxy->click();
    for (QLineEdit *digits : { d.edtPort, d.speRandom }) {
        digits->clear();
        QTest::keyClicks(digits, u"8a1 -"_qs);
        // Of "8a1 -" only the digits get through; letter, blank and minus sign are refused one by
        // one.
        QCOMPARE(digits->text(), u"81"_qs);
    }
    d.edtDelimiter->clear();
    QTest::keyClicks(d.edtDelimiter, u";,"_qs);
    QCOMPARE(d.edtDelimiter->text(), u";"_qs);
}

void tst_SettingsDialog::cancelAndCloseBoxStoreNothing_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Cancel") << false;
    QTest::newRow("close box") << true;
}

void tst_SettingsDialog::cancelAndCloseBoxStoreNothing()
{
    QFETCH(bool, closeBox);
    Settings settings;
    const QStringList before = dump(settings);
    TfrmSettings d(settings, m_results);
    d.show();
    d.rbtRandom->click();
    d.chkAuthentification->setChecked(true);
    for (QLineEdit *edit :
        { d.edtHost, d.edtPort, d.edtUsername, d.edtPassword, d.speRandom, d.edtDelimiter })
        edit->setText(u"9"_qs);
    d.memRandomProxies->setPlainText(u"10.0.0.1:1"_qs);
    uncheckAll(d);
    check(d, u"City"_qs);
    d.chkExtractEmails->setChecked(true);
    if (closeBox)
        d.close();
    else
        d.btnCancel->click();
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(dump(settings), before);
}

void tst_SettingsDialog::freeProxiesOpensThePageAndStaysOpen()
{
    Settings settings;
    TfrmSettings d(settings, m_results);
    QStringList opened;
    d.ProtectIPURL = u"https://maker.example/protect-ip"_qs;
    // Takes the place of the browser, so nothing is opened and the address can be compared.
    d.openURL = [&](const QString &url) {
        opened.append(url);
        return true;
    };
    d.show();
    d.btnFreeProxies->click();
    QCOMPARE(opened, QStringList { u"https://maker.example/protect-ip"_qs });
    QVERIFY(d.isVisible());
}

void tst_SettingsDialog::mainWindowWithoutFileSavesOnOk()
{
    TfrmMain window;
    QVERIFY(!QFileInfo::exists(window.settingsFileName()));
    whenDialogOpens(this, [](TfrmSettings &d) {
        QCOMPARE(enabledStates(d), u"000000"_qs);
        d.rbtProxy->click();
        d.edtHost->setText(u"proxy.example"_qs);
        uncheckAll(d);
        check(d, u"Website"_qs);
        d.btnOk->click();
    });
    window.btnSettings->click();
    QCOMPARE(window.settings.eHost, u"proxy.example"_qs);
    QVERIFY(window.settings.rUseProxy);
    QVERIFY(MessageBoxPrompter::shownTexts().isEmpty());
    QVERIFY(QFileInfo::exists(window.settingsFileName()));

    // The next start reads the choice back.
    TfrmMain next;
    QCOMPARE(dump(next.settings), dump(window.settings));
}

void tst_SettingsDialog::mainWindowWithFileCancelKeepsFileAndSettings()
{
    const QString fileName = prepareAppDataFolder() + u"/settings.dat"_qs;
    {
        // The block closes the file, so its text is on disk before the window is built and reads
        // it.
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kSavedFile);
    }
    TfrmMain window;
    QCOMPARE(window.settingsFileName(), fileName);
    const QStringList loaded = dump(window.settings);
    // In the order of dump(). The last value, the mail check, has no tag in the file either and is
    // on by default.
    QCOMPARE(loaded,
        (QStringList { u"off"_qs, u"on"_qs, u"on"_qs, u"proxy.example"_qs, u"3128"_qs, u"ann"_qs,
            u"secret"_qs, u"off"_qs, u"10.0.0.1:8080"_qs, u"Phone,City"_qs, u"0"_qs, u"on"_qs,
            u";"_qs, u"on"_qs, u"4"_qs, u"on"_qs }));
    // A file of before has neither the thorough search (on) nor the sites read at once (4).

    whenDialogOpens(this, [](TfrmSettings &d) {
        QVERIFY(d.rbtProxy->isChecked());
        QVERIFY(d.chkAuthentification->isChecked());
        QCOMPARE(enabledStates(d), u"111110"_qs);
        QCOMPARE(d.edtPassword->text(), u"secret"_qs);
        QCOMPARE(d.memRandomProxies->toPlainText(), u"10.0.0.1:8080"_qs);
        // The file says "Phone,City"; the dialog lists its columns in its own order.
        QCOMPARE(checkedCaptions(d), (QStringList { u"City"_qs, u"Phone"_qs }));
        QCOMPARE(d.edtDelimiter->text(), u";"_qs);
        d.rbtNoProxy->click();
        d.edtHost->setText(u"other"_qs);
        d.btnCancel->click();
    });
    window.btnSettings->click();
    QCOMPARE(dump(window.settings), loaded);
    // Equal bytes show that the file was not written again: a save would have added tags this one
    // lacks, such as eSitesAtOnce.
    QCOMPARE(fileBytes(fileName), kSavedFile);
}

void tst_SettingsDialog::failedSaveNamesTheFileAndKeepsTheValues()
{
    QTemporaryDir dir;
    TfrmMain window;
    // The folder "missing" is not created, so the save cannot open its file there. The window has
    // loaded its settings by now, which leaves the save as the step that fails.
    window.AppDataFolder = dir.filePath(u"missing"_qs);
    whenDialogOpens(this, [](TfrmSettings &d) {
        d.speRandom->setText(u"7"_qs);
        d.btnOk->click();
    });
    window.btnSettings->click();
    // The new delay holds for the running program although it did not reach the disk.
    QCOMPARE(window.settings.eRandom, u"7"_qs);
    QCOMPARE(MessageBoxPrompter::shownTexts().size(), 1);
    QVERIFY2(MessageBoxPrompter::shownTexts().first().contains(window.settingsFileName()),
        qPrintable(MessageBoxPrompter::shownTexts().first()));
    QVERIFY(!QFileInfo::exists(window.settingsFileName()));
}

void tst_SettingsDialog::longDelimiterFromTheFileSurvivesOk()
{
    const QString fileName = prepareAppDataFolder() + u"/settings.dat"_qs;
    {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One tag makes a usable file; a value without a tag keeps its default.
        file.write("<%%eDelimiter%%>||<%%/eDelimiter%%>\r\n");
    }
    TfrmMain window;
    QCOMPARE(window.settings.eDelimiter, u"||"_qs);
    whenDialogOpens(this, [](TfrmSettings &d) {
        // The limit of one character applies to typing, not to the text the dialog puts into the
        // edit itself.
        QCOMPARE(d.edtDelimiter->text(), u"||"_qs);
        d.btnOk->click();
    });
    window.btnSettings->click();
    QCOMPARE(window.settings.eDelimiter, u"||"_qs);
    // Ok without an edit has to write both bars back and not shorten them to one.
    QVERIFY2(fileBytes(fileName).contains("<%%eDelimiter%%>||<%%/eDelimiter%%>\r\n"),
        fileBytes(fileName).constData());
}

void tst_SettingsDialog::typingStaysLimitedToOneCharacter()
{
    Settings settings;
    settings.eDelimiter = u"||"_qs;
    TfrmSettings d(settings, m_results);
    d.show();
    // The delimiter edit is on the second page, which must be the one showing before the edit can
    // take the focus.
    d.pgcSettings->setCurrentWidget(d.TabSheet2);
    d.edtDelimiter->setFocus();
    // Puts the cursor at the end and selects nothing, so a typed character would be appended and
    // Backspace removes one bar.
    d.edtDelimiter->end(false);
    // Nothing typed makes the longer text longer, or another text of two characters.
    QTest::keyClicks(d.edtDelimiter, u";"_qs);
    QCOMPARE(d.edtDelimiter->text(), u"||"_qs);
    QTest::keyClick(d.edtDelimiter, Qt::Key_Backspace);
    QCOMPARE(d.edtDelimiter->text(), u"|"_qs);
    QTest::keyClicks(d.edtDelimiter, u";"_qs);
    // A single character already fills the edit, so another is refused and does not replace it.
    QCOMPARE(d.edtDelimiter->text(), u"|"_qs);
    d.edtDelimiter->selectAll();
    QTest::keyClicks(d.edtDelimiter, u";,"_qs);
    // Typing over a selection replaces it: the semicolon goes in, and the comma then finds the
    // edit full.
    QCOMPARE(d.edtDelimiter->text(), u";"_qs);
    d.btnOk->click();
    QCOMPARE(settings.eDelimiter, u";"_qs);
}

void tst_SettingsDialog::formulaGuardCheckBox()
{
    TfrmMain window;
    QVERIFY(window.settings.cGuardFormulas); // on without a file
    whenDialogOpens(this, [](TfrmSettings &d) {
        QCOMPARE(d.chkGuardFormulas->text(), u"Guard against spreadsheet formulas"_qs);
        QVERIFY(d.TabSheet2->isAncestorOf(d.chkGuardFormulas));
        QVERIFY(d.chkGuardFormulas->isChecked());
        d.chkGuardFormulas->click();
        d.btnOk->click();
    });
    window.btnSettings->click();
    QVERIFY(!window.settings.cGuardFormulas);
    // False is written as 0, and the tag follows directly after the delimiter's. dump() does not
    // include this setting, so the file is searched for it here.
    QVERIFY(fileBytes(window.settingsFileName())
                .contains("<%%eDelimiter%%>,<%%/eDelimiter%%>\r\n"
                          "<%%cGuardFormulas%%>0<%%/cGuardFormulas%%>\r\n"));

    // The next start reads it back, the dialog shows it, and Cancel keeps it.
    TfrmMain next;
    QVERIFY(!next.settings.cGuardFormulas);
    whenDialogOpens(this, [](TfrmSettings &d) {
        QVERIFY(!d.chkGuardFormulas->isChecked());
        d.chkGuardFormulas->click();
        d.btnCancel->click();
    });
    next.btnSettings->click();
    // The click ticked the box again, but Cancel must not carry that into the settings.
    QVERIFY(!next.settings.cGuardFormulas);
}

// Page scripts belong to the thorough search: the box goes grey without it and keeps its value.
void tst_SettingsDialog::runScriptsCheckBox()
{
    TfrmMain window;
    QVERIFY(window.settings.cRunScripts); // on without a file
    whenDialogOpens(this, [](TfrmSettings &d) {
        QCOMPARE(d.chkRunScripts->text(), u"Run page scripts to find hidden addresses"_qs);
        QVERIFY(d.TabSheet2->isAncestorOf(d.chkRunScripts));
        // Without the extraction of addresses there is nothing to run scripts for.
        QVERIFY(d.chkRunScripts->isChecked() && !d.chkRunScripts->isEnabled());
        d.chkExtractEmails->click();
        QVERIFY(d.chkRunScripts->isEnabled());
        d.chkRunScripts->click();
        d.chkThoroughSearch->click();
        QVERIFY(!d.chkRunScripts->isEnabled());
        d.chkThoroughSearch->click();
        QVERIFY(d.chkRunScripts->isEnabled() && !d.chkRunScripts->isChecked());
        d.btnOk->click();
    });
    window.btnSettings->click();
    QVERIFY(!window.settings.cRunScripts);
    QVERIFY(fileBytes(window.settingsFileName())
                .contains("<%%eSitesAtOnce%%>4<%%/eSitesAtOnce%%>\r\n"
                          "<%%cRunScripts%%>0<%%/cRunScripts%%>\r\n"));
}

QTEST_MAIN(tst_SettingsDialog)
#include "tst_settingsdialog.moc"
