#pragma once

#include "net/MailDomainLookup.h"

#include <QHash>
#include <QString>

// The verdicts of the mail-domain check, kept for a day next to the geocoding answers in the
// user's cache folder, so that a domain is asked again at most once a day. Unknown verdicts are
// never kept: the next run asks again. A file that cannot be used costs only time.
class MailDomainCache final
{
public:
    // path: the cache file; empty for $XDG_CACHE_HOME/Velmora/Quorvex/osm-geocoding.sqlite.
    explicit MailDomainCache(const QString &path = QString());

    // Every verdict kept less than a day ago, by domain.
    QHash<QString, MailVerdict> load() const;
    // Keeps these verdicts (unknown ones are left out) as of now, in one transaction.
    void keep(const QHash<QString, MailVerdict> &verdicts) const;

    static constexpr qint64 kKeptForMs = qint64(24) * 3600 * 1000;

private:
    QString m_path;
};
