#pragma once

#include "sources/PlaceSource.h"

#include <QString>

// The end of a search whose directory failed: "Directory failed: the SERVICE CAUSE", where the
// cause is a sentence ending in a full stop ("answered 503 Service Unavailable.").
SearchEnd directoryFailed(const QString &service, const QString &cause);

// What a failed request says of its service, without the full stop: "could not be reached" when
// no answer came (status 0), else "answered 503 Service Unavailable".
QString failedRequestCause(int status);
