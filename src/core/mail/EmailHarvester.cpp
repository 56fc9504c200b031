#include "EmailHarvester.h"

#include "mail/ContactPages.h"
#include "mail/EmailScanner.h"
#include "text/UUtilities.h"

EmailHarvester::EmailHarvester(const QString &websiteUrl, HarvestRules rules, PageFetcher fetch,
    StopCheck shouldStop, StatusReporter showStatus)
    : WebsiteUrl(websiteUrl)
    , lAnchors(std::move(rules.lAnchors))
    , lURLs(std::move(rules.lURLs))
    , m_extractEmails(rules.cExtractEmails)
    , m_delimiter(std::move(rules.eDelimiter))
    , m_fetch(std::move(fetch))
    , m_shouldStop(std::move(shouldStop))
    , m_showStatus(std::move(showStatus))
{ }

QString EmailHarvester::GetEmailsFromWebsite(const QString &AWebsiteURL)
{
    EmailList.clear();
    ContactPagesList.clear();
    if (m_shouldStop())
        return {};
    QString page;
    if (!m_fetch(AWebsiteURL, page) || m_shouldStop())
        return {};
    FindContactPages(page);
    if (m_shouldStop())
        return {};
    if (m_extractEmails) {
        m_showStatus(QStringLiteral("Emails..."));
        ExtractEmailsFromPage(page);
        ExtractEmails();
    }
    if (m_shouldStop())
        return {};
    SortUnique(EmailList);
    return joinEmails(EmailList, m_delimiter);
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
        if (m_fetch(entry, page)) {
            m_showStatus(QStringLiteral("Emails..."));
            ExtractEmailsFromPage(page);
        }
    }
}

void EmailHarvester::ExtractEmailsFromPage(const QString &ASource)
{
    ::ExtractEmailsFromPage(EmailList, ASource);
}
