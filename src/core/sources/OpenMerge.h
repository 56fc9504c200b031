#pragma once

#include "places/PackedLead.h"

#include <QString>
#include <vector>

// The places of both open directories, each business once.
struct MergedPlaces
{
    // OpenStreetMap's places in their order (those Overture Maps also lists merged in their
    // place), then Overture Maps' places that OpenStreetMap does not list, in their order.
    std::vector<LeadRow> rows;
    int foundInBoth = 0;
};

// Lists each business once: an Overture Maps place that is the same (isSamePlace, phones read
// in E.164 in the place's country, else in region) as an OpenStreetMap place, the nearest such
// when several are, joins it. The joined row takes each value from the directory that has it:
// OpenStreetMap's first for the address, its parts and the opening hours, for the name, the
// position and the details link; Overture Maps' first for the phone, the web site and the
// profiles; the addresses with their sources from the directory whose addresses they are
// (OpenStreetMap's when both have some). Its place id holds both ids (joinPlaceIds). The
// addresses each directory carries have its details link as their source (delimiter joins
// them) before they are joined.
MergedPlaces mergeOpenPlaces(std::vector<LeadRow> openStreetMap, std::vector<LeadRow> overture,
    const QString &delimiter, const QString &region);
