// What the user does with the result list: sorting, selecting, deleting, opening, exporting,
// and the settings dialog.
#include "FMain.h"

void TfrmMain::lvwResultsColumnClick(int) { }
void TfrmMain::btnRSelectAllClick() { }
void TfrmMain::btnRClearSelectionClick() { }
void TfrmMain::btnRDeleteClick() { }
void TfrmMain::btnOpenWebsiteClick() { }
void TfrmMain::btnOpenMapsClick() { }
void TfrmMain::btnOpenDetailsClick() { }
void TfrmMain::btnHelpClick() { }
void TfrmMain::btnMakeMoneyClick() { }
void TfrmMain::btnExportAllClick() { }
void TfrmMain::btnSettingsClick() { }
