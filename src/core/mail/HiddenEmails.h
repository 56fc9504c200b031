#pragma once

#include "mail/WrittenOutEmails.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The ways sites hide their addresses from robots, undone. Every function here reads a page in
// one pass (time in proportion to its length), and an address counts only when the decoded text
// is, as a whole, an address by the scanner's pattern and no junk.

// The page with character references (decimal, hexadecimal and the named ones that addresses
// use), and the \uXXXX and \xXX escapes of scripts, replaced by their characters. Everything
// else stays as it is.
QString decodedView(QStringView page);

// Cloudflare's e-mail protection: the first byte of the hexadecimal text is the key, every
// following byte XOR the key is a byte of the address in UTF-8. Empty for text that is no such
// encoding.
QString decodeCloudflareEmail(QStringView hex);

// The addresses that the page hides: those of its decoded view, of its mail links with
// percent-escapes (cut at "?"), of Cloudflare's protected links and data-cfemail attributes,
// those written out in words (WrittenOutEmails.h), then those
// percent-escaped in any link, TYPO3's encrypted mail links, addresses the page marks as ROT13,
// Joomla's cloaks, and written-out addresses whose parts sit in elements of their own, in that
// order.
// Appended to EmailList unless it holds them already (letter case ignored).
void ExtractHiddenEmailsFromPage(QStringList &EmailList, const QString &ASource);

// TYPO3's encrypted mail link ("nbjmup+jogpAtipq/ef"): each character shifted back within its
// range ("+" to ":", "@" to "Z", "a" to "z") by the offset that makes the text begin with
// "mailto:"; the address behind it (cut at "?"), or empty when no offset gives one.
QString decodeTypo3Mailto(QStringView encrypted);

QString decodeRot13(QStringView text);

// The addresses of Joomla's e-mail cloaks, read from the page's source wherever they stand (also
// where no browser runs them): each "var addyNNN = '...' + '...';" and "addyNNN = addyNNN + ...;"
// concatenation of literals and the cloak's earlier variables, its character references decoded,
// "mailto:" and a query taken off; in page order, each once.
QStringList joomlaCloakAddresses(QStringView source);

// The page's text with its tags taken out: a tag that lives inside a line of text ("span", "b",
// "a", ...) leaves nothing, any other tag a blank, so that words split by markup join up again.
QString textWithoutTags(QStringView page);

// The first tel: link of a page, percent-decoded and trimmed; empty when there is none.
QString firstPhoneLink(QStringView page);
