#pragma once

#include <QString>

// What the address of a completed navigation in the sign-in browser says about the access token.
struct TokenPickup
{
    bool found = false; // the address is one that carries a token
    QString token; // may be empty even when found
};

// Reads the token out of an address (the address as text, fully encoded):
// - an address holding "accesstoken" (that letter case) gives everything behind the first
//   "accesstoken=" (any letter case) up to the first "]", or to the end of the address; any
//   further query text such as "&expires=1" stays part of the token;
// - otherwise the desktop sign-in redirect
//   https://www.facebook.com/connect/login_success.html#access_token=TOKEN&expires_in=...
//   gives the value of access_token alone.
TokenPickup pickUpToken(const QString &url);
