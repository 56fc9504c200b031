/*
 * Finds a style sheet in the program's resources by name and applies it to the whole application,
 * and gives windows their font and their place on the screen. At start-up a style that cannot be
 * applied leads to an error box, after which the program goes on with the default look.
 */
#include "VisualStyle.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScreen>

// The resources live in a static library; nothing else would pull them into the program.
// (Q_INIT_RESOURCE must not stand inside a namespace.)
static void initResources()
{
    Q_INIT_RESOURCE(quorvex);
}

bool applyVisualStyle(QApplication &app, const QString &name)
{
    initResources();
    // The folder is searched because resource paths are case-sensitive and the name is not: "DARK"
    // must find "dark.qss".
    QDirIterator styles(QStringLiteral(":/styles"), { QStringLiteral("*.qss") }, QDir::Files);
    while (styles.hasNext()) {
        const QString path = styles.next();
        if (QFileInfo(path).completeBaseName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        app.setStyleSheet(QString::fromUtf8(file.readAll()));
        return true;
    }
    return false;
}

void showMissingStyleBox(const QString &name, QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
        QStringLiteral("Style resource '%1' not found.").arg(name), QMessageBox::Close, parent);
    box.exec();
}

void applyStartupStyle(QApplication &app, const QString &name)
{
    if (!applyVisualStyle(app, name))
        showMissingStyleBox(name);
}

void useFormFont(QWidget &form)
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        form.setFont(QFont(QStringLiteral("Tahoma"), 8));
}

void centreOnScreen(QWidget &form)
{
    if (const QScreen *screen = QApplication::primaryScreen()) {
        // A 600 by 400 form on a free area of 1920 by 1040 starting at 0, 0 gets its corner at
        // 660, 320.
        QRect frame(QPoint(0, 0), form.size());
        frame.moveCenter(screen->availableGeometry().center());
        form.move(frame.topLeft());
    }
}
