#include "AppFolder.h"

#include <QDir>
#include <QSaveFile>

#include <pwd.h>
#include <unistd.h>

QString GetAppDataPath()
{
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // With HOME unset or empty the password database is asked; getpwuid gives null for a user
        // without an entry, and home then stays empty.
        if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
            home = QString::fromLocal8Bit(entry->pw_dir);
    }
    if (!home.isEmpty())
        return home + QStringLiteral("/.config");
    return {};
}

QString cacheFolder()
{
    QString folder = qEnvironmentVariable("XDG_CACHE_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.cache");
    return folder + QStringLiteral("/Velmora/Quorvex");
}

QString prepareAppDataFolder()
{
    QString folder = GetAppDataPath() + QStringLiteral("/Velmora/Quorvex");
    QDir().mkpath(folder);
    // An XDG_CONFIG_HOME of "/cfg/" joins to "/cfg//Velmora/Quorvex", which is returned as
    // "/cfg/Velmora/Quorvex".
    folder.replace(QStringLiteral("//"), QStringLiteral("/"));
    return folder;
}

bool writeOwnerOnlyFile(const QString &fileName, const QByteArray &bytes, QString *error)
{
    QSaveFile file(fileName);
    // The permissions are set before a byte is written.
    if (file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString());
    return false;
}
