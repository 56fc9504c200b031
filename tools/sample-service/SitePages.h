#pragma once

#include "HttpMessage.h"

struct Place;

// The details page of a place: its address, phone and the e-mail addresses it shows (plain,
// with the at-sign written "&#064;", two forms in different letter case, or none).
QByteArray detailsPage(const Place &place);

// A page of the place's own web site; page is the path below /site/ID, without the leading slash
// and in lower case ("" is the home page). A 404 for anything the site does not have.
//
// The home page of a full site links its contact pages in every way a harvester meets: relative
// ("/contact-us"), bare ('about.html' in capitals and single quotes), absolute (http and https),
// the same page again
// in other letter case, a mail link, a link matched only by its text ("Recall notice"), a link
// whose text is wrapped in a further element, and a style sheet; and the shapes of a thorough
// search: German contact pages ("Kontakt" with Cloudflare-protected and percent-escaped
// addresses, "Impressum" with written-out addresses, character references, script escapes and
// junk that only looks like addresses), a link to another site, a tel: link, social profiles and
// a share button. The home page of a full site is answered at the site's folder (a "/" behind the
// id; the address without it is redirected there), so that its relative links resolve by RFC 3986
// as well as joined to the site's address. The home page of a bench site links exactly two
// contact pages, by their full addresses, and is answered without a redirect. httpSite
// and httpsSite are the site's address on the plain and the TLS port, for absolute links.
HttpResponse sitePage(
    const Place &place, const QString &page, const QString &httpSite, const QString &httpsSite);
