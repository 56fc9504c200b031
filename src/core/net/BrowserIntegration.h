#pragma once

#include <QString>

// Opens an address in the desktop's default web browser. Only http and https addresses are
// opened, each passed as one argument and never through a shell. False when no handler exists.
bool OpenURLInDefaultBrowser(const QString &URL);
