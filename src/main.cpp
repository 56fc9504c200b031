#include "app/FMain.h"
#include "app/VisualStyle.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // No display name: the platform would append it to the window caption.
    QApplication::setApplicationName(TfrmMain::AppName);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));

    applyStartupStyle(app, QStringLiteral("Sapphire Kamri"));

    TfrmMain window;
    window.show();
    return app.exec();
}
