#include "ListPlace.h"

#include "mail/SiteContacts.h"
#include "settings/Settings.h"
#include "sources/PlaceSourceContext.h"

bool claimAndList(PlaceSourceContext &context, LeadRow row)
{
    if (!context.claimPlace(row[PlaceIdValue]))
        return false;
    QString WebsiteUrl = row[ColWebsite];
    // The harvester fetches what it is given; a web site tagged without a scheme is still one.
    if (!WebsiteUrl.isEmpty() && !WebsiteUrl.contains(QLatin1String("://")))
        WebsiteUrl.prepend(QStringLiteral("http://"));
    const bool harvest
        = row[ColEmail].isEmpty() && context.settings().cExtractEmails && !WebsiteUrl.isEmpty();
    context.harvestThenList(std::move(row), harvest ? WebsiteUrl : QString(),
        [harvest](LeadRow &listed, const SiteHarvest &site) {
            if (harvest) {
                listed[ColEmail] = site.emails;
                listed[ColEmailSource] = site.emailSources;
                // The directory's own profiles were written with the row and stay.
                addSiteContacts(listed, site);
            }
            return true;
        });
    return true;
}
