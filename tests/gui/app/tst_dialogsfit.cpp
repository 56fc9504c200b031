#include "app/FMain.h"
#include "app/VisualStyle.h"
#include "places/ResultModel.h"
#include "settings/FSettings.h"
#include "signin/FLogin.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>

namespace {

QString nameOf(const QWidget *w)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()),
        w->objectName());
}

// Inside a scroll area's viewport things may lie outside and scroll into view.
bool scrolls(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p))
            return area->viewport() != w && area->viewport()->isAncestorOf(w);
    }
    return false;
}

// Every visible widget of the dialog lies inside its parent, and a widget that shows a caption
// has at least the room its caption asks for.
void checkFits(QWidget &dialog, const QString &what)
{
    QVERIFY2(dialog.width() >= dialog.minimumSizeHint().width()
            && dialog.height() >= dialog.minimumSizeHint().height(),
        qPrintable(what + u": smaller than its layout needs "_qs + QString::number(dialog.width()) + u"x"_qs + QString::number(dialog.height()) + u" < "_qs + QString::number(dialog.minimumSizeHint().width()) + u"x"_qs + QString::number(dialog.minimumSizeHint().height())));
    const QList<QWidget *> widgets = dialog.findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        if (!w->isVisible() || w->isWindow() || scrolls(w))
            continue;
        const QString where = what + u": "_qs + nameOf(w);
        QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
            qPrintable(where + u" lies outside its parent"_qs));
        if (const auto *label = qobject_cast<const QLabel *>(w); label && !label->text().isEmpty()) {
            if (label->wordWrap())
                QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                    qPrintable(where + u" is cut below"_qs));
            else
                QVERIFY2(label->width() >= label->sizeHint().width(),
                    qPrintable(where + u" is cut"_qs));
        }
        if (const auto *button = qobject_cast<const QAbstractButton *>(w);
            button && !button->text().isEmpty()) {
            QVERIFY2(button->width() >= button->sizeHint().width()
                    && button->height() >= button->minimumSizeHint().height(),
                qPrintable(where + u" is cut"_qs));
        }
    }
}

// The export chooser: every caption of every cell in full, no cell cut at the right.
void checkExportChooser(const QListWidget &list, const QString &what)
{
    const int indicator = list.style()->pixelMetric(QStyle::PM_IndicatorWidth);
    for (int i = 0; i < list.count(); ++i) {
        const QRect cell = list.visualItemRect(list.item(i));
        const QString where = what + u": export column "_qs + list.item(i)->text();
        QVERIFY2(cell.right() < list.viewport()->width(), qPrintable(where + u" is cut off"_qs));
        // The item has the room of its caption beside its check box, within its grid cell.
        const int wanted = list.fontMetrics().horizontalAdvance(list.item(i)->text()) + indicator;
        QVERIFY2(cell.width() >= wanted && cell.width() <= list.gridSize().width(),
            qPrintable(where + u" is cut: "_qs + QString::number(cell.width()) + u" for "_qs
                + QString::number(wanted)));
    }
}

} // namespace

// Every dialog of the program at the default font and at a 1.5 times larger one: nothing cut.
class tst_DialogsFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void settingsDialog_data();
    void settingsDialog();
    void signInWindow_data();
    void signInWindow();
    void exportProgress_data();
    void exportProgress();

private:
    void fontSizes();
    void useScale(double scale);

    QFont m_font;
};

void tst_DialogsFit::initTestCase()
{
    // A failed export says so in a box as well: answered here, never shown.
    MessageBoxPrompter::setNextAnswers({});
    applyVisualStyle(*qApp, u"Sapphire Kamri"_qs);
    m_font = QApplication::font();
}

void tst_DialogsFit::cleanup()
{
    QApplication::setFont(m_font);
}

void tst_DialogsFit::fontSizes()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("1.5 times the font") << 1.5;
}

void tst_DialogsFit::useScale(double scale)
{
    QFont font = m_font;
    font.setPointSizeF(m_font.pointSizeF() * scale);
    QApplication::setFont(font);
}

void tst_DialogsFit::settingsDialog_data()
{
    fontSizes();
}

void tst_DialogsFit::settingsDialog()
{
    QFETCH(double, scale);
    useScale(scale);
    Settings settings;
    ResultModel results;
    TfrmSettings dialog(settings, results);
    // The size it always had when everything fits; never fixed.
    if (scale == 1.0 && dialog.minimumSizeHint().width() <= 583
        && dialog.minimumSizeHint().height() <= 447)
        QCOMPARE(dialog.size(), QSize(583, 447));
    QVERIFY(dialog.minimumSize() != dialog.maximumSize());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    for (int page = 0; page < dialog.pgcSettings->count(); ++page) {
        dialog.pgcSettings->setCurrentIndex(page);
        QCoreApplication::processEvents();
        checkFits(dialog, dialog.pgcSettings->tabText(page));
    }
    checkExportChooser(*dialog.chlColumns, u"Data"_qs);

    // Made narrower by the user, as far as it goes: still nothing cut; the chooser scrolls.
    dialog.resize(dialog.minimumSize());
    QCoreApplication::processEvents();
    checkFits(dialog, u"Data, smallest"_qs);
    checkExportChooser(*dialog.chlColumns, u"Data, smallest"_qs);
}

void tst_DialogsFit::signInWindow_data()
{
    fontSizes();
}

void tst_DialogsFit::signInWindow()
{
    QFETCH(double, scale);
    useScale(scale);
    QString token;
    TfrmLogin login(nullptr, QString(), token);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    checkFits(login, u"Sign-in"_qs);
    login.resize(login.minimumSize());
    QCoreApplication::processEvents();
    checkFits(login, u"Sign-in, smallest"_qs);
}

void tst_DialogsFit::exportProgress_data()
{
    fontSizes();
}

void tst_DialogsFit::exportProgress()
{
    QFETCH(double, scale);
    useScale(scale);
    TfrmMain window;
    for (int i = 0; i < 10; ++i) {
        LeadRow row;
        row[ColBusinessName] = QString::number(i);
        row[PlaceIdValue] = QString::number(i);
        window.results()->addRow(row);
    }
    window.askExportFileName = [] { return u"/nonexistent-folder/with a long name/leads.csv"_qs; };
    window.btnExportAll->click();
    auto *progress = window.findChild<QProgressDialog *>(u"dlgExportProgress"_qs);
    QVERIFY(progress);
    // Looked at before the events run: the export's end (it fails at once) comes as one.
    progress->show();
    checkFits(*progress, u"Export progress"_qs);
    QTRY_VERIFY(!window.isExporting());
}

QTEST_MAIN(tst_DialogsFit)
#include "tst_dialogsfit.moc"
