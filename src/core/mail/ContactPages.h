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
