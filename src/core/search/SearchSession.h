#pragma once

#include "places/PackedLead.h"
#include "places/PlaceSourceKind.h"
#include "search/PlaceIdRegister.h"
#include "search/RunFlags.h"
#include "sources/PlaceSourceContext.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <memory>
#include <vector>

struct Settings;
struct ServicesConfig;
class ResultModel;
class Prompter;
class PageDownloader;
class LeadRecorder;
class HarvestPool;
class ScriptRunner;
class MailCheck;
struct ListedRow;
class SilentSites;

// The state that a search needs for the whole run of the program, owned by the main window (or
// the command-line companion): run flags, place-id register, key list, token and the one HTTP
// client. It reports to its owner with signals.
class SearchSession final : public QObject, public PlaceSourceContext
{
    Q_OBJECT

public:
    SearchSession(Settings &settings, const ServicesConfig &services, ResultModel &results,
        Prompter &prompter, QObject *parent = nullptr);
    ~SearchSession() override;

    // GeoCodeList and FBToken come with the directories' context.
    RunFlags flags;
    const StopFlag &shouldStop() const override { return flags.ShouldStop; }
    PlaceIdRegister DupStr;

    PageDownloader &IdHTTP1() override { return *m_downloader; }
    Settings &settings() override { return m_settings; }
    const ServicesConfig &services() const override { return m_services; }
    ResultModel &results() { return m_results; }
    Prompter &prompter() { return m_prompter; }

    // Status bar panel texts: 0 messages, 1 page, 2 count.
    void setStatusText(int panel, const QString &text) override;

    // How long one web site may take to read, all its pages together, and one page of it (the
    // random pauses not counted). A site that trickles would otherwise hold its row, and with it
    // every row behind it, for as long as it keeps sending.
    static constexpr int kSiteReadLimitMs = 60000;
    static constexpr int kPageReadLimitMs = 30000;
    // Other limits from the next run on (0: the constant's); for tests.
    void setSiteReadLimits(int siteMs, int pageMs);
    // While several sites are read at once: how long a site's host may take to accept a page's
    // connection and send its response headers. A site that fails so is passed over for the
    // rest of the run (its other pages, and the places that give the same site): a dead site
    // would otherwise hold a reader for the whole read limit, and again for each of them.
    static constexpr int kSiteAnswerLimitMs = 5000;
    // Another limit from the next run on (0: the constant's); for tests and benchmarks.
    void setSiteAnswerLimit(int ms);

    // Takes in a place id found by a directory: false when the place is to be passed over
    // (taken in since the program started, on its way to the list in this run, or listed by an
    // earlier run when such places are skipped), else true. The id enters the register only once
    // the place's row is listed (or the place is passed over after its read); a place that the
    // run drops unlisted (Stop) is let go, so that a later search lists it.
    bool claimPlace(const QString &id) override;
    // Lists a found place as a new row of the current run's directory and shows the new count,
    // once the domains of its addresses are looked up (at once with the check off).
    void listRow(const LeadRow &row) override;
    // One site at a time: read with IdHTTP1 inside the call. Several: handed to the pool of
    // site readers, listed in order as their reading ends.
    void harvestThenList(LeadRow row, const QString &website, PlaceFinish finish) override;
    // Waits, events flowing, until every place handed over has been listed (or the run was
    // stopped); the directory's search has returned by then.
    void finishHarvests();
    void placesExpected(int count) override;
    void placePassedOver() override;
    void setRunRegion(const QString &isoCode) override;
    // The current (or last) run's places gone through (listed, or passed over) and how many the
    // directory's answer holds (-1: not known).
    int placesDone() const { return m_placesSeen - m_placesPending; }
    int placesExpectedCount() const { return m_placesExpected; }
    // How many web sites the current run reads at once.
    int sitesAtOnce() const { return m_sitesAtOnce; }

    // Where the runs and their rows are kept beyond the program (none: nowhere). Not owned.
    void setRecorder(LeadRecorder *recorder) { m_recorder = recorder; }
    // The shell's sealed page that runs pages' scripts (none: they are never run). Not owned;
    // it outlives the session's runs and is called from the site readers' threads too.
    void setScriptRunner(ScriptRunner *runner) { m_scriptRunner = runner; }
    // The beginning and the end of a run (the end reads ShouldStop to tell a stopped run); source
    // names the place directory as the journal keeps it ("graph", "openstreetmap"); the rows
    // listed from now on are of that directory.
    void runStarted(
        const QString &source, const QString &category, const QString &location, int radius);
    // failed: the place directory failed, so the run could not finish.
    void runEnded(bool failed = false);
    // Places passed over in the current or last run because an earlier run listed them.
    int skippedKnownCount() const { return int(m_skippedKnown.size()); }
    const QSet<QString> &skippedKnownIds() const { return m_skippedKnown; }
    // Lists rows again that an earlier start of the program listed, as if just found, without
    // recording them a second time. sources[i] is the directory of rows[i] (Graph where the
    // list is shorter).
    void relistRows(
        const std::vector<LeadRow> &rows, const std::vector<PlaceSourceKind> &sources = {});
    // The user deleted the rows of these places: their ids are released, so a later search
    // lists them again, and the journal forgets them.
    void rowsDeleted(const QStringList &placeIds);
    // The rows went off the list but stay in the journal: a later search may list them again.
    void rowsCleared(const QStringList &placeIds);

    // Stop: clears GettingData, sets ShouldStop, breaks off the transfer, gauge 0, says so.
    void stop();

    // The user has confirmed edited settings: a run under way reads web sites through the
    // edited random-proxy list from its next request on.
    void settingsEdited();

    // The DNS server the mail-domain check asks without a proxy (port 53), instead of the
    // system's; the QUORVEX_NAMESERVER environment variable sets it too. Null: the system's.
    void setNameserver(const QHostAddress &address) { m_nameserver = address; }
    // How long one question of the mail-domain check may stay unanswered; 0: the default.
    void setMailLookupTimeout(int ms) { m_mailLookupTimeoutMs = ms; }
    // Domains the mail-domain check asked in the current or last run.
    int mailLookupsAsked() const;

signals:
    void statusTextChanged(int panel, const QString &text);
    void gaugeChanged(int position);
    // The run went a place further, or learned how many places there are (total -1: not known).
    void runProgress(int done, int total);

private:
    void registerPlace(const QString &id);
    void releasePlace(const QString &id);

    Settings &m_settings;
    const ServicesConfig &m_services;
    ResultModel &m_results;
    Prompter &m_prompter;
    PageDownloader *m_downloader;
    LeadRecorder *m_recorder = nullptr;
    ScriptRunner *m_scriptRunner = nullptr;
    bool m_recording = false; // the current run is being recorded
    bool m_skipKnown = false;
    PlaceSourceKind m_rowSource = PlaceSourceKind::Graph; // the directory of the current run
    HarvestPool &pool();
    void siteRead();
    // Takes over the proxies the site readers dropped and gives them the program's list.
    void reconcileProxies();
    // The place of a claimed id is done with: its id is taken into the register.
    void settlePlace(const QString &id);
    // Where the row's addresses came from, and the day it was first found.
    void completeProvenance(LeadRow &row) const;
    void completeFirstFound(LeadRow &row) const;
    void listOwnRow(LeadRow &&row);
    // Fills a harvested place's row: false when it is not to be listed.
    bool finishPlace(
        LeadRow &place, const SiteHarvest &harvest, const PlaceFinish &directoryFinish);
    // The local date in ISO form.
    QString today() const;
    mutable QString m_today;
    mutable qint64 m_todayFromMs = 0;
    mutable qint64 m_todayUntilMs = 0;
    // Lists a row as the mail check gives it.
    void addListedRow(ListedRow &listed);

    HarvestPool *m_pool = nullptr; // made at the first run that reads several sites at once
    int m_sitesAtOnce = 1;
    std::shared_ptr<Settings> m_runSettings; // what the current run's site readers read with
    QStringList m_knownProxies; // the readers' random-proxy list as last given to them

    // Read on the site readers' threads, set between runs; silentSites is the current run's.
    struct SiteReadLimits
    {
        std::atomic<int> siteMs { kSiteReadLimitMs };
        std::atomic<int> pageMs { kPageReadLimitMs };
        std::atomic<int> answerMs { kSiteAnswerLimitMs };
        std::shared_ptr<SilentSites> silentSites() const;
        void setSilentSites(std::shared_ptr<SilentSites> hosts);

    private:
        mutable QMutex m_mutex;
        std::shared_ptr<SilentSites> m_silentSites;
    };
    std::shared_ptr<SiteReadLimits> m_siteLimits = std::make_shared<SiteReadLimits>();

    // Ids claimed in the current run whose places are not done with yet.
    QSet<QString> m_claimed;
    QSet<QString> m_skippedKnown;
    QString m_messageText; // the last text of panel 0

    // Panel 0 while web sites are read: what is read says so, and the directory's downloader
    // shows its own texts only while its own request runs.
    void directoryText(const QString &text);
    void showSiteReading();
    QString siteReadingText() const;
    void progressChanged();
    QString m_directoryText; // the last text of the directory's downloader
    QString m_clientSiteHost; // the site the session's own client reads now (one at a time)
    bool m_readingShown = false; // panel 0 shows siteReadingText()
    bool m_sitesReadThisRun = false;
    int m_placesExpected = -1;
    int m_placesSeen = 0;
    int m_placesPending = 0; // handed to the site readers, not yet listed

    void beginMailCheck();
    MailCheck *m_mailCheck = nullptr;
    // Where each waiting place's web site ended after redirects, by place id.
    QHash<QString, QUrl> m_finalUrls;
    // Places whose rows the journal keeps already: read while a slower place held them back.
    QSet<QString> m_recordedWhileHeld;
    QHostAddress m_nameserver;
    QString m_runRegion; // the searched location's country (upper-case ISO code), if known
    int m_mailLookupTimeoutMs = 0;
};
