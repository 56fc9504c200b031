#pragma once

#include "places/PackedLead.h"

#include <QString>
#include <QStringList>

class QUrl;

// Where each listed address came from ("Email Source"): one page address per address of
// Email, in the same order and joined the same way.

// A page's address as Email Source lists it. The characters that join addresses ("," and ";")
// are percent-encoded, so that a page address never splits in two.
QString listSafeUrl(const QUrl &page);

// The addresses of an Email value, as joined with this delimiter setting.
QStringList listedAddresses(const QString &email, const QString &delimiter);

// Gives the addresses that came without a page (those the directory carries) the place's
// details link, which is where the directory shows them. A row whose sources are already
// there is left alone.
void fillDirectoryEmailSources(LeadRow &row, const QString &delimiter);

// Email Source after Email lost some of its addresses: the sources of those kept, in order.
QString keptEmailSources(const QStringList &addresses, const QString &sources,
    const QStringList &kept, const QString &delimiter);
