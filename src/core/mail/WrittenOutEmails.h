#pragma once

#include <QStringList>
#include <QStringView>

// Addresses written out in words so that robots miss them, in page order, each once. An address counts
// only when the text it stands for is, as a whole, an address by the scanner's pattern, no junk,
// and under a known public suffix; of a longer run of labels the longest such start is taken
// ("shop (dot) de (punkt) 12" gives "shop.de").
//
// The at-sign may be written
// - as a word in brackets: "[at]", "(at)", "{at}", "<at>", "(a)", "[@]", or the local words
//   "ät", "arroba", "arobase", "chiocciola", "apenstaartje", "snabel-a" in brackets;
// - as one of those words between blanks ("info at shop dot de", "info arroba tienda punto es");
//   the English "at" only with at least one dot written out too, and never behind a word that
//   stands before "at" in a sentence ("us", "me", "meet", ...) or in front of one ("the", ...);
// - as an instruction in brackets that stands where the at-sign goes ("[put the at sign here]",
//   "(replace with @)"), or one that asks to be taken out beside a real at-sign
//   ("info(remove this)@shop.de", "info@(nospam)shop.de").
// A dot may be a plain dot, "dot", "punkt", "punt", "point" or "punto" in brackets or between
// blanks, or "[.]"; the words stand for a dot only inside such an address, never in other text.
QStringList writtenOutEmails(QStringView text);

// Whether the text between two brackets writes out the at-sign ("at", "a", "ät", "@", ...),
// letter case and blanks around it ignored.
bool isBracketedAtWord(QStringView content);
