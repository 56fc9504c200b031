/*
 * Downloads a small descriptor, compares the version it offers with the program's own and, after
 * two confirmations, starts the outside updater and asks the main window to close. The fetch
 * function and the prompter are handed in, so the check itself knows neither network nor window.
 * Every path returns false.
 */
#include "UpdateCheck.h"

#include "VersionDescriptor.h"
#include "net/PageDownloader.h"
#include "search/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

UpdateCheck::UpdateCheck(
    Fetch fetch, Prompter &prompter, const QString &UpdateFolderURL, const QString &AppVersion)
    : m_fetch(std::move(fetch))
    , m_prompter(prompter)
    , m_updateFolderURL(UpdateFolderURL)
    , m_appVersion(AppVersion)
    , m_updaterFolder(QCoreApplication::applicationDirPath())
{ }

// The returned function holds a reference, so the downloader must outlive it.
UpdateCheck::Fetch UpdateCheck::directFetch(PageDownloader &downloader)
{
    return [&downloader](const QString &url, QString &text) {
        return downloader.DirectDownloadURL(url, text, false);
    };
}

bool UpdateCheck::DownloadApplicationUpdates(bool Silent)
{
    QString descriptor;
    // The file name is appended as it stands, so the folder address must end with its separator. A
    // failed download ends the check without a message, even when Silent is false.
    if (!m_fetch(m_updateFolderURL + QStringLiteral("mainappupdate.inf"), descriptor))
        return false;

    QString offered;
    // Versions compare as decimal numbers: against 2.22, an offered 2.23 is newer, while "2.23
    // beta" counts as 0 and is not.
    if (!offeredVersionText(descriptor, offered) || !isNewerVersion(offered, m_appVersion)) {
        if (!Silent)
            m_prompter.message(Prompter::Icon::Information,
                QStringLiteral("There are no new updates for this application!"));
        return false;
    }

    if (!m_prompter.confirm(Prompter::Icon::Information,
            QStringLiteral("There is a new update: (version ") + offered
                + QStringLiteral(") available for your application!. Do you want "
                                 "download this update now?")))
        return false;

    const QString updater = QDir(m_updaterFolder).filePath(QStringLiteral("Updater"));
    // Looked for before the second question, so nobody agrees to close the program with no updater
    // to start.
    if (!QFileInfo(updater).isFile()) {
        m_prompter.message(Prompter::Icon::Warning,
            QStringLiteral(
                "The updater module is missing. Please reinstall again the current version!"));
        return false;
    }

    if (!m_prompter.confirm(Prompter::Icon::Information,
            QStringLiteral("To update your software the application will close to\n\r"
                           "replace some files. Do you want to update now?")))
        return false;

    // Started directly with its arguments, never through a shell; whether it started is not
    // examined, the program closes either way so that the updater can replace its files.
    QProcess::startDetached(updater, { m_updateFolderURL, m_appVersion, QStringLiteral("A") });
    if (m_closeMainWindow)
        m_closeMainWindow();
    return false;
}
