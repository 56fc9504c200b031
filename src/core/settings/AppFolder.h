#pragma once

#include <QString>

// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be found. Creates nothing.
QString GetAppDataPath();

// The program's folder: GetAppDataPath() + "/Velmora/Quorvex". It is created with its parents
// (a failure is not reported); doubled separators are then folded into one.
QString prepareAppDataFolder();
