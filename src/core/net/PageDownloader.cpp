#include "PageDownloader.h"

#include "settings/Settings.h"

PageDownloader::PageDownloader(Settings &settings, RunFlags &flags, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_flags(flags)
{
}

PageDownloader::~PageDownloader() = default;

bool PageDownloader::DownloadURL(const QString &, QString &ASource, bool)
{
    ASource.clear();
    return false;
}

bool PageDownloader::DirectDownloadURL(const QString &, QString &, bool)
{
    return false;
}

void PageDownloader::Disconnect() { }

void PageDownloader::setExtraCaCertificates(const QString &) { }
