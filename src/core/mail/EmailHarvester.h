#pragma once

#include <QString>

class SearchSession;

// Website e-mail harvesting on the session's lists: the home page of a place's website and the
// contact-like pages it links to, one level deep.

// The addresses found on the website, sorted, distinct and joined; empty when none were found,
// the home page could not be fetched or the run was stopped.
QString GetEmailsFromWebsite(SearchSession &session, const QString &AWebsiteURL);
// Adds the contact-like links of a page to ContactPagesList, resolved against WebsiteUrl.
void FindContactPages(SearchSession &session, const QString &ASource);
// Fetches and scans every entry of ContactPagesList in order.
void ExtractEmails(SearchSession &session);
// Adds the new addresses of a page to EmailList.
void ExtractEmailsFromPage(SearchSession &session, const QString &ASource);
