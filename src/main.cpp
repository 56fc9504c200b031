/*
 * Creates the application, its main window and the sign-in window, then runs the event loop until
 * exit.
 */
#include "app/FMain.h"
#include "app/StartupSteps.h"
#include "app/VisualStyle.h"
#include "search/SearchSession.h"
#include "signin/FLogin.h"
#include "signin/TokenPage.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // No display name: the platform would append it to the window caption.
    QApplication::setApplicationName(TfrmMain::AppName);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));

    applyStartupStyle(app, QStringLiteral("Sapphire Kamri"));

    // Declared before login, its child on the stack: login is destroyed first and so leaves
    // window's children before window deletes them.
    TfrmMain window;
    TfrmLogin login(
        &window, tokenPageAddress(window.services), window.session()->FBToken, &window.settings);
    installStartupSteps(window, login);
    window.show();
    return app.exec();
}
