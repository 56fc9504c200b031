#pragma once

#include <QStringList>

// The 14 contact keywords, in order ("support" and "help" twice): what a harvester looks for in
// the anchor text (lAnchors) and in the address (lURLs) of a link. One list, built once and
// shared by every harvest, so the copies cost nothing.
QStringList contactKeywords();
