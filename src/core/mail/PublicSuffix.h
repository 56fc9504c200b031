#pragma once

#include <QString>
#include <QStringView>

// The registrable domain of a host by the Public Suffix List ("www.shop.co.uk" gives
// "shop.co.uk"), in lower case. Empty when the host has none under a known public suffix: a
// public suffix itself ("co.uk"), or a host whose last label no list knows ("logo.png",
// "shop.localhost"), which libpsl's implicit "*" rule would otherwise accept.
QString registrableDomain(QStringView host);

// The registrable domain without its public suffix ("shop" for "www.shop.co.uk"); empty as above.
QString registrableName(QStringView host);
