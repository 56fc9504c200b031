// The scanner must find exactly the matches of one plain pass of the expression.
#include "mail/EmailScanner.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QStringList list;
    ExtractEmailsFromPage(list, text);
    // The plain pass can take quadratic time on long runs; compare on moderate inputs only.
    if (size <= 4096 && emailMatches(text) != plainEmailMatches(text)) {
        std::fprintf(stderr, "scanner and plain pass differ\n");
        std::abort();
    }
    return 0;
}
