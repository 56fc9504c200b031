#include "SiteContacts.h"

#include "places/ResultColumns.h"

void addSiteContacts(LeadRow &row, const SiteHarvest &harvest)
{
    for (int network = 0; network < kSocialNetworkCount; ++network) {
        QString &column = row[ColFacebook + network];
        if (column.isEmpty())
            column = harvest.profiles[size_t(network)];
    }
    if (row[ColPhone].isEmpty())
        row[ColPhone] = harvest.phone;
}
