#include "EmailHarvester.h"

#include "mail/ContactPages.h"
#include "mail/EmailScanner.h"
#include "net/PageDownloader.h"
#include "search/SearchSession.h"
#include "settings/Settings.h"
#include "text/UUtilities.h"

QString GetEmailsFromWebsite(SearchSession &session, const QString &AWebsiteURL)
{
    session.EmailList.clear();
    session.ContactPagesList.clear();
    if (session.flags.ShouldStop)
        return {};
    QString page;
    if (!session.IdHTTP1().DownloadURL(AWebsiteURL, page, false) || session.flags.ShouldStop)
        return {};
    FindContactPages(session, page);
    if (session.flags.ShouldStop)
        return {};
    if (session.settings().cExtractEmails) {
        session.setStatusText(0, QStringLiteral("Emails..."));
        ExtractEmailsFromPage(session, page);
        ExtractEmails(session);
    }
    if (session.flags.ShouldStop)
        return {};
    SortUnique(session.EmailList);
    return joinEmails(session.EmailList, session.settings().eDelimiter);
}

void FindContactPages(SearchSession &session, const QString &ASource)
{
    FindContactPages(
        ASource, session.lAnchors, session.lURLs, session.WebsiteUrl, session.ContactPagesList);
}

void ExtractEmails(SearchSession &session)
{
    const qsizetype count = session.ContactPagesList.size();
    for (qsizetype i = 0; i < count && i < session.ContactPagesList.size(); ++i) {
        const QString entry = session.ContactPagesList.at(i);
        if (entry.isEmpty())
            continue;
        if (session.flags.ShouldStop)
            break;
        QString page;
        if (session.IdHTTP1().DownloadURL(entry, page, false)) {
            session.setStatusText(0, QStringLiteral("Emails..."));
            ExtractEmailsFromPage(session, page);
        }
    }
}

void ExtractEmailsFromPage(SearchSession &session, const QString &ASource)
{
    ExtractEmailsFromPage(session.EmailList, ASource);
}
