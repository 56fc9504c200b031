#pragma once

#include <QString>
#include <QStringList>

// Text scanning routines on which every reader of an answer, a page or the settings file rests.
// Positions are 1-based and count UTF-16 code units; none of these routines throws.

QString CutBetween(QString &W, const QString &S, const QString &E, int k = 0);
QString EncodeURLParam(const QString &T);
QString RemoveLineBreaks(const QString &T);
QString RemoveBackslashes(const QString &T);
void    SplitText(const QString &T, const QString &D, QStringList &L);
void    SortUnique(QStringList &L);
void    Delay(int ms);
QString DecodeUnicode(const QString &AString);

// The text without the control characters and blanks (code units up to 32) at either end.
QString trimControls(const QString &text);

// The text cut into lines, as a memo or a list reads it: a line ends at CR, LF or CR LF, and a
// break at the very end does not open another line.
QStringList splitLines(const QString &text);
