#pragma once

#include <QList>
#include <QString>

class QIODevice;
class ResultModel;

// The two exports of fixed layout that other programs take in without mapping columns by hand.
// delimiter is the setting by which the addresses of Email and Email Source are joined.

// HubSpot's companies import: UTF-8 with a byte-order mark, CRLF, every field in double quotes,
// comma-separated (HubSpot's importer takes no other), the header in the names HubSpot maps by
// itself: "Company name", "Company Domain Name" (the web site's registrable domain, empty for a
// network's), "Website URL", "Phone Number" (International Phone, else Phone), "Street Address",
// "City", "State/Region", "Postal Code", "Country/Region", "Facebook Company Page", "LinkedIn
// Company Page", "Twitter Handle" (the X profile's handle), then "Email" (the address to write
// to first: Best Email, else the first of Email; HubSpot keeps one address a record) and
// "Email Source" (the page that address was found on). The formula guard as in writeRecords.
bool writeHubSpotCompanies(QIODevice &out, const ResultModel &model, const QList<int> &rows,
    const QString &delimiter, bool guardFormulas);

// vCard 4.0 (RFC 6350), one card per row, UTF-8, CRLF, lines folded at 75 octets (never inside
// a character): KIND:org, FN and ORG (the business name), EMAIL for each address of Email (the
// Best Email first with PREF=1; none of Undeliverable), TEL as a tel: URI of International
// Phone, ADR from the address parts, URL (the web site), GEO (a geo: URI), NOTE naming the page
// each address came from, and the profiles as SOCIALPROFILE with SERVICE-TYPE (RFC 9554).
bool writeVCards(
    QIODevice &out, const ResultModel &model, const QList<int> &rows, const QString &delimiter);

// One content line of a vCard folded as RFC 6350 3.2 asks: at most 75 octets a line, CRLF and
// one space before each continuation, no UTF-8 sequence split. Ends with CRLF.
QByteArray foldVCardLine(const QString &line);

// A text value escaped as RFC 6350 3.4 asks: backslash, comma and semicolon with a backslash
// before them, a line break as "\n".
QString escapeVCardText(const QString &text);
