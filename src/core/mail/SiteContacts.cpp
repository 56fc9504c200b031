/*
 * Completes a row from the harvest of its web site; where candidates were gathered chooseProfile
 * decides, else the single profile is taken.
 */
#include "SiteContacts.h"

#include "places/ResultColumns.h"

#include <QUrl>

void addSiteContacts(LeadRow &row, const SiteHarvest &harvest)
{
    const QString siteHost = QUrl::fromUserInput(row[ColWebsite]).host();
    for (int network = 0; network < kSocialNetworkCount; ++network) {
        // Relies on the profile columns standing side by side from ColFacebook on, in the order of
        // SocialNetwork.
        QString &column = row[ColFacebook + network];
        if (!column.isEmpty())
            continue;
        const QList<ProfileCandidate> &candidates = harvest.profileCandidates[size_t(network)];
        column = candidates.isEmpty()
            ? harvest.profiles[size_t(network)]
            : chooseProfile(candidates, siteHost, row[ColBusinessName]);
    }
    if (row[ColPhone].isEmpty())
        row[ColPhone] = harvest.phone;
}
