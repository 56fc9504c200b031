// Pages of any shape through the thorough search's rules: what it lists is each a contact address
// by its own rules, once (letter case ignored); the page with its forms' hints and samples blanked
// keeps its length and changes only to blanks; taking glued digits off leaves a whole address.
#include "mail/AddressRules.h"
#include "mail/EmailScanner.h"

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
    QStringList listed;
    ExtractContactEmailsFromPage(listed, text);
    QSet<QString> seen;
    for (const QString &address : std::as_const(listed)) {
        check(isWholeAddress(address) && isContactAddress(address), "a listed text is no contact");
        check(!seen.contains(address.toLower()), "an address listed twice");
        seen.insert(address.toLower());
        check(isWholeAddress(withoutGluedDigits(address)), "glued digits taken off badly");
    }
    const QString blanked = withoutFormFieldValues(text);
    check(blanked.size() == text.size(), "blanking changed the length");
    for (qsizetype i = 0; i < text.size(); ++i)
        check(blanked[i] == text[i] || blanked[i] == QLatin1Char(' '), "blanking wrote a character");
    return 0;
}
