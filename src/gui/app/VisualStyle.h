#pragma once

#include <QString>

class QApplication;
class QWidget;

// Applies the named visual style from the program's resources to the whole application; the
// name is matched without regard to letter case. False when no such style exists.
bool applyVisualStyle(QApplication &app, const QString &name);

// The error box shown when the style is missing: an error icon, the text and a Close button.
void showMissingStyleBox(const QString &name, QWidget *parent = nullptr);

// Start-up: the style if there is one, else the error box and the default look.
void applyStartupStyle(QApplication &app, const QString &name);

// The forms' font, Tahoma 8 pt, where it is installed; otherwise the system font stays.
void useFormFont(QWidget &form);
// Moves a form, at its present size, to the middle of the primary screen's free area.
void centreOnScreen(QWidget &form);
