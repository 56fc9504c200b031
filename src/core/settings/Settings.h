#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class PasswordProtector;

// The user's choices, named by their keys in settings.dat. Process-wide for a run of the program;
// only the settings dialog and loading change them, apart from the random-proxy list, from which
// the page downloader deletes failing proxies.
constexpr int kMinSitesAtOnce = 1;
constexpr int kMaxSitesAtOnce = 16;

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
    // Keys of our own, kept after the thirteen above in the file.
    bool cGuardFormulas = true; // exported values that a spreadsheet would run are defused
    // The place directory: "graph", "openstreetmap", or empty when the file makes no choice.
    QString cmbPlaceSource;
    bool cKeepJournal = true; // every listed row is kept in the lead journal
    bool cSkipKnown = false; // places that earlier runs listed are passed over
    // Web sites are read for hidden and written-out addresses, contact pages in more languages,
    // social profiles and a phone; off, only the plain addresses of the plain contact pages.
    bool cThoroughSearch = true;
    int eSitesAtOnce = 4; // web sites read at once while harvesting (1 to 16)
    // The thorough search runs a page's own scripts in a sealed page to find the addresses
    // they write.
    bool cRunScripts = true;
    // The domain of every address is looked up in the DNS; addresses on domains that take no
    // mail move to Undeliverable.
    bool cCheckMail = true;
    // The search-list dialog's last lists, one value a line (lines joined by "\n"), and its
    // radius as typed.
    QString memListCategories;
    QString memListLocations;
    QString eListRadius = QStringLiteral("0");
    // The window's inputs of the last search started, shown again at the next start; kept only
    // while cRememberSearch is on.
    QString edtCategory;
    QString edtLocation;
    QString edtRadius = QStringLiteral("0");
    bool cRememberSearch = true;

    bool operator==(const Settings &) const = default;
};

// Sets the list from a text split at CR, LF or CRLF; a final line break adds no empty line,
// empty lines in the middle stay.
void setRandomProxiesFromText(Settings &settings, const QString &text);

// Resets every setting but eExportFields to its default, then reads fileName if it exists.
// False with an error text when reading stopped early (an unreadable file or flag); the values
// read before the failure stay. A missing file is no error.
bool LoadSettings(Settings &settings, const QString &fileName, const PasswordProtector &protector,
    QString *error = nullptr);

// Replaces fileName atomically (mode 0600). False with an error text naming the file when it
// could not be written; the old file then stays whole.
bool SaveSettings(const Settings &settings, const QString &fileName,
    const PasswordProtector &protector, QString *error = nullptr);

// The file's text, as SaveSettings writes it (before encoding). False with an error text when the
// password could not be protected; the password is never put in the text in clear.
bool settingsFileText(const Settings &settings, const PasswordProtector &protector, QString *text,
    QString *error = nullptr);

// The bytes of a settings file as the text the tags are searched in: a UTF-8 or UTF-16 byte-order
// mark is honoured, else the bytes are in the locale's encoding; every line then ends in CR LF.
QString settingsTextFromBytes(const QByteArray &bytes);

// The reading part of LoadSettings on a file's bytes, without the reset to defaults: each key
// present is read into settings in the fixed order, the first unreadable flag ends it (false,
// with an error text). Never touches the disk except to read the protector's key.
bool readSettingsBytes(Settings &settings, const QByteArray &bytes,
    const PasswordProtector &protector, QString *error = nullptr);

// Settings files larger than this are not read: no real one comes near it, and a runaway file
// must not exhaust memory at start-up.
constexpr qint64 kMaxSettingsFileSize = 64 * 1024 * 1024;
