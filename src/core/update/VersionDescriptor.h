#pragma once

#include <QString>
#include <QStringList>

// Reading of the update descriptor "mainappupdate.inf" and the version comparison.

// The offered version text: the third line with its first "Version=" removed. False when the
// descriptor has fewer than three lines.
bool offeredVersionText(const QString &descriptor, QString &version);

// A version text read as a decimal number with a point, whatever the user's locale; a text that
// does not read as a number (for example "2.23 beta") counts as 0.
double versionNumber(const QString &text);

// True when the offered version is a greater number than our own.
bool isNewerVersion(const QString &offered, const QString &own);
