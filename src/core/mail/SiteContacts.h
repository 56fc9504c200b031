#pragma once

#include "mail/EmailHarvester.h"
#include "places/PackedLead.h"

// Fills a place's row with the profiles and the phone its web site gave, where the place itself
// had none: a profile only into an empty column, the phone only when the place has no phone.
// The e-mail column is the directory's to fill.
void addSiteContacts(LeadRow &row, const SiteHarvest &harvest);
