#pragma once

#include <QString>
#include <QUrl>

// Opens an address in the desktop's default web browser. Only http and https addresses are
// opened, each passed as one argument and never through a shell. False when no handler exists.
bool OpenURLInDefaultBrowser(const QString &URL);

// An http or https address with a host: the only kind the program fetches or opens.
bool isWebAddress(const QUrl &url);
