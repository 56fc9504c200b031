#pragma once

#include <QString>

struct ServicesConfig;

// The address the sign-in window opens: the configured token page; without one, but with an app
// id, the documented desktop sign-in dialog for that app, which ends on the desktop redirect
// address with the token in its fragment. Empty when neither is configured.
QString tokenPageAddress(const ServicesConfig &services);
