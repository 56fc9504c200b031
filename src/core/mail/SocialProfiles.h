#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <functional>

// The networks whose profiles a lead shows, in the order of their columns.
enum class SocialNetwork : int { Facebook, Instagram, LinkedIn, X, YouTube, TikTok };
constexpr int kSocialNetworkCount = 6;

// One address per network, empty where none is known.
using SocialProfiles = std::array<QString, kSocialNetworkCount>;

// A link as a profile: "https://", the host in lower case, the path without a trailing "/", no
// query, no fragment; the network in *network. Empty for a link that is no profile: another
// host, one of the network's generic pages (a table for each: sharing, log-in, help, feeds,
// searches, single posts, events, groups, ...), or its bare home page. An old "#!/" address
// counts by its fragment, whatever page its path names; an item of a profile
// (".../CafeRoma/posts/1") counts as the profile.
QString normalizedProfile(QStringView link, SocialNetwork *network = nullptr);

// A profile a site links, and where: the site's own sits in its pages' header or footer, while
// a byline, an author box or a staff list shows people's.
struct ProfileCandidate
{
    QString profile;
    // Seen only among people, or a network's page for one person (LinkedIn's "/in/").
    bool person = false;
    // Seen in a page's header or footer (outside an article), not among people.
    bool framed = false;
};

// Every distinct profile of each network, in the order found.
using ProfileCandidates = std::array<QList<ProfileCandidate>, kSocialNetworkCount>;

// Adds the profiles that a page links (href attributes of any tag) to their network's list,
// each once, with where the page links them.
void addProfileCandidates(ProfileCandidates &candidates, QStringView page);

// The name a profile goes by: "cafe-roma" for facebook.com/cafe-roma, .../pages/cafe-roma/123,
// linkedin.com/company/cafe-roma or /showcase/cafe-roma, youtube.com/@cafe-roma or
// /c/cafe-roma; empty for a profile by number.
QString profileHandle(QStringView profile);

// The one profile of a network to show, never a person's: the first whose handle matches the
// site (its domain's registrable name, or the place's name, both with blanks and punctuation
// taken out: one holds the other); else the first in a page's header or footer; else, when the
// site links no person's profile of the network, the first; else none (a page of people's
// profiles lists none).
QString chooseProfile(
    const QList<ProfileCandidate> &candidates, QStringView siteHost, QStringView placeName);
// The same for profiles of which nothing more is known.
QString chooseProfile(const QStringList &candidates, QStringView siteHost, QStringView placeName);

// Fills each empty entry with the first profile of its network that the page links (href
// attributes of any tag), so that calling it for the home page and then for each contact page
// in the order fetched keeps the first found.
void addProfileLinks(SocialProfiles &profiles, QStringView page);

// The profiles of an OpenStreetMap place from its tags (tag gives a tag's value, empty when the
// place lacks it): "contact:facebook", else "facebook", and so on. A full address is written as
// normalizedProfile writes it; a bare handle (with or without "@") becomes the network's address
// for it, except that a LinkedIn handle is kept as written. Of several values separated by ";"
// the first counts.
SocialProfiles profilesFromTags(const std::function<QString(const QString &)> &tag);
