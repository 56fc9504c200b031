#pragma once

#include <QString>

class Registry;

// Which document mode the embedded browser uses: the installed browser version is looked up and
// the matching emulation number is written for both names of the executable.

QString GetIEPath(const Registry &registry);
// "major.minor.build.revision" from the executable's fixed file information, or "0".
QString GetIEFileVersion(const Registry &registry);
QString GetIERegistryVersion(const Registry &registry);
quint32 browserEmulationNumber(const QString &IEVersion);
void SetIERegistryKey(Registry &registry, const QString &IEVersion);

// The start-up order: the file version, else the registered version, then the write.
void writeBrowserEmulation(Registry &registry);

// The version in a file's fixed file information block, or "0" when it has none.
QString fileVersionOf(const QString &path);

inline constexpr char16_t kBrowserEmulationKey[] =
        u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
