// Pages of any shape: whatever the decoders make of them, every address listed is an address by
// the pattern and no junk, the decoded view is never longer than the page, written-out addresses
// (in brackets, in words of several languages, as instructions) obey the same rule, stand under
// a known public suffix and come each once, and Joomla's cloaks give whole addresses,
// each once (letter case ignored).
#include "mail/EmailScanner.h"
#include "mail/HiddenEmails.h"
#include "mail/PublicSuffix.h"

#include <QSet>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList list;
    ExtractEmailsFromPage(list, text);
    ExtractHiddenEmailsFromPage(list, text);
    for (const QString &address : std::as_const(list))
        check(isWholeAddress(address) && !isJunkAddress(address), "a listed text is no address");
    QSet<QString> seen;
    for (const QString &address : writtenOutEmails(text)) {
        check(
            isWholeAddress(address) && !isJunkAddress(address), "a written-out text is no address");
        check(!registrableDomain(address.section(QLatin1Char('@'), -1)).isEmpty(),
            "a written-out address under no known suffix");
        check(!seen.contains(address), "a written-out address given twice");
        seen.insert(address);
    }
    QSet<QString> cloaked;
    for (const QString &address : joomlaCloakAddresses(text)) {
        check(isWholeAddress(address) && !isJunkAddress(address), "a cloak gave no address");
        check(!cloaked.contains(address.toLower()), "a cloak's address given twice");
        cloaked.insert(address.toLower());
    }
    check(decodedView(text).size() <= text.size(), "the decoded view grew");
    const QString phone = firstPhoneLink(text);
    check(phone == phone.trimmed(), "the phone is not trimmed");
    return 0;
}
