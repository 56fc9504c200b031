#include "app/FMain.h"
#include "app/StartupSteps.h"
#include "app/VisualStyle.h"
#include "search/SearchSession.h"
#include "signin/FLogin.h"
#include "signin/TokenPage.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine library makes an OpenGL context as the application starts, which loads the
    // graphics driver (tens of megabytes) into a window that only the sign-in's browser would
    // draw with. Without OpenGL on X11 that browser draws in software, as it does off screen;
    // either variable set by the user is theirs.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    // No display name: the platform would append it to the window caption.
    QApplication::setApplicationName(TfrmMain::AppName);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));

    applyStartupStyle(app, QStringLiteral("Sapphire Kamri"));

    TfrmMain window;
    TfrmLogin login(
        &window, tokenPageAddress(window.services), window.session()->FBToken, &window.settings);
    installStartupSteps(window, login);
    window.show();
    return app.exec();
}
