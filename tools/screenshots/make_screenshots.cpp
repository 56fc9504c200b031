// Takes the README's pictures of the window: a search running against the sample service, the
// list with a filter set, the list's menu, a list of searches running, and the Settings dialog. Run by scripts/screenshots.sh, which starts
// the sample service and gives this program its config folder:
//   make_screenshots OUTPUT_FOLDER
#include "app/FMain.h"
#include "app/FSearchList.h"
#include "app/StatusPanelBar.h"
#include "app/VisualStyle.h"
#include "places/ResultModel.h"
#include "search/SearchSession.h"
#include "settings/FSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QPlainTextEdit>
#include <cstdio>

namespace {

bool save(QWidget &widget, const QString &fileName)
{
    const bool saved = widget.grab().save(fileName, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    return saved;
}

// The screen where the window is: a menu is a window of its own, which the window's own picture
// would leave out.
bool saveScreen(QWidget &window, const QString &fileName)
{
    const QRect frame = window.frameGeometry();
    const bool saved = window.screen()
                           ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                           .save(fileName, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(fileName));
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TfrmMain::AppName);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: make_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(app.arguments().at(1));
    applyVisualStyle(app, QStringLiteral("Sapphire Kamri"));

    TfrmMain window;
    window.silentUpdateCheck = [] {};
    window.signIn = [] { return true; };
    window.restoreSession = [] {};
    window.settings.cmbPlaceSource = QStringLiteral("openstreetmap");
    window.settings.cExtractEmails = true;
    window.settings.eSitesAtOnce = 4;
    window.settings.eRandom = QStringLiteral("0");
    window.settings.cKeepJournal = false;
    window.resize(1180, 640);
    // At the screen's corner, so that the screen's picture holds all of it.
    window.move(0, 0);
    window.show();
    window.edtCategory->setText(QStringLiteral("pizza"));
    window.edtLocation->setText(QStringLiteral("New York"));
    window.edtRadius->setText(QStringLiteral("5000"));

    int failures = 0;
    bool shotDuringRun = false;
    // During the run: once a good part of the list is there and sites are being read.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window, [&] {
        if (shotDuringRun || window.results()->rowCount() < 60
            || !window.StatusBar1->panelText(0).startsWith(QStringLiteral("Reading")))
            return;
        shotDuringRun = true;
        failures += !save(window, out.filePath(QStringLiteral("main-window-run.png")));
    });
    watch.start(50);
    QTimer::singleShot(500, &window, [&] {
        window.btnStart->click();
        watch.stop();
        if (!shotDuringRun) {
            std::fprintf(stderr, "make_screenshots: the run ended before it could be shot\n");
            ++failures;
        }

        // A word that some of the names share, and only the places with an e-mail address.
        window.lvwResultsColumnClick(ColBusinessName);
        QCoreApplication::processEvents();
        const QString word = window.results()->rowCount() > 0
            ? window.results()->value(window.results()->rowCount() / 2, ColBusinessName)
                  .section(QLatin1Char(' '), 0, 0)
            : QString();
        window.edtFilter->setText(word);
        window.chkWithEmail->setChecked(true);
        QCoreApplication::processEvents();
        failures += !save(window, out.filePath(QStringLiteral("main-window-filter.png")));

        // The list's menu over three selected rows.
        window.edtFilter->clear();
        window.chkWithEmail->setChecked(false);
        QCoreApplication::processEvents();
        for (int row = 2; row < 5; ++row)
            window.lvwResults->selectionModel()->select(window.lvwResults->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QRect cell = window.lvwResults->visualRect(window.lvwResults->model()->index(3, 2));
        QMenu *menu = window.makeRowMenu();
        menu->popup(window.lvwResults->viewport()->mapToGlobal(cell.center()));
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        failures += !saveScreen(window, out.filePath(QStringLiteral("main-window-menu.png")));
        menu->close();

        // A list of searches: two categories in two places, shot in its second search.
        MessageBoxPrompter::setNextAnswers({ true });
        window.btnRClearListClick();
        window.execSearchList = [](TfrmSearchList &dialog) {
            dialog.memCategories->setPlainText(QStringLiteral("pizza\nbakery"));
            dialog.memLocations->setPlainText(QStringLiteral("New York\nBrooklyn"));
            dialog.edtRadius->setText(QStringLiteral("5000"));
            dialog.btnStartClick();
            return dialog.result();
        };
        bool shotList = false;
        QTimer listWatch;
        QObject::connect(&listWatch, &QTimer::timeout, &window, [&] {
            if (shotList || window.StatusBar1->panelText(5) != QStringLiteral("Search 2 of 4")
                || window.results()->rowCount() < 60
                || !window.StatusBar1->panelText(0).startsWith(QStringLiteral("Reading")))
                return;
            shotList = true;
            failures += !save(window, out.filePath(QStringLiteral("main-window-list.png")));
            window.btnStopClick();
        });
        listWatch.start(50);
        window.btnSearchList->click();
        listWatch.stop();
        if (!shotList) {
            std::fprintf(stderr, "make_screenshots: the list ended before it could be shot\n");
            ++failures;
        }

        TfrmSettings settings(window.settings, *window.results(), &window);
        settings.show();
        for (int page = 0; page < settings.pgcSettings->count(); ++page) {
            settings.pgcSettings->setCurrentIndex(page);
            QCoreApplication::processEvents();
            failures += !save(settings,
                out.filePath(QStringLiteral("settings-%1.png")
                        .arg(settings.pgcSettings->tabText(page).toLower())));
        }
        settings.close();
        QCoreApplication::exit(failures == 0 ? 0 : 1);
    });
    return app.exec();
}
