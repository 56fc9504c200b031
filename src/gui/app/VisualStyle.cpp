#include "VisualStyle.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

bool applyVisualStyle(QApplication &app, const QString &name)
{
    QDirIterator styles(QStringLiteral(":/styles"), {QStringLiteral("*.qss")}, QDir::Files);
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
