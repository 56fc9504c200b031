#include "VisualStyle.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

// The resources live in a static library; nothing else would pull them into the program.
// (Q_INIT_RESOURCE must not stand inside a namespace.)
static void initResources()
{
    Q_INIT_RESOURCE(quorvex);
}

bool applyVisualStyle(QApplication &app, const QString &name)
{
    initResources();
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
