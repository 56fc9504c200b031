#pragma once

#include <QString>
#include <QtGlobal>

// A hash that is the same in every run (qHash is seeded per process), so that a seed always gives
// the same data.
quint64 stableHash(const QString &text, quint64 seed = 0);
