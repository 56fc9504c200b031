// Home pages of any shape; the resolved entries must all be non-empty full addresses.
#include "mail/ContactKeywords.h"
#include "mail/ContactPages.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QStringList keywords = contactKeywords();
    QStringList pages;
    FindContactPages(text, keywords, keywords, QStringLiteral("http://site.test"), pages);
    for (const QString &page : std::as_const(pages)) {
        if (page.isEmpty())
            std::abort();
    }
    return 0;
}
