#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// The rules of the thorough search for what is a contact address, beyond the scanner's junk
// rules: a domain under a known public suffix, no sample address, no tracker or message id.

// One row of the sample addresses that pages show in forms and instructions.
struct PlaceholderRule
{
    // The registrable domain ("beispiel.de") or, ending in ".*", its name under any public
    // suffix ("example.*" is example.com, example.co.uk, ...).
    QString domain;
    // The address counts as a sample only with one of the sample local parts; else with any.
    bool onlySampleLocalParts = false;
};

// The sample domains, in the order they are checked.
const QList<PlaceholderRule> &placeholderRules();
// The local parts that sample addresses use ("your", "max.mustermann", ...), in lower case.
const QStringList &sampleLocalParts();

bool isPlaceholderAddress(QStringView address);
// An error tracker's key: 32 hexadecimal digits, at any host.
bool isTrackerId(QStringView address);
// A mailing-list archive's message id: 12 or more digits and a dot at the start.
bool isMessageId(QStringView address);
// Whether the thorough search lists an address the scanner found: its domain has a registrable
// part under a known public suffix, and it is no placeholder, tracker id or message id.
bool isContactAddress(QStringView address);

// The thorough search's reading of a page: the scanner's addresses and the hidden ones
// (HiddenEmails.h), form fields' values left out, then only those isContactAddress lets
// through, appended to EmailList unless it holds them already (letter case ignored).
void ExtractContactEmailsFromPage(QStringList &EmailList, const QString &ASource);

// The page with the values of form fields' placeholder and value attributes blanked out (same
// length), so that no scanner reads the samples and echoes that forms hold.
QString withoutFormFieldValues(const QString &page);
