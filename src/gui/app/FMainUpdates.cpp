// The update check on request.
#include "FMain.h"

void TfrmMain::btnUpdatesClick() { }
