// Place objects and whole answer pages: cutting the items and reading every field of each. The
// tidied links keep their shape whatever the object holds.
#include "sources/graph/PlaceParser.h"
#include "sources/graph/PlaceSearch.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const PlaceRecord &p)
{
    // The details link is always HTTPS and free of escapes.
    if (!p.BDetails.isEmpty()
        && (!p.BDetails.endsWith(QLatin1String("?sk=info"))
            || p.BDetails.contains(QLatin1String("http:")) || p.BDetails.contains(u'\\')))
        std::abort();
    // The website is one address with a scheme.
    if (!p.BWeb.isEmpty()
        && ((!p.BWeb.startsWith(QLatin1String("http://"))
                && !p.BWeb.startsWith(QLatin1String("https://")))
            || p.BWeb.contains(u' ')))
        std::abort();
    if (p.BMapLink.contains(u' ') || p.BMapLink.isEmpty() != p.BFAddress.isEmpty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    check(parsePlaceFields(text));
    for (const QString &item : placeItems(text))
        check(parsePlaceFields(item));
    QString cursor;
    pageCursor(text, cursor);
    QStringList emails;
    emailsFromDetailsPage(emails, text, QStringLiteral(","));
    return 0;
}
