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

// The placeholder names of staff addresses in many languages ("vorname.nachname"), whose parts
// may be joined by ".", "_", "-" or nothing; a sample at any domain.
struct SampleName
{
    QString first;
    QString last;
};
const QList<SampleName> &sampleNames();

// A sample address: at a sample domain of the table (with a sample local part where the rule
// asks for one), a placeholder name at any domain, or a syntax example ("user@host.com": a sample
// local part at a domain named like a part of the syntax).
bool isPlaceholderAddress(QStringView address);
// An error tracker's key: 32 hexadecimal digits, at any host.
bool isTrackerId(QStringView address);
// A mailing-list archive's message id: 12 or more digits and a dot at the start, or a random
// part of 5 to 8 letters and digits (a digit among them) at a host below a registrable domain
// whose first label ends in digits.
bool isMessageId(QStringView address);
// The sink of "/dev/null@...": a null local part.
bool isNullDevice(QStringView address);
// The address without the digits of a neighbouring phone or fax number run into it
// ("462769info@shop.de" gives "info@shop.de"), where what is left is a role box; else as given.
QString withoutGluedDigits(const QString &address);
// Whether the thorough search lists an address the scanner found: its domain has a registrable
// part under a known public suffix, and it is no placeholder, tracker id, message id or null.
bool isContactAddress(QStringView address);

// The thorough search's reading of a page: the scanner's addresses and the hidden ones
// (HiddenEmails.h), form fields' hints and samples left out, then only those isContactAddress
// lets through, with phone digits run into a role box taken off, appended to EmailList unless
// it holds them already (letter case ignored).
void ExtractContactEmailsFromPage(QStringList &EmailList, const QString &ASource);

// The page with what forms show as hints and samples blanked out (same length): every
// placeholder attribute, and the value of a visible text, e-mail or search input that holds a
// sample address. The addresses a form offers (a recipient list's options, hidden recipient and
// payment fields, a prefilled real address) stay.
QString withoutFormFieldValues(const QString &page);
