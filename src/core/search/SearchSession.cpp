#include "SearchSession.h"

#include "mail/EmailHarvester.h"
#include "mail/EmailSources.h"
#include "mail/InternationalPhone.h"
#include "mail/MailCheck.h"
#include "mail/MailDomainCache.h"
#include "mail/ScriptRunner.h"
#include "net/HostGate.h"
#include "net/PageDownloader.h"
#include "net/ProxyChoice.h"
#include "places/PlaceIds.h"
#include "places/ResultModel.h"
#include "search/HarvestPool.h"
#include "search/LeadRecorder.h"
#include "settings/ServicesConfig.h"
#include "settings/Settings.h"
#include "sources/PlaceSource.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <optional>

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
    connect(m_downloader, &PageDownloader::statusTextChanged, this, &SearchSession::directoryText);
    connect(m_downloader, &PageDownloader::gaugeChanged, this, &SearchSession::gaugeChanged);
    // Rows listed outside a run (a directory driven on its own) are listed at once, unchecked.
    m_mailCheck->begin(
        nullptr, {}, m_settings.eDelimiter, [this](ListedRow &row) { addListedRow(row); },
        [this] { setStatusText(2, m_results.countText()); });
}

SearchSession::~SearchSession() = default;

void SearchSession::setStatusText(int panel, const QString &text)
{
    if (panel == 0) {
        m_messageText = text;
        m_readingShown = false;
    }
    emit statusTextChanged(panel, text);
}

void SearchSession::setSiteReadLimits(int siteMs, int pageMs)
{
    m_siteLimits->siteMs = siteMs > 0 ? siteMs : kSiteReadLimitMs;
    m_siteLimits->pageMs = pageMs > 0 ? pageMs : kPageReadLimitMs;
}

void SearchSession::setSiteAnswerLimit(int ms)
{
    m_siteLimits->answerMs = ms > 0 ? ms : kSiteAnswerLimitMs;
}

// The web sites that did not answer in a run (see kSiteAnswerLimitMs), by address; shared by
// the run's site readers.
class SilentSites final
{
public:
    bool contains(const QString &site) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_sites.contains(site);
    }
    void add(const QString &site)
    {
        const QMutexLocker lock(&m_mutex);
        m_sites.insert(site);
    }

private:
    mutable QMutex m_mutex;
    QSet<QString> m_sites;
};

std::shared_ptr<SilentSites> SearchSession::SiteReadLimits::silentSites() const
{
    const QMutexLocker lock(&m_mutex);
    return m_silentSites;
}

void SearchSession::SiteReadLimits::setSilentSites(std::shared_ptr<SilentSites> hosts)
{
    const QMutexLocker lock(&m_mutex);
    m_silentSites = std::move(hosts);
}

QString SearchSession::siteReadingText() const
{
    const int sites = m_clientSiteHost.isEmpty() ? (m_pool ? m_pool->reading() : 0) : 1;
    if (sites <= 0)
        return {};
    if (sites == 1) {
        QString host = m_clientSiteHost;
        if (host.isEmpty() && !m_pool->hostsBeingRead().isEmpty())
            host = *m_pool->hostsBeingRead().cbegin();
        return QStringLiteral("Reading web site: ") + host;
    }
    const QString done = m_placesExpected >= 0
        ? QStringLiteral("%1 of %2 places done").arg(placesDone()).arg(m_placesExpected)
        : QStringLiteral("%1 places done").arg(placesDone());
    return QStringLiteral("Reading %1 web sites... (%2)").arg(sites).arg(done);
}

void SearchSession::showSiteReading()
{
    // A request of the directory under way keeps its own text until it ends.
    if (m_downloader->isBusy() && !m_directoryText.isEmpty() && m_clientSiteHost.isEmpty())
        return;
    const QString reading = siteReadingText();
    if (!reading.isEmpty()) {
        setStatusText(0, reading);
        m_readingShown = true;
    } else if (m_readingShown && !m_directoryText.isEmpty()) {
        // No site left: the directory's request under way, if any, says what goes on; else
        // the last reading stays until the next step, rather than a blank panel.
        setStatusText(0, m_directoryText);
    }
}

void SearchSession::directoryText(const QString &text)
{
    if (!m_clientSiteHost.isEmpty()) {
        // The client reads a site: its routine texts give way to what is being read.
        if (text.isEmpty() || text == QLatin1String("Getting web resource..."))
            showSiteReading();
        else
            setStatusText(0, text);
        return;
    }
    m_directoryText = text;
    // The directory's request ended: what the readers do shows again. Once the run reads web
    // sites, the end of a request does not blank the panel between two of them.
    if (text.isEmpty() && !siteReadingText().isEmpty()) {
        showSiteReading();
        return;
    }
    if (text.isEmpty() && m_sitesReadThisRun)
        return;
    setStatusText(0, text);
}

void SearchSession::progressChanged()
{
    emit runProgress(placesDone(), m_placesExpected);
}

void SearchSession::placesExpected(int count)
{
    m_placesExpected = count;
    progressChanged();
}

void SearchSession::placePassedOver()
{
    ++m_placesSeen;
    progressChanged();
}

void SearchSession::setRunRegion(const QString &isoCode)
{
    m_runRegion = countryRegionCode(isoCode);
}

bool SearchSession::claimPlace(const QString &id)
{
    ++m_placesSeen;
    progressChanged();
    if (!id.contains(kPlaceIdJoiner)) {
        if (DupStr.contains(id))
            return false;
    } else {
        for (const QString &part : placeIdParts(id)) {
            if (DupStr.contains(part))
                return false;
        }
    }
    // Taken in here, or let go again below: one look-up of the set.
    const qsizetype claimed = m_claimed.size();
    m_claimed.insert(id);
    if (m_claimed.size() == claimed)
        return false;
    // Also without skipping: a listed place shows the day it was first found.
    if (m_recording && !m_recorder->knownIdsReady())
        m_recorder->waitForKnownIds([this] { return flags.ShouldStop.isSet(); });
    if (m_skipKnown && m_recorder->knownFromEarlierRun(id)) {
        m_claimed.remove(id);
        m_skippedKnown.insert(id);
        return false;
    }
    return true;
}

void SearchSession::settlePlace(const QString &id)
{
    if (m_claimed.remove(id))
        registerPlace(id);
}

// A merged place is known by each directory's id, so that either directory's later answer is
// passed over, and let go of by each.
void SearchSession::registerPlace(const QString &id)
{
    if (!id.contains(kPlaceIdJoiner)) {
        DupStr.add(id);
        return;
    }
    for (const QString &part : placeIdParts(id))
        DupStr.add(part);
}

void SearchSession::releasePlace(const QString &id)
{
    if (!id.contains(kPlaceIdJoiner)) {
        DupStr.release(id);
        return;
    }
    for (const QString &part : placeIdParts(id))
        DupStr.release(part);
}

void SearchSession::listRow(const LeadRow &row)
{
    listOwnRow(LeadRow(row));
}

void SearchSession::listOwnRow(LeadRow &&row)
{
    // The directory's e-mail sources are filled with the mail check's own work of the row.
    completeFirstFound(row);
    const QUrl finalUrl
        = m_finalUrls.isEmpty() ? QUrl() : m_finalUrls.take(row[PlaceIdValue]);
    m_mailCheck->take(std::move(row), finalUrl, m_runRegion);
}

void SearchSession::completeProvenance(LeadRow &row) const
{
    fillDirectoryEmailSources(row, m_settings.eDelimiter);
    completeFirstFound(row);
}

void SearchSession::completeFirstFound(LeadRow &row) const
{
    if (row[ColFirstFound].isEmpty()) {
        if (m_recording)
            row[ColFirstFound] = m_recorder->firstFound(row[PlaceIdValue]);
        if (row[ColFirstFound].isEmpty())
            row[ColFirstFound] = today();
    }
}

QString SearchSession::today() const
{
    // The local date costs a look at the time zone: it is asked again only at midnight.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now >= m_todayUntilMs || now < m_todayFromMs) {
        const QDate date = QDate::currentDate();
        m_today = date.toString(Qt::ISODate);
        m_todayFromMs = date.startOfDay().toMSecsSinceEpoch();
        m_todayUntilMs = date.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return m_today;
}

void SearchSession::addListedRow(ListedRow &listed)
{
    const QString &id = listed.id;
    settlePlace(id);
    // A row kept in the journal while it waited for a slower place ahead of it is listed now,
    // with the columns the mail check filled since.
    const bool recorded = !m_recordedWhileHeld.isEmpty() && m_recordedWhileHeld.remove(id);
    if (listed.lead)
        m_results.addLead(std::move(listed.lead));
    else
        m_results.addRow(*listed.row, m_rowSource);
    if (m_recording && listed.row) {
        if (recorded)
            m_recorder->heldRowListed(*listed.row);
        else
            m_recorder->rowListed(*listed.row);
    }
}

namespace {

// The one harvest of both ways of reading sites: with the session's client one at a time, and
// with a worker's own client when several are read at once. The site's pages share one
// allowance of time: once it is spent no further page is asked for, and the harvest ends with
// what the pages read in full gave. With silentSites (several sites read at once) each page has
// answerMs to begin its answer, and once a page failed so, the site's other pages, and the site
// of any later place that gives the same address, are not asked for in the run.
SiteHarvest readSite(const QString &website, const Settings &settings, PageDownloader &client,
    int siteMs, int pageMs, StopCheck shouldStop, ScriptRunner *scriptRunner, int answerMs = 0,
    SilentSites *silentSites = nullptr)
{
    qint64 spentMs = 0;
    // Renders count against the site's time as downloads do, each within a page's limit.
    std::optional<TimedScriptRunner> timedRunner;
    if (scriptRunner)
        timedRunner.emplace(
            *scriptRunner,
            [&spentMs, siteMs, pageMs] { return qMin<qint64>(siteMs - spentMs, pageMs); },
            [&spentMs](qint64 ms) { spentMs += ms; });
    // Sites of different places may share a host (shared hosting): a silent site is known by its
    // own address, and the places that give the same one.
    const QString siteKey = silentSites
        ? QUrl(website, QUrl::TolerantMode)
              .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash)
              .toString()
        : QString();
    bool silent = false;
    EmailHarvester harvester(
        website, harvestRulesOf(settings, timedRunner ? &*timedRunner : nullptr),
        [&client, &spentMs, siteMs, pageMs, answerMs, silentSites, &siteKey, &silent](
            const QString &url, QString &page, QUrl *finalUrl) {
            const qint64 leftMs = siteMs - spentMs;
            if (leftMs <= 0)
                return false;
            if (silent || (silentSites && silentSites->contains(siteKey)))
                return false;
            PageRequest request;
            request.url = url;
            request.totalTimeoutMs = int(qMin<qint64>(leftMs, pageMs));
            request.answerTimeoutMs = silentSites ? answerMs : 0;
            PageResult result = client.download(request);
            spentMs += result.workMs;
            if (silentSites && !result.ok && result.noAnswer
                && result.failure == PageResult::Failure::Page) {
                silent = true;
                silentSites->add(siteKey);
            }
            page = std::move(result.body);
            if (finalUrl)
                *finalUrl = result.finalUrl;
            return result.ok;
        },
        // Panel 0 says which site is read; the harvester's own texts would hide it.
        std::move(shouldStop), [](const QString &) {});
    return harvester.harvest(website);
}

} // namespace

bool SearchSession::finishPlace(
    LeadRow &place, const SiteHarvest &harvest, const PlaceFinish &directoryFinish)
{
    // A place passed over after its read (one without a name) is done with as a listed one is:
    // a later search does not read its site again.
    if (!directoryFinish(place, harvest)) {
        settlePlace(place[PlaceIdValue]);
        return false;
    }
    // The journal keeps a row held back behind a slower place as it will be listed.
    if (m_recording)
        completeProvenance(place);
    // The best address may be on the domain the web site moved to.
    if (!harvest.finalUrl.isEmpty())
        m_finalUrls.insert(place[PlaceIdValue], harvest.finalUrl);
    return true;
}

void SearchSession::harvestThenList(
    LeadRow row, const QString &website, PlaceFinish directoryFinish)
{
    if (!website.isEmpty())
        m_sitesReadThisRun = true;
    // A place with nothing to read and none ahead of it is listed as with one site at a time.
    if (m_sitesAtOnce > 1 && !(website.isEmpty() && m_pool->holdsNone())) {
        ++m_placesPending;
        m_pool->submit(std::move(row), website,
            [this, directoryFinish = std::move(directoryFinish)](
                LeadRow &listed, const SiteHarvest &harvest) {
                const bool kept = finishPlace(listed, harvest, directoryFinish);
                --m_placesPending;
                progressChanged();
                if (m_pool->reading() > 0)
                    showSiteReading();
                return kept;
            });
        return;
    }
    SiteHarvest harvest;
    if (!website.isEmpty()) {
        m_clientSiteHost = siteHost(website);
        showSiteReading();
        harvest = readSite(
            website, m_settings, *m_downloader, m_siteLimits->siteMs, m_siteLimits->pageMs,
            [this] { return flags.ShouldStop.isSet(); }, m_scriptRunner);
        m_clientSiteHost.clear();
    }
    // Stopped: the place is dropped, and let go when the run ends.
    if (flags.ShouldStop)
        return;
    if (finishPlace(row, harvest, directoryFinish))
        listOwnRow(std::move(row));
}

void SearchSession::finishHarvests()
{
    if (m_sitesAtOnce > 1)
        m_pool->finish();
    if (flags.ShouldStop) {
        m_mailCheck->stop();
    } else if (m_mailCheck->waiting() > 0) {
        if (m_mailCheck->waitsForDomains())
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
    m_recordedWhileHeld.clear();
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
    RowPreparation preparation;
    preparation.offThread = true;
    preparation.source = m_rowSource;
    // Only the journal needs a listed row's values beside the list's own copy.
    preparation.keepRows = m_recorder && m_settings.cKeepJournal;
    m_mailCheck->begin(
        std::move(lookup), std::move(known), m_settings.eDelimiter,
        [this](ListedRow &row) { addListedRow(row); },
        [this] { setStatusText(2, m_results.countText()); }, preparation);
}

HarvestPool &SearchSession::pool()
{
    if (!m_pool) {
        const QString caFile = m_services.caFile;
        const int readTimeoutOverride = m_downloader->readTimeoutOverride();
        // The readers' clients share one gate: a host gets one request at a time from all of
        // them, also where the sites of several places redirect to it.
        const auto gate = std::make_shared<HostGate>();
        const std::shared_ptr<SiteReadLimits> limits = m_siteLimits;
        ScriptRunner *const scriptRunner = m_scriptRunner;
        m_pool = new HarvestPool(
            [caFile, readTimeoutOverride, gate, limits, scriptRunner] {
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
                reader.read = [client, caFile, readTimeoutOverride, gate, limits, scriptRunner](
                                  const QString &website, Settings &settings,
                                  const std::atomic<bool> &stop) {
                    if (client->boundTo != &settings) {
                        client->downloader.reset();
                        client->downloader
                            = std::make_unique<PageDownloader>(settings, client->stop);
                        if (!caFile.isEmpty())
                            client->downloader->setExtraCaCertificates(caFile);
                        client->downloader->setReadTimeoutOverride(readTimeoutOverride);
                        client->downloader->setHostGate(gate);
                        client->boundTo = &settings;
                    }
                    client->stop = stop.load();
                    const std::shared_ptr<SilentSites> silentSites = limits->silentSites();
                    return readSite(
                        website, settings, *client->downloader, limits->siteMs, limits->pageMs,
                        [client, &stop] { return client->stop.isSet() || stop.load(); },
                        scriptRunner, limits->answerMs, silentSites.get());
                };
                reader.abort = [client] {
                    client->stop = true;
                    if (client->downloader)
                        client->downloader->Disconnect();
                };
                return reader;
            },
            this);
        connect(m_pool, &HarvestPool::readingChanged, this, &SearchSession::showSiteReading);
        connect(m_pool, &HarvestPool::siteRead, this, &SearchSession::siteRead);
    }
    return *m_pool;
}

void SearchSession::reconcileProxies()
{
    if (m_runSettings)
        RandomProxyList::reconcile(
            m_settings.eRandomProxies, m_runSettings->eRandomProxies, m_knownProxies);
}

void SearchSession::settingsEdited()
{
    reconcileProxies();
}

void SearchSession::siteRead()
{
    if (!m_runSettings || !m_settings.rRandomProxy || m_settings.rNoProxy)
        return;
    reconcileProxies();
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
    m_runRegion.clear();
    beginMailCheck();
    m_sitesAtOnce = std::clamp(m_settings.eSitesAtOnce, kMinSitesAtOnce, kMaxSitesAtOnce);
    if (m_sitesAtOnce > 1) {
        HarvestPool &readers = pool();
        readers.setSitesAtOnce(m_sitesAtOnce);
        // Reads of an earlier, stopped run still winding down keep their own.
        m_siteLimits->setSilentSites(std::make_shared<SilentSites>());
        // The run's readers share one copy of the settings: the dialog may change the program's
        // own while they read on their threads. Their random-proxy list follows the program's
        // after every site and every confirmed edit, and what they dropped is dropped there.
        m_runSettings = std::make_shared<Settings>(m_settings);
        m_knownProxies = m_settings.eRandomProxies;
        readers.begin(
            m_runSettings,
            [this](LeadRow &row, bool held) {
                if (held && m_recording)
                    m_recordedWhileHeld.insert(row[PlaceIdValue]);
                listOwnRow(std::move(row));
            },
            [this](const LeadRow &row) {
                // Kept at once, so that a crash does not lose a row read in full while a
                // slower place ahead of it holds its listing back.
                if (m_recording)
                    m_recorder->rowHeldBack(row);
            });
    }
    m_claimed.clear();
    m_placesExpected = -1;
    m_sitesReadThisRun = false;
    m_placesSeen = 0;
    m_placesPending = 0;
    progressChanged();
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
    // Every row the run made is listed before it ends (the ones waiting for their domains
    // were waited for by finishHarvests).
    m_mailCheck->settle();
    // The places the run dropped unlisted are let go.
    m_claimed.clear();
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
        registerPlace(rows[i][PlaceIdValue]);
        m_results.addRow(rows[i], i < sources.size() ? sources[i] : PlaceSourceKind::Graph);
    }
    setStatusText(2, m_results.countText());
}

void SearchSession::rowsDeleted(const QStringList &placeIds)
{
    rowsCleared(placeIds);
    // Forgotten even with the journal switched off: a later start must not offer them again.
    if (m_recorder && !placeIds.isEmpty())
        m_recorder->rowsDeleted(placeIds);
}

void SearchSession::rowsCleared(const QStringList &placeIds)
{
    for (const QString &id : placeIds)
        releasePlace(id);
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
