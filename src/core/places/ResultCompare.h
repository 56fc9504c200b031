#pragma once

#include <QStringView>

// The list's own text order: UTF-16 code units compared one by one after folding the ASCII
// letters a to z to capitals, no locale rules; a text that is a prefix of the other comes first.
// Returns -1, 0 or 1.
int compareIgnoringAsciiCase(QStringView a, QStringView b);

// A whole number as the "Reviews" and "Checkins" columns sort it: an optional sign and decimal
// digits; anything else (empty, blanks, a fraction, out of range) counts as 0.
qint64 sortNumber(QStringView value);

// The comparison of two rows by their values in column SortedColumn1: whole numbers for
// "Reviews" and "Checkins", text for every other column; negated when Descending1.
int lvwResultsCompare(QStringView Item1, QStringView Item2, int SortedColumn1, bool Descending1);

// Whether a column sorts as whole numbers.
bool sortsAsNumber(int column);
