#pragma once

#include "places/PackedLead.h"

class PlaceSourceContext;

// The way an open directory lists a place it found: its id claimed (false: passed over), then
// its web site read for contacts when the row has no e-mail yet and the settings ask for it,
// the row listed after that. A web site written without a scheme is still one.
bool claimAndList(PlaceSourceContext &context, LeadRow row);
