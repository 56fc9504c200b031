#pragma once

#include <QString>

// The registrable domain of a host by the Public Suffix List (libpsl): "shop.example.co.uk" gives
// "example.co.uk". Lower case; empty when the host is a public suffix itself, an address or
// empty.
QString registrableDomain(const QString &host);
