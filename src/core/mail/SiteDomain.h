#pragma once

#include <QString>
#include <QStringView>

// The registrable domain of a place's web site, in lower case: "shop.co.uk" for
// "https://www.shop.co.uk/de" or "www.shop.co.uk". Empty when the address names no host with a
// registrable domain, or when the domain is a network's or a link service's (facebook.com,
// instagram.com, linktr.ee, ...): many places give their profile there as their web site, and
// thousands of unrelated businesses share such a domain.
QString siteDomain(QStringView website);

// Whether a registrable domain is one of those networks and link services.
bool isNetworkDomain(QStringView registrableDomain);
