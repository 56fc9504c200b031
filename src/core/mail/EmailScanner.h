#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

class QRegularExpression;

// The e-mail pattern of the harvester, compiled once for the whole program.
const QRegularExpression &emailPattern();

// Every match of the pattern in text, leftmost and non-overlapping, each search starting where
// the previous match ended, as one pass of the plain expression over the whole text would give.
// Each match is read around its "@" without running the expression, which keeps the cost linear
// where a plain pass would retry every start in a long run.
void forEachEmailMatch(QStringView text, const std::function<void(QStringView)> &onMatch);
QStringList emailMatches(QStringView text);

// The same matches from one plain pass of the expression over the whole text (for comparison).
QStringList plainEmailMatches(const QString &text);

// Whether text is, as a whole, an address by the pattern.
bool isWholeAddress(QStringView text);

// Matches that look like addresses but that no one writes to: image and script names
// ("logo@2x.png", "bootstrap@5.3.0"), documentation domains, error-tracker ids.
bool isJunkAddress(QStringView address);

// The address a match at position start of text stands for: an escape that ran into it
// ("\u003cinfo@shop.de", "%20info@shop.de") is cut off, and what is left must still be an
// address by the pattern and no junk. Empty when nothing worth listing is left.
QStringView listedAddress(QStringView text, qsizetype start, QStringView match);

// Appends every address found in ASource that EmailList does not hold yet (letter case
// ignored, so the first form seen stays), junk left out. Never clears the list.
void ExtractEmailsFromPage(QStringList &EmailList, const QString &ASource);

// Appends address to EmailList unless the list holds it already (letter case ignored).
void addEmail(QStringList &EmailList, const QString &address);

// The addresses of one place joined in list order: ";" when the export delimiter is exactly ",",
// else ",".
QString joinEmails(const QStringList &emails, const QString &delimiter);
