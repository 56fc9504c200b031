// Place objects and whole answer pages: cutting the items and reading every field of each.
#include "sources/graph/PlaceParser.h"
#include "sources/graph/PlaceSearch.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    parsePlaceFields(text);
    for (const QString &item : placeItems(text))
        parsePlaceFields(item);
    QString cursor;
    pageCursor(text, cursor);
    QStringList emails;
    emailsFromDetailsPage(emails, text, QStringLiteral(","));
    return 0;
}
