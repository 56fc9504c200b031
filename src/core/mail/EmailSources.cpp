/*
 * Keeps the list of page addresses in step with the list of e-mail addresses: entry n of one
 * belongs to entry n of the other. Both lists use the separator that separatorOf derives from the
 * delimiter setting, so splitting and joining must be given the same setting. Page addresses pass
 * through listSafeUrl before they are joined, since a bare separator inside one would shift all
 * later pairs.
 */
#include "EmailSources.h"

#include "mail/EmailScanner.h"

#include <QUrl>

namespace {

QChar separatorOf(const QString &delimiter)
{
    // As joinEmails joins them.
    return delimiter == QLatin1String(",") ? QLatin1Char(';') : QLatin1Char(',');
}

} // namespace

QString listSafeUrl(const QUrl &page)
{
    QString text = QString::fromUtf8(page.toEncoded());
    text.replace(QLatin1Char(','), QLatin1String("%2C"));
    text.replace(QLatin1Char(';'), QLatin1String("%3B"));
    return text;
}

QStringList listedAddresses(const QString &email, const QString &delimiter)
{
    QStringList addresses;
    for (const QString &part : email.split(separatorOf(delimiter), Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

void fillDirectoryEmailSources(LeadRow &row, const QString &delimiter)
{
    if (!row[ColEmailSource].isEmpty())
        return;
    // One copy of the details link per address: three addresses give three equal entries.
    const qsizetype count = listedAddresses(row[ColEmail], delimiter).size();
    if (count == 0)
        return;
    if (row[ColDetailsLink].isEmpty())
        return;
    const QString details = listSafeUrl(QUrl(row[ColDetailsLink]));
    row[ColEmailSource] = joinEmails(QStringList(count, details), delimiter);
}

QString keptEmailSources(const QStringList &addresses, const QString &sources,
    const QStringList &kept, const QString &delimiter)
{
    if (sources.isEmpty())
        return {};
    // Empty parts stay in, as dropping one would move later pages to the wrong address.
    const QStringList pages = sources.split(separatorOf(delimiter));
    QStringList keptPages;
    qsizetype from = 0;
    for (const QString &address : kept) {
        const qsizetype at = addresses.indexOf(address, from);
        if (at < 0)
            continue;
        keptPages.append(pages.value(at).trimmed());
        // Searching on behind the last match pairs a repeated address with its own page; kept must
        // therefore follow the order of addresses.
        from = at + 1;
    }
    return joinEmails(keptPages, delimiter);
}
