#include "app/FMain.h"
#include "app/StartupSteps.h"
#include "app/VisualStyle.h"
#include "search/SearchSession.h"
#include "signin/FLogin.h"
#include "signin/TokenPage.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvex"));

    if (!applyVisualStyle(app, QStringLiteral("Sapphire Kamri"))) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Quorvex"),
                        QStringLiteral("Style resource 'Sapphire Kamri' not found."),
                        QMessageBox::Close);
        box.exec();
    }

    TfrmMain window;
    TfrmLogin login(&window, tokenPageAddress(window.services), window.session()->FBToken);
    installStartupSteps(window, login);
    window.show();
    return app.exec();
}
