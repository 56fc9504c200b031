#pragma once

#include <QString>
#include <functional>

class PageDownloader;
class Prompter;

// The check for a newer version of the program and the hand-over to the outside updater.
class UpdateCheck final
{
public:
    // Fetches an address as text; true on success.
    using Fetch = std::function<bool(const QString &url, QString &text)>;

    UpdateCheck(
        Fetch fetch, Prompter &prompter, const QString &UpdateFolderURL, const QString &AppVersion);

    // The program's one-attempt download, without proxy handling or pause.
    static Fetch directFetch(PageDownloader &downloader);

    // The folder that holds "Updater"; the executable's own folder unless set.
    void setUpdaterFolder(const QString &folder) { m_updaterFolder = folder; }
    // How the main window is closed after the updater was started.
    void setCloseMainWindow(std::function<void()> close) { m_closeMainWindow = std::move(close); }

    // Silent: say nothing when there is nothing new. Always false; callers ignore it.
    bool DownloadApplicationUpdates(bool Silent);

private:
    Fetch m_fetch;
    Prompter &m_prompter;
    QString m_updateFolderURL;
    QString m_appVersion;
    QString m_updaterFolder;
    std::function<void()> m_closeMainWindow;
};
