#pragma once

#include <QAnyStringView>
#include <compare>

class QLocale;

// The list's own text order: UTF-16 code units compared one by one after folding the ASCII
// letters a to z to capitals; a text that is a prefix of the other comes first. Latin letters
// with accents (U+00C0 to U+024F, U+1E00 to U+1EFF) go where the text order of the locale in
// use puts them: beside their base letter ("Éclair" between "Eagle" and "Epsilon"), between two
// letters (Spanish "ñ" after every "n"), or after "Z" in the locale's order (Swedish "å", "ä",
// "ö"); texts that differ only there are ordered by the locale too. Every other unit keeps its
// code's place, so ASCII texts, and every text under the C locale, keep the plain order.
// Returns -1, 0 or 1.
int compareIgnoringAsciiCase(QAnyStringView a, QAnyStringView b);

// The locale whose text order places the accented letters from now on; until it is called, the
// default QLocale() at the first comparison. Call it on the thread that sorts, between sorts.
void useTextOrderOf(const QLocale &locale);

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
    // A text shorter than the key, without accented letters, leaves its last byte 0; a number
    // always does.
    bool holdsWholeValue() const { return (low & 0xFF) == 0; }
    friend auto operator<=>(const SortKey &, const SortKey &) = default;
};

// Numbers are condensed whole; texts by the places of their first 16 code units in the text
// order as long as these are ASCII or accented letters placed among the ASCII letters.
SortKey sortKey(QAnyStringView value, int column);
