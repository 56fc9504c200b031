// Home pages of any shape: at most twelve pages, each once, all of the site's own host (a
// leading "www." aside) over http or https, none of them the home page.
#include "mail/ContactPages.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static const QStringList keywords = thoroughContactKeywords();
    static const QUrl home(QStringLiteral("https://www.site.test/shop/index.html"));
    const QStringList pages = chooseContactPages(text, home, keywords, keywords);
    QSet<QString> seen;
    bool ok = pages.size() <= kMaxThoroughContactPages;
    for (const QString &page : pages) {
        const QUrl url(page);
        QString host = url.host();
        if (host.startsWith(QLatin1String("www.")))
            host = host.mid(4);
        ok = ok && host == QLatin1String("site.test")
            && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            && !seen.contains(page.toLower()) && url != home;
        seen.insert(page.toLower());
    }
    if (!ok) {
        std::fprintf(stderr, "a page of another site, a repeat or too many pages\n");
        std::abort();
    }
    return 0;
}
