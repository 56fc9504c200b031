/*
 * Emulates registry values on top of an INI file. Reads and writes share storageKey(), which turns
 * root, key and value name into one QSettings path, so a value is found again under the name it
 * was written with. The object holds just the file's path; every access opens its own QSettings.
 */
#include "Registry.h"

#include <QSettings>

Registry::Registry(const QString &iniFile)
    : m_file(iniFile)
{
}

QString Registry::fileIn(const QString &appDataFolder)
{
    return appDataFolder + QStringLiteral("/registry.ini");
}

// With CurrentUser, the key Software\Demo and no value name, the path is
// HKEY_CURRENT_USER/Software/Demo/@. Empty parts are skipped, so a doubled, leading or trailing
// backslash gives the same path.
QString Registry::storageKey(RegistryRoot root, const QString &key, const QString &valueName)
{
    QString path;
    switch (root) {
    case RegistryRoot::ClassesRoot: path = QStringLiteral("HKEY_CLASSES_ROOT"); break;
    case RegistryRoot::LocalMachine: path = QStringLiteral("HKEY_LOCAL_MACHINE"); break;
    case RegistryRoot::CurrentUser: path = QStringLiteral("HKEY_CURRENT_USER"); break;
    }
    // Registry keys are separated by backslashes; the file's groups by slashes.
    const QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        path += QLatin1Char('/') + part;
    path += QLatin1Char('/') + (valueName.isEmpty() ? QStringLiteral("@") : valueName);
    return path;
}

bool Registry::readText(RegistryRoot root, const QString &key, const QString &valueName,
                        QString &value) const
{
    const QSettings file(m_file, QSettings::IniFormat);
    const QVariant stored = file.value(storageKey(root, key, valueName));
    if (!stored.isValid())
        return false;
    value = stored.toString();
    return true;
}

bool Registry::readDword(RegistryRoot root, const QString &key, const QString &valueName,
                         quint32 &value) const
{
    QString text;
    if (!readText(root, key, valueName, text))
        return false;
    bool ok = false;
    // Decimal only: "12" gives 12, while "0x12" or "4294967296" fails and leaves the caller's
    // value as it was.
    const quint32 number = text.toUInt(&ok);
    if (ok)
        value = number;
    return ok;
}

bool Registry::writeDword(RegistryRoot root, const QString &key, const QString &valueName,
                          quint32 value)
{
    if (root != RegistryRoot::CurrentUser)
        return false;
    QSettings file(m_file, QSettings::IniFormat);
    file.setValue(storageKey(root, key, valueName), QString::number(value));
    // setValue() changes memory first; sync() writes the file now, so that status() can tell
    // whether that worked.
    file.sync();
    return file.status() == QSettings::NoError;
}
