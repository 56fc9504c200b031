#include "PublicSuffix.h"

#include "text/AsciiScan.h"

#include <QUrl>
#include <libpsl.h>

#include <cstring>

namespace {

// The newer of the list built into libpsl and the system's copy (Debian's publicsuffix), loaded
// once; read-only afterwards, so threads share it.
const psl_ctx_t *suffixList()
{
    static const psl_ctx_t *const list = [] {
        const psl_ctx_t *latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return list;
}

} // namespace

QString registrableDomain(QStringView host)
{
    const psl_ctx_t *list = suffixList();
    QString lower = AsciiScan::toLower(host.trimmed());
    while (lower.endsWith(QLatin1Char('.')))
        lower.chop(1);
    if (!list || lower.isEmpty())
        return {};
    // The list is matched label by label in its ASCII form, so a name in any script meets the
    // same rules as its punycode.
    const QByteArray ace = QUrl::toAce(lower);
    if (ace.isEmpty())
        return {};
    const char *registrable = psl_registrable_domain(list, ace.constData());
    if (!registrable)
        return {};
    const char *suffix = std::strchr(registrable, '.');
    if (!suffix
        || !psl_is_public_suffix2(list, suffix + 1, PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE))
        return {};
    // Given in punycode, answered in punycode; given in its own script, answered in it.
    if (ace == lower.toLatin1())
        return QString::fromLatin1(registrable);
    return QUrl::fromAce(QByteArray(registrable));
}

QString registrableName(QStringView host)
{
    const QString domain = registrableDomain(host);
    return domain.left(domain.indexOf(QLatin1Char('.')));
}
