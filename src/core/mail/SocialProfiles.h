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
// host, a share, login, help or post page, or the network's bare home page.
QString normalizedProfile(QStringView link, SocialNetwork *network = nullptr);

// Every distinct profile of each network, in the order found.
using ProfileCandidates = std::array<QStringList, kSocialNetworkCount>;

// Adds the profiles that a page links (href attributes of any tag) to their network's list,
// each once.
void addProfileCandidates(ProfileCandidates &candidates, QStringView page);

// The name a profile goes by: "cafe-roma" for facebook.com/cafe-roma, .../pages/cafe-roma/123,
// linkedin.com/company/cafe-roma, youtube.com/@cafe-roma or /c/cafe-roma; empty for a profile
// by number.
QString profileHandle(QStringView profile);

// The one profile of a network to show: the first whose handle matches the site (its domain's
// registrable name, or the place's name, both with blanks and punctuation taken out: one holds
// the other), since a page also links its authors' and its press's; else the first.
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
