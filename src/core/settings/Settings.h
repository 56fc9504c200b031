#pragma once

#include <QString>
#include <QStringList>

class PasswordProtector;

// The user's choices, named by their keys in settings.dat. Process-wide for a run of the program;
// only the settings dialog and loading change them, apart from the random-proxy list, from which
// the page downloader deletes failing proxies.
struct Settings
{
    bool rNoProxy = true;
    bool rUseProxy = false;
    bool rAuthentification = false;
    QString eHost;
    QString ePort = QStringLiteral("80");
    QString eUserName;
    QString ePassword; // in clear in memory only
    bool rRandomProxy = false;
    QStringList eRandomProxies; // the random-proxy list
    QString eExportFields;
    QString eRandom = QStringLiteral("3");
    bool cExtractEmails = false;
    QString eDelimiter = QStringLiteral(",");
};

// Sets the list from a text split at CR, LF or CRLF; a final line break adds no empty line.
void setRandomProxiesFromText(Settings &settings, const QString &text);

// Resets every setting but eExportFields to its default, then reads fileName if it exists.
// False with an error text when reading stopped early (an unreadable file or flag); the values
// read before the failure stay.
bool LoadSettings(Settings &settings, const QString &fileName, const PasswordProtector &protector,
                  QString *error = nullptr);

// Replaces fileName atomically (mode 0600). False with an error text naming the file when it
// could not be written; the old file then stays whole.
bool SaveSettings(const Settings &settings, const QString &fileName,
                  const PasswordProtector &protector, QString *error = nullptr);

// The file's text, as SaveSettings writes it (before encoding).
QString settingsFileText(const Settings &settings, const PasswordProtector &protector);
