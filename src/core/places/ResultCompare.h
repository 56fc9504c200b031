#pragma once

#include <QAnyStringView>
#include <compare>

// The list's own text order: UTF-16 code units compared one by one after folding the ASCII
// letters a to z to capitals, no locale rules; a text that is a prefix of the other comes first.
// Returns -1, 0 or 1.
int compareIgnoringAsciiCase(QAnyStringView a, QAnyStringView b);

// A whole number as the "Reviews" and "Checkins" columns sort it: an optional sign and decimal
// digits; anything else (empty, blanks, a fraction, out of range) counts as 0.
qint64 sortNumber(QAnyStringView value);

// The comparison of two rows by their values in column SortedColumn1: whole numbers for
// "Reviews" and "Checkins", text for every other column; negated when Descending1.
int lvwResultsCompare(
    QAnyStringView Item1, QAnyStringView Item2, int SortedColumn1, bool Descending1);

// Whether a column sorts as whole numbers.
bool sortsAsNumber(int column);

// A value's place in the list's order, condensed into 16 bytes that sit beside the row so that
// sorting and sorted inserts rarely have to read the row itself. Two keys that differ order
// their values exactly as lvwResultsCompare does (ascending); equal keys mean equal values only
// when the key holds its whole value, otherwise the values must be compared in full.
struct SortKey
{
    quint64 high = 0;
    quint64 low = 0;
    // A text shorter than the key leaves its last byte 0; a number always does.
    bool holdsWholeValue() const { return (low & 0xFF) == 0; }
    friend auto operator<=>(const SortKey &, const SortKey &) = default;
};

// Numbers are condensed whole; texts by their first 16 code units as long as these are below
// U+00FE (every ASCII and most Latin-1 text).
SortKey sortKey(QAnyStringView value, int column);
