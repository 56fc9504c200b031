#pragma once

#include <QString>

// The registry roots that the program reads or writes.
enum class RegistryRoot { ClassesRoot, LocalMachine, CurrentUser };

// A small registry: values addressed by root, key and value name, kept per user in an INI file
// (registry.ini in the program's folder). The current user's values can be written; the other
// roots are read-only system values, absent unless someone put them into the file.
class Registry final
{
public:
    explicit Registry(const QString &iniFile);

    static QString fileIn(const QString &appDataFolder);
    // Where a value lives in the file. An empty value name is the key's default value.
    static QString storageKey(RegistryRoot root, const QString &key, const QString &valueName);

    // False when the value is absent.
    bool readText(RegistryRoot root, const QString &key, const QString &valueName,
                  QString &value) const;
    bool readDword(RegistryRoot root, const QString &key, const QString &valueName,
                   quint32 &value) const;
    // False for a read-only root or when the file cannot be written.
    bool writeDword(RegistryRoot root, const QString &key, const QString &valueName, quint32 value);

private:
    QString m_file;
};
