#pragma once

#include "search/RunFlags.h"

#include <QObject>
#include <QString>

struct Settings;

// The one HTTP client of the program (IdHTTP1): every web request is a GET through it, one at a
// time, waited for in a local event loop so that the window stays responsive and Stop can abort.
class PageDownloader final : public QObject
{
    Q_OBJECT

public:
    PageDownloader(Settings &settings, RunFlags &flags, QObject *parent = nullptr);
    ~PageDownloader() override;

    // The request of the search and the harvesting: proxy modes, random pause, retries.
    bool DownloadURL(const QString &AURL, QString &ASource, bool UseUTF8);
    // One attempt, no proxy handling, no pause; ASource is left as passed on failure.
    bool DirectDownloadURL(const QString &AURL, QString &ASource, bool UseUTF8);

    // Breaks off the transfer in progress, if any; never fails.
    void Disconnect();

    // Extra trusted authorities (PEM), added to the system's roots.
    void setExtraCaCertificates(const QString &pemFile);

signals:
    void statusTextChanged(const QString &text); // the first status panel
    void gaugeChanged(int position);

private:
    Settings &m_settings;
    RunFlags &m_flags;
};
