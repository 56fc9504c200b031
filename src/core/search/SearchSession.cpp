#include "SearchSession.h"

#include "mail/EmailHarvester.h"
#include "mail/MailCheck.h"
#include "mail/MailDomainCache.h"
#include "net/PageDownloader.h"
#include "net/ProxyChoice.h"
#include "places/ResultModel.h"
#include "search/HarvestPool.h"
#include "search/LeadRecorder.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"

#include <QCoreApplication>

LeadRecorder::~LeadRecorder() = default;

SearchSession::SearchSession(Settings &settings, const ServicesConfig &services,
    ResultModel &results, Prompter &prompter, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_services(services)
    , m_results(results)
    , m_prompter(prompter)
    , m_downloader(new PageDownloader(settings, flags.ShouldStop, this))
    , m_mailCheck(new MailCheck(this))
    , m_nameserver(qEnvironmentVariable("QUORVEX_NAMESERVER"))
{
    GeoCodeList = services.geocodingKeys;
    if (!services.caFile.isEmpty())
        m_downloader->setExtraCaCertificates(services.caFile);
    connect(m_downloader, &PageDownloader::statusTextChanged, this,
        [this](const QString &text) { setStatusText(0, text); });
    connect(m_downloader, &PageDownloader::gaugeChanged, this, &SearchSession::gaugeChanged);
}

SearchSession::~SearchSession() = default;

void SearchSession::setStatusText(int panel, const QString &text)
{
    if (panel == 0)
        m_messageText = text;
    emit statusTextChanged(panel, text);
}

bool SearchSession::claimPlace(const QString &id)
{
    if (DupStr.contains(id))
        return false;
    if (m_skipKnown && !m_recorder->knownIdsReady())
        m_recorder->waitForKnownIds([this] { return flags.ShouldStop.isSet(); });
    if (m_skipKnown && m_recorder->knownFromEarlierRun(id)) {
        m_skippedKnown.insert(id);
        return false;
    }
    DupStr.add(id);
    return true;
}

void SearchSession::listRow(const LeadRow &row)
{
    m_mailCheck->take(row, m_finalUrls.take(row[PlaceIdValue]));
}

void SearchSession::addListedRow(const LeadRow &row)
{
    m_results.addRow(row, m_rowSource);
    if (m_recording)
        m_recorder->rowListed(row);
    setStatusText(2, m_results.countText());
}

namespace {

// The one harvest of both ways of reading sites: with the session's client one at a time, and
// with a worker's own client when several are read at once.
SiteHarvest readSite(const QString &website, const Settings &settings, PageDownloader &client,
    StopCheck shouldStop, StatusReporter showStatus)
{
    EmailHarvester harvester(
        website, harvestRulesOf(settings),
        [&client](const QString &url, QString &page, QUrl *finalUrl) {
            PageRequest request;
            request.url = url;
            PageResult result = client.download(request);
            page = std::move(result.body);
            if (finalUrl)
                *finalUrl = result.finalUrl;
            return result.ok;
        },
        std::move(shouldStop), std::move(showStatus));
    return harvester.harvest(website);
}

} // namespace

void SearchSession::harvestThenList(
    LeadRow row, const QString &website, PlaceFinish directoryFinish)
{
    // The best address may be on the domain the web site moved to.
    PlaceFinish finish = [this, directoryFinish = std::move(directoryFinish)](
                             LeadRow &placeRow, const SiteHarvest &harvest) {
        if (!directoryFinish(placeRow, harvest))
            return false;
        if (!harvest.finalUrl.isEmpty())
            m_finalUrls.insert(placeRow[PlaceIdValue], harvest.finalUrl);
        return true;
    };
    if (m_sitesAtOnce > 1) {
        m_pool->submit(std::move(row), website, std::move(finish));
        return;
    }
    SiteHarvest harvest;
    if (!website.isEmpty())
        harvest = readSite(
            website, m_settings, *m_downloader, [this] { return flags.ShouldStop.isSet(); },
            [this](const QString &text) { setStatusText(0, text); });
    if (flags.ShouldStop)
        return;
    if (finish(row, harvest))
        listRow(row);
}

void SearchSession::finishHarvests()
{
    if (m_sitesAtOnce > 1)
        m_pool->finish();
    if (flags.ShouldStop) {
        m_mailCheck->stop();
    } else if (m_mailCheck->waiting() > 0) {
        setStatusText(0, QStringLiteral("Checking mail domains..."));
        m_mailCheck->finish();
    }
    if (!m_mailCheck->learnt().isEmpty())
        MailDomainCache().keep(m_mailCheck->learnt());
}

int SearchSession::mailLookupsAsked() const
{
    return m_mailCheck->lookupsAsked();
}

void SearchSession::beginMailCheck()
{
    m_finalUrls.clear();
    std::unique_ptr<MailDomainLookup> lookup;
    QHash<QString, MailVerdict> known;
    if (m_settings.cCheckMail) {
        MailLookupWay way;
        if (m_mailLookupTimeoutMs > 0)
            way.timeoutMs = m_mailLookupTimeoutMs;
        if (!m_settings.rNoProxy) {
            // In the proxy modes nothing may leave the machine outside the proxy, DNS included.
            const std::optional<ProxyParameters> proxy = proxyForSingleRequest(m_settings);
            if (proxy && !proxy->host.isEmpty()) {
                way.kind = MailLookupWay::Kind::OverHttps;
                way.proxy = *proxy;
                way.dohUrl = m_services.dohUrl;
                way.caFile = m_services.caFile;
            } else {
                way.kind = MailLookupWay::Kind::Nothing;
            }
        } else {
            way.nameserver = m_nameserver;
        }
        lookup = std::make_unique<MailDomainLookup>(way);
        known = MailDomainCache().load();
    }
    m_mailCheck->begin(std::move(lookup), std::move(known), m_settings.eDelimiter,
        [this](const LeadRow &row) { addListedRow(row); });
}

HarvestPool &SearchSession::pool()
{
    if (!m_pool) {
        const QString caFile = m_services.caFile;
        const int readTimeoutOverride = m_downloader->readTimeoutOverride();
        m_pool = new HarvestPool(
            [caFile, readTimeoutOverride] {
                // Everything a worker reads with lives on the worker's thread. Its client is
                // made anew for every run, bound to the settings that run's readers share.
                struct Client
                {
                    StopFlag stop;
                    Settings *boundTo = nullptr;
                    std::unique_ptr<PageDownloader> downloader;
                };
                auto client = std::make_shared<Client>();
                HarvestPool::Reader reader;
                reader.read = [client, caFile, readTimeoutOverride](const QString &website,
                                  Settings &settings, const std::atomic<bool> &stop) {
                    if (client->boundTo != &settings) {
                        client->downloader.reset();
                        client->downloader
                            = std::make_unique<PageDownloader>(settings, client->stop);
                        if (!caFile.isEmpty())
                            client->downloader->setExtraCaCertificates(caFile);
                        client->downloader->setReadTimeoutOverride(readTimeoutOverride);
                        client->boundTo = &settings;
                    }
                    client->stop = stop.load();
                    return readSite(
                        website, settings, *client->downloader,
                        [client, &stop] { return client->stop.isSet() || stop.load(); },
                        [](const QString &) {});
                };
                reader.abort = [client] {
                    client->stop = true;
                    if (client->downloader)
                        client->downloader->Disconnect();
                };
                return reader;
            },
            this);
        connect(m_pool, &HarvestPool::readingChanged, this, [this](int sites) {
            if (sites > 1)
                setStatusText(0, QStringLiteral("Reading %1 web sites...").arg(sites));
        });
        connect(m_pool, &HarvestPool::siteRead, this, &SearchSession::siteRead);
    }
    return *m_pool;
}

void SearchSession::siteRead()
{
    if (!m_runSettings || !m_settings.rRandomProxy || m_settings.rNoProxy)
        return;
    RandomProxyList::reconcile(
        m_settings.eRandomProxies, m_runSettings->eRandomProxies, m_knownProxies);
    // The readers used up the last proxy: the run ends as it does when a request of the
    // directory finds none left.
    if (m_settings.eRandomProxies.isEmpty() && !flags.ShouldStop) {
        flags.ShouldStop = true;
        m_pool->stop();
        m_mailCheck->stop();
        m_downloader->Disconnect();
        setStatusText(0, QStringLiteral("Connection error, we will try again with other proxy."));
    }
}

void SearchSession::runStarted(
    const QString &source, const QString &category, const QString &location, int radius)
{
    m_rowSource = placeSourceKind(source);
    beginMailCheck();
    m_sitesAtOnce = std::clamp(m_settings.eSitesAtOnce, kMinSitesAtOnce, kMaxSitesAtOnce);
    if (m_sitesAtOnce > 1) {
        HarvestPool &readers = pool();
        readers.setSitesAtOnce(m_sitesAtOnce);
        // The run's readers share one copy of the settings: the dialog may change the program's
        // own while they read on their threads. Proxies dropped on either side are reconciled
        // after every site.
        m_runSettings = std::make_shared<Settings>(m_settings);
        m_knownProxies = m_settings.eRandomProxies;
        readers.begin(m_runSettings, [this](const LeadRow &row) { listRow(row); });
    }
    m_skippedKnown.clear();
    m_recording = false;
    m_skipKnown = false;
    if (!m_recorder || !m_settings.cKeepJournal)
        return;
    RunDescription run { source, category, location, radius, m_settings.cSkipKnown };
    m_recording = m_recorder->runStarted(run);
    m_skipKnown = m_recording && run.skipKnown;
}

void SearchSession::runEnded(bool failed)
{
    if (!m_recording)
        return;
    m_recording = false;
    m_recorder->runEnded(flags.ShouldStop ? RunOutcome::Stopped
            : failed                      ? RunOutcome::Failed
                                          : RunOutcome::Completed);
    if (m_skipKnown) {
        m_skipKnown = false;
        setStatusText(0,
            m_messageText
                + QStringLiteral(" Skipped places found in earlier runs: %1.")
                      .arg(m_skippedKnown.size()));
    }
}

void SearchSession::relistRows(
    const std::vector<LeadRow> &rows, const std::vector<PlaceSourceKind> &sources)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        DupStr.add(rows[i][PlaceIdValue]);
        m_results.addRow(rows[i], i < sources.size() ? sources[i] : PlaceSourceKind::Graph);
    }
    setStatusText(2, m_results.countText());
}

void SearchSession::rowsDeleted(const QStringList &placeIds)
{
    for (const QString &id : placeIds)
        DupStr.release(id);
    // Forgotten even with the journal switched off: a later start must not offer them again.
    if (m_recorder && !placeIds.isEmpty())
        m_recorder->rowsDeleted(placeIds);
}

void SearchSession::stop()
{
    flags.GettingData = false;
    flags.ShouldStop = true;
    if (m_pool)
        m_pool->stop();
    // The rows read in full are listed with what their domains are known to be by now.
    m_mailCheck->stop();
    m_downloader->Disconnect();
    m_downloader->Disconnect();
    emit gaugeChanged(0);
    setStatusText(0, QStringLiteral("Process aborted by user."));
    QCoreApplication::processEvents();
}
