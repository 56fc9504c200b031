#pragma once

#include <QString>

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config; empty when no home folder can be found. Creates nothing.
QString GetAppDataPath();

// The program's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache, then
// "/Velmora/Quorvex". Creates nothing.
QString cacheFolder();

// The program's folder: GetAppDataPath() + "/Velmora/Quorvex". It is created with its parents
// (a failure is not reported); doubled separators are folded into one only afterwards, so the
// folder created and the path returned name the same folder.
QString prepareAppDataFolder();

// Writes bytes to fileName through a temporary file that replaces it only when complete and is
// never readable by others, not even for a moment. On failure the old file stays whole and the
// error reads: Cannot create file "<fileName>". <the system's reason>
bool writeOwnerOnlyFile(const QString &fileName, const QByteArray &bytes, QString *error);
