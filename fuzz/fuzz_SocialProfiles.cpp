// Pages of any shape, and the same bytes read as OpenStreetMap tags ("key=value" lines): every
// profile taken from a page is in its written form, which reads back as itself; the profile
// chosen among a page's candidates is one of them and never a person's.
#include "mail/SocialProfiles.h"

#include <QHash>
#include <QString>
#include <algorithm>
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

    ProfileCandidates candidates;
    addProfileCandidates(candidates, text);
    for (int n = 0; n < kSocialNetworkCount; ++n) {
        const QList<ProfileCandidate> &list = candidates[size_t(n)];
        const QString chosen = chooseProfile(list, u"www.hofladen-sonne.de", u"Sonne");
        if (chosen.isEmpty())
            continue;
        const bool fromList = std::any_of(list.begin(), list.end(),
            [&chosen](const ProfileCandidate &c) { return c.profile == chosen && !c.person; });
        if (!fromList) {
            std::fprintf(stderr, "a chosen profile that is no candidate or a person's\n");
            std::abort();
        }
    }

    QHash<QString, QString> tags;
    for (const QString &line : text.split(QLatin1Char('\n')))
        tags.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    profilesFromTags([&tags](const QString &key) { return tags.value(key); });
    return 0;
}
