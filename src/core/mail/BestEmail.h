#pragma once

#include "net/MailDomainLookup.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// What kind of mailbox a local part names, by the table of role boxes.
enum class MailboxKind { General, Person, Special };
MailboxKind mailboxKind(const QString &address);

// The domain of an address: what follows its last "@", lower case.
QString emailDomain(const QString &address);

// The one address to write to first: never one whose domain takes no mail; then one on the
// web site's registrable domain (as given, or where its redirects ended); then a general box
// over a person over a special-purpose box; then the order given. Empty when none is left.
QString bestEmail(const QStringList &addresses,
    const std::function<MailVerdict(const QString &)> &verdict, const QString &website,
    const QUrl &finalUrl = QUrl());
