#include "PublicSuffix.h"

#include <QUrl>
#include <libpsl.h>

namespace {

const psl_ctx_t *suffixList()
{
    // The list the system keeps up to date, else the one built into the library.
    static const psl_ctx_t *const list = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

} // namespace

QString registrableDomain(const QString &host)
{
    QString name = host.trimmed().toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty() || !suffixList())
        return {};
    const char *domain = psl_registrable_domain(suffixList(), ace.constData());
    return domain ? QUrl::fromAce(QByteArray(domain)) : QString();
}
