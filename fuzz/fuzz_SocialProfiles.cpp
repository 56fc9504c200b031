// Pages of any shape, and the same bytes read as OpenStreetMap tags ("key=value" lines): every
// profile taken from a page is in its written form, which reads back as itself.
#include "mail/SocialProfiles.h"

#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    SocialProfiles profiles;
    addProfileLinks(profiles, text);
    for (int n = 0; n < kSocialNetworkCount; ++n) {
        const QString &profile = profiles[size_t(n)];
        if (profile.isEmpty())
            continue;
        SocialNetwork network;
        const bool written = profile.startsWith(QLatin1String("https://"))
            && !profile.endsWith(QLatin1Char('/')) && !profile.contains(QLatin1Char('?'))
            && !profile.contains(QLatin1Char('#'));
        if (!written || normalizedProfile(profile, &network) != profile || int(network) != n) {
            std::fprintf(stderr, "a profile not in its written form\n");
            std::abort();
        }
    }

    QHash<QString, QString> tags;
    for (const QString &line : text.split(QLatin1Char('\n')))
        tags.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    profilesFromTags([&tags](const QString &key) { return tags.value(key); });
    return 0;
}
