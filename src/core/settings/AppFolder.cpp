#include "AppFolder.h"

#include <QDir>

QString GetAppDataPath()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty())
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home + QStringLiteral("/.config");
    return {};
}

QString prepareAppDataFolder()
{
    QString folder = GetAppDataPath() + QStringLiteral("/Velmora/Quorvex");
    QDir().mkpath(folder);
    folder.replace(QStringLiteral("//"), QStringLiteral("/"));
    return folder;
}
