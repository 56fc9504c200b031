#pragma once

#include "HttpMessage.h"

// DNS over HTTPS (RFC 8484, GET ?dns= or POST of application/dns-message) for the sample's own
// mail domains, the names under ".example": most have an MX, and by a stable rule some have only
// an address, a null MX (RFC 7505) or do not exist, so that a trial shows every verdict. Every
// other name is refused: the service is nobody's resolver.
HttpResponse dohAnswer(const HttpRequest &request);
