#include "UUtilities.h"

// Placeholder bodies; the real routines replace them.
QString CutBetween(QString &, const QString &, const QString &, int) { return {}; }
QString EncodeURLParam(const QString &T) { return T; }
QString RemoveLineBreaks(const QString &T) { return T; }
QString RemoveBackslashes(const QString &T) { return T; }
void SplitText(const QString &T, const QString &, QStringList &L) { L = QStringList{T}; }
void SortUnique(QStringList &) { }
void Delay(int) { }
QString DecodeUnicode(const QString &AString) { return AString; }
