// Pages of any shape: whatever the decoders make of them, every address listed is an address by
// the pattern and no junk, the decoded view is never longer than the page, and written-out
// addresses obey the same rule.
#include "mail/EmailScanner.h"
#include "mail/HiddenEmails.h"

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
    for (const QString &address : writtenOutEmails(text))
        check(
            isWholeAddress(address) && !isJunkAddress(address), "a written-out text is no address");
    check(decodedView(text).size() <= text.size(), "the decoded view grew");
    const QString phone = firstPhoneLink(text);
    check(phone == phone.trimmed(), "the phone is not trimmed");
    return 0;
}
