#pragma once

#include "mail/ContactKeywords.h"
#include "mail/ScriptRunner.h"
#include "mail/SocialProfiles.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

struct Settings;

// True and the page text on success; false on any failure, also when the run was stopped.
using PageFetcher = std::function<bool(const QString &url, QString &page)>;
// The same, also giving (when finalUrl is not null) the address that answered after redirects:
// the base of the links on that page.
using RedirectedPageFetcher
    = std::function<bool(const QString &url, QString &page, QUrl *finalUrl)>;
// Whether the run has been asked to stop.
using StopCheck = std::function<bool()>;
// A text for the first status panel.
using StatusReporter = std::function<void(const QString &text)>;

// What reading one web site gave: the addresses found, joined as the list shows them, and, in
// the thorough search, the first profile of each network and the first telephone link.
struct SiteHarvest
{
    QString emails;
    // For each address of emails, in the same order and joined the same way, the page it was
    // first found on.
    QString emailSources;
    SocialProfiles profiles;
    QString phone;
    // Every profile of each network the site linked, in the order found, for the choice of
    // the place's own.
    ProfileCandidates profileCandidates;
    QUrl finalUrl; // where the home page was read after redirects; empty when it was not
};

// What a harvest reads and never changes, taken when it is built: a harvest on another thread
// then never reads the settings store while the dialog writes it.
struct HarvestRules
{
    QStringList lAnchors = contactKeywords();
    QStringList lURLs = lAnchors;
    bool cExtractEmails = false;
    QString eDelimiter;
    bool cThoroughSearch = false;
    // The sealed page that runs pages' scripts in the thorough search; none: scripts are not
    // run. Not owned; it outlives every harvest.
    ScriptRunner *scriptRunner = nullptr;
};

// The rules of a harvest under these settings: the thorough search brings its longer keyword
// lists, and the script runner when the settings let page scripts run.
HarvestRules harvestRulesOf(const Settings &settings, ScriptRunner *scriptRunner = nullptr);

// Website e-mail harvesting for one web site: the home page and the contact-like pages it links
// to, one level deep. It works on its own lists only and reaches the outside world through what
// it is given, so harvests of several sites can run at once, each with its own fetcher.
class EmailHarvester final
{
public:
    EmailHarvester(const QString &websiteUrl, HarvestRules rules, PageFetcher fetch,
        StopCheck shouldStop, StatusReporter showStatus);
    EmailHarvester(const QString &websiteUrl, HarvestRules rules, RedirectedPageFetcher fetch,
        StopCheck shouldStop, StatusReporter showStatus);

    // Everything the web site gave; empty when the home page could not be fetched or the run
    // was stopped.
    SiteHarvest harvest(const QString &AWebsiteURL);
    // The addresses found on the website, sorted, distinct and joined; empty when none were
    // found, the home page could not be fetched or the run was stopped.
    QString GetEmailsFromWebsite(const QString &AWebsiteURL);
    // Adds the contact-like links of a page to ContactPagesList, resolved against WebsiteUrl.
    void FindContactPages(const QString &ASource);
    // Fetches and scans every entry of ContactPagesList in order.
    void ExtractEmails();
    // Adds the new addresses of a page to EmailList.
    void ExtractEmailsFromPage(const QString &ASource);

    // The base of relative links in the plain search: the address the place gives, not where
    // redirects ended (the thorough search resolves against the latter).
    QString WebsiteUrl;
    QStringList EmailList;
    QStringList ContactPagesList;
    const QStringList lAnchors;
    const QStringList lURLs;
    // Found by the thorough search only.
    QString Phone;

private:
    // Everything a harvest takes from one page it read at url.
    void scanPage(const QString &page, const QUrl &url);
    // The thorough search's reading of a page (or of what its scripts made of it).
    void scanThoroughly(const QString &page);

    const bool m_extractEmails;
    const bool m_thorough;
    const QString m_delimiter;
    const RedirectedPageFetcher m_fetch;
    const StopCheck m_shouldStop;
    const StatusReporter m_showStatus;
    ScriptRunner *const m_scriptRunner;
    // Every profile of each network, in the order found (thorough search only).
    ProfileCandidates m_profileCandidates;
    // The page each address of EmailList was first found on, by its case-folded form.
    QHash<QString, QString> m_emailPages;
};
