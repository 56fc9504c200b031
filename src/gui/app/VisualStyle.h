#pragma once

#include <QString>

class QApplication;

// Applies the named visual style from the program's resources to the whole application; the
// name is matched without regard to letter case. False when no such style exists.
bool applyVisualStyle(QApplication &app, const QString &name);
