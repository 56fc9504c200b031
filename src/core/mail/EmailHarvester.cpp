#include "EmailHarvester.h"

#include "mail/AddressRules.h"
#include "mail/ContactPages.h"
#include "mail/EmailScanner.h"
#include "mail/EmailSources.h"
#include "mail/HiddenEmails.h"
#include "settings/Settings.h"
#include "text/UUtilities.h"

#include <QScopeGuard>

HarvestRules harvestRulesOf(const Settings &settings, ScriptRunner *scriptRunner)
{
    HarvestRules rules;
    rules.cExtractEmails = settings.cExtractEmails;
    rules.eDelimiter = settings.eDelimiter;
    rules.cThoroughSearch = settings.cThoroughSearch;
    if (rules.cThoroughSearch) {
        rules.lAnchors = thoroughContactKeywords();
        rules.lURLs = rules.lAnchors;
        if (settings.cRunScripts)
            rules.scriptRunner = scriptRunner;
    }
    return rules;
}

EmailHarvester::EmailHarvester(const QString &websiteUrl, HarvestRules rules, PageFetcher fetch,
    StopCheck shouldStop, StatusReporter showStatus)
    : EmailHarvester(
        websiteUrl, std::move(rules),
        [fetch = std::move(fetch)](const QString &url, QString &page, QUrl *finalUrl) {
            // A fetcher that cannot tell about redirects: the page is taken as its own address.
            if (finalUrl)
                *finalUrl = QUrl(url);
            return fetch(url, page);
        },
        std::move(shouldStop), std::move(showStatus))
{ }

EmailHarvester::EmailHarvester(const QString &websiteUrl, HarvestRules rules,
    RedirectedPageFetcher fetch, StopCheck shouldStop, StatusReporter showStatus)
    : WebsiteUrl(websiteUrl)
    , lAnchors(std::move(rules.lAnchors))
    , lURLs(std::move(rules.lURLs))
    , m_extractEmails(rules.cExtractEmails)
    , m_thorough(rules.cThoroughSearch)
    , m_delimiter(std::move(rules.eDelimiter))
    , m_fetch(std::move(fetch))
    , m_shouldStop(std::move(shouldStop))
    , m_showStatus(std::move(showStatus))
    , m_scriptRunner(rules.scriptRunner)
{ }

SiteHarvest EmailHarvester::harvest(const QString &AWebsiteURL)
{
    EmailList.clear();
    m_emailPages.clear();
    ContactPagesList.clear();
    m_profileCandidates = {};
    Phone.clear();
    if (m_shouldStop())
        return {};
    QString page;
    QUrl finalUrl;
    if (!m_fetch(AWebsiteURL, page, &finalUrl) || m_shouldStop())
        return {};
    if (m_thorough) {
        // Links on the page are relative to where it was finally read, not to where it was
        // asked for.
        if (!finalUrl.isValid() || finalUrl.isEmpty())
            finalUrl = QUrl(AWebsiteURL);
        ContactPagesList = chooseContactPages(page, finalUrl, lAnchors, lURLs);
    } else {
        FindContactPages(page);
    }
    if (m_shouldStop())
        return {};
    if (m_extractEmails) {
        m_showStatus(QStringLiteral("Emails..."));
        scanPage(page, finalUrl.isValid() && !finalUrl.isEmpty() ? finalUrl : QUrl(AWebsiteURL));
        ExtractEmails();
    }
    if (m_shouldStop())
        return {};
    SortUnique(EmailList);
    SiteHarvest result;
    result.emails = joinEmails(EmailList, m_delimiter);
    QStringList pages;
    pages.reserve(EmailList.size());
    for (const QString &address : std::as_const(EmailList))
        pages.append(m_emailPages.value(address.toCaseFolded()));
    result.emailSources = joinEmails(pages, m_delimiter);
    // The first profile of each network found, as the candidates keep them in order.
    for (size_t network = 0; network < m_profileCandidates.size(); ++network)
        result.profiles[network] = m_profileCandidates[network].isEmpty()
            ? QString()
            : m_profileCandidates[network].first().profile;
    result.phone = Phone;
    result.profileCandidates = m_profileCandidates;
    result.finalUrl = finalUrl;
    return result;
}

QString EmailHarvester::GetEmailsFromWebsite(const QString &AWebsiteURL)
{
    return harvest(AWebsiteURL).emails;
}

void EmailHarvester::FindContactPages(const QString &ASource)
{
    ::FindContactPages(ASource, lAnchors, lURLs, WebsiteUrl, ContactPagesList);
}

void EmailHarvester::ExtractEmails()
{
    const qsizetype count = ContactPagesList.size();
    for (qsizetype i = 0; i < count && i < ContactPagesList.size(); ++i) {
        const QString entry = ContactPagesList.at(i);
        if (entry.isEmpty())
            continue;
        if (m_shouldStop())
            break;
        QString page;
        QUrl finalUrl;
        if (m_fetch(entry, page, &finalUrl)) {
            m_showStatus(QStringLiteral("Emails..."));
            scanPage(page, finalUrl.isValid() && !finalUrl.isEmpty() ? finalUrl : QUrl(entry));
        }
    }
}

void EmailHarvester::ExtractEmailsFromPage(const QString &ASource)
{
    ::ExtractEmailsFromPage(EmailList, ASource);
}

void EmailHarvester::scanPage(const QString &page, const QUrl &url)
{
    const qsizetype known = EmailList.size();
    const auto notePage = qScopeGuard([this, known, &url] {
        const QString source = listSafeUrl(url);
        for (qsizetype i = known; i < EmailList.size(); ++i) {
            const QString key = EmailList.at(i).toCaseFolded();
            if (!m_emailPages.contains(key))
                m_emailPages.insert(key, source);
        }
    });
    if (!m_thorough) {
        ExtractEmailsFromPage(page);
        return;
    }
    scanThoroughly(page);
    if (m_scriptRunner && mayWriteText(page) && !m_shouldStop()) {
        const QString rendered
            = m_scriptRunner->renderedText(page, url, [this] { return m_shouldStop(); });
        if (!rendered.isEmpty())
            scanThoroughly(rendered);
    }
}

void EmailHarvester::scanThoroughly(const QString &page)
{
    ExtractContactEmailsFromPage(EmailList, page);
    addProfileCandidates(m_profileCandidates, page);
    if (Phone.isEmpty())
        Phone = firstPhoneLink(page);
}
