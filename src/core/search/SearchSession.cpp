#include "SearchSession.h"

#include "mail/EmailHarvester.h"
#include "net/PageDownloader.h"
#include "places/ResultModel.h"
#include "settings/ServicesConfig.h"

#include <QCoreApplication>

QStringList contactKeywords()
{
    return {QStringLiteral("contact"),         QStringLiteral("support"),
            QStringLiteral("call"),            QStringLiteral("email"),
            QStringLiteral("directions"),      QStringLiteral("customer service"),
            QStringLiteral("help"),            QStringLiteral("client services"),
            QStringLiteral("support"),         QStringLiteral("help"),
            QStringLiteral("affiliates"),      QStringLiteral("resellers"),
            QStringLiteral("survey"),          QStringLiteral("about")};
}

SearchSession::SearchSession(Settings &settings, const ServicesConfig &services,
                             ResultModel &results, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_services(services)
    , m_results(results)
    , m_prompter(prompter)
    , m_downloader(new PageDownloader(settings, flags, this))
{
    GeoCodeList = services.geocodingKeys;
    lAnchors = contactKeywords();
    lURLs = lAnchors;
    if (!services.caFile.isEmpty())
        m_downloader->setExtraCaCertificates(services.caFile);
    connect(m_downloader, &PageDownloader::statusTextChanged, this,
            [this](const QString &text) { setStatusText(0, text); });
    connect(m_downloader, &PageDownloader::gaugeChanged, this, &SearchSession::gaugeChanged);
}

SearchSession::~SearchSession() = default;

void SearchSession::setStatusText(int panel, const QString &text)
{
    emit statusTextChanged(panel, text);
}

bool SearchSession::claimPlace(const QString &id)
{
    if (DupStr.contains(id))
        return false;
    DupStr.add(id);
    return true;
}

void SearchSession::listRow(const LeadRow &row)
{
    m_results.addRow(row);
    setStatusText(2, m_results.countText());
}

QString SearchSession::emailsFromWebsite(const QString &AWebsiteURL)
{
    return GetEmailsFromWebsite(*this, AWebsiteURL);
}

void SearchSession::stop()
{
    flags.GettingData = false;
    flags.ShouldStop = true;
    m_downloader->Disconnect();
    m_downloader->Disconnect();
    emit gaugeChanged(0);
    setStatusText(0, QStringLiteral("Process aborted by user."));
    QCoreApplication::processEvents();
}
