#pragma once

#include <QString>
#include <QStringList>

// Scans a page for href attributes (any tag, double or single quotes, any letter case) and adds
// to ContactPagesList every link whose anchor text holds a keyword of lAnchors or whose address
// holds a keyword of lURLs, unless the list holds it already (letter case ignored). Then every
// non-empty entry of the list is made a full address: one leading "/" is dropped, and an entry
// without "http://" or "https://" is put behind WebsiteUrl and "/".
void FindContactPages(const QString &ASource, const QStringList &lAnchors, const QStringList &lURLs,
    const QString &WebsiteUrl, QStringList &ContactPagesList);

class QUrl;

// The keywords of the thorough search, for anchor texts and addresses alike: the fourteen of
// the plain search, then the names contact pages have in other languages and in legal notices.
QStringList thoroughContactKeywords();

// At most this many contact pages are fetched from one site in the thorough search.
constexpr qsizetype kMaxThoroughContactPages = 12;

// The contact pages of the thorough search: the links of the page (href attributes, as
// FindContactPages reads them) whose anchor text holds a keyword of anchorKeywords or whose
// address holds one of urlKeywords, resolved against the page's final address by RFC 3986, on
// the same site (same host, a leading "www." ignored, http or https), never mail, telephone,
// script, data or fragment links nor files by their extension, each once (letter case ignored),
// at most kMaxThoroughContactPages: those that name a contact page in address or anchor text
// first, then the others, each group in page order.
QStringList chooseContactPages(const QString &page, const QUrl &finalUrl,
    const QStringList &anchorKeywords, const QStringList &urlKeywords);
