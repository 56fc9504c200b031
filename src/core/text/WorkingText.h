#pragma once

#include <QString>

// Room for a working copy of a text (a page with some of its characters changed), its
// characters not yet set: the caller writes every one of them. A copy of a long page goes into
// memory the system has not handed out yet, and handing it out in 4 KB pieces, one fault each,
// costs more than the copy itself; a long copy's room is therefore asked for in large pages
// where the system offers them.
QString uninitializedText(qsizetype size);
