#include "app/FMain.h"
#include "app/VisualStyle.h"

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
    window.show();
    return app.exec();
}
