/*
 * Makes up the rows that the benchmarks load and reads the process's own status figures as text. A
 * row depends on nothing but its index, one random number and the two given texts, so a fixed seed
 * brings the same data back in each run. Values built from the index differ from row to row, while
 * remainders of the random number decide which optional ones stay empty.
 */
#pragma once

#include "places/PackedLead.h"
#include "places/ResultColumns.h"

#include <QFile>
#include <QString>

// One row as a search gives it: the business values of place i, some of them empty, drawn from
// the random number n.
inline void fillBenchRow(
    LeadRow &row, int i, quint32 n, const QString &category, const QString &location)
{
    row[ColCategory] = category;
    row[ColLocation] = location;
    row[ColBusinessName] = QStringLiteral("Business %1 %2").arg(n % 99991).arg(i);
    row[ColReviews] = QString::number(n % 5000);
    // Empty when n is a multiple of 7. The empty string is assigned too, because a caller may fill
    // the same row object again and would otherwise keep the previous value.
    row[ColCheckins] = (n % 7) ? QString::number(n % 100000) : QString();
    row[ColAddress] = QStringLiteral("%1 Main Street").arg(n % 9000);
    row[ColCity] = QStringLiteral("Springfield");
    row[ColState] = QStringLiteral("IL");
    row[ColZipCode] = QStringLiteral("627%1").arg(n % 100, 2, 10, QLatin1Char('0'));
    row[ColCountry] = QStringLiteral("United States");
    // Built from columns set above, so it must follow them; n = 12345 gives "3345 Main Street,
    // Springfield, IL 62745".
    row[ColFullAddress] = row[ColAddress] + QStringLiteral(", ") + row[ColCity]
        + QStringLiteral(", ") + row[ColState] + QLatin1Char(' ') + row[ColZipCode];
    row[ColPhone] = (n % 3)
        ? QStringLiteral("+1 217-555-%1").arg(n % 10000, 4, 10, QLatin1Char('0'))
        : QString();
    // One n in four gives an address, and those n are even, so a row with an e-mail has no
    // website.
    row[ColEmail] = (n % 4) ? QString() : QStringLiteral("info@business%1.example").arg(i);
    row[ColWebsite] = (n % 2) ? QStringLiteral("http://www.business%1.example/").arg(i) : QString();
    row[ColLatitude] = QStringLiteral("39.%1").arg(n % 1000000);
    row[ColLongitude] = QStringLiteral("-89.%1").arg(n % 999999);
    row[ColMapLink] = QStringLiteral("https://maps.google.com/?q=") + row[ColFullAddress];
    row[ColDetailsLink] = QStringLiteral("https://www.facebook.com/%1?sk=info").arg(100000000 + i);
    row[PlaceIdValue] = QString::number(100000000 + i);
}

// A line of /proc/self/status ("VmHWM", "VmRSS", ...) as it stands there, without the key.
inline QString statusValue(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    // The colon keeps a key from matching a longer one that begins the same way.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromLatin1(line.mid(prefix.size()).trimmed());
    }
    return {};
}
