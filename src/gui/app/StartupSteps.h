#pragma once

class TfrmMain;
class TfrmLogin;

// Gives the main window's start-up timer its two steps: the silent update check, then the
// sign-in window shown modally (a Cancel there closes the main window and so ends the program),
// then the offer to restore the last session's results.
void installStartupSteps(TfrmMain &window, TfrmLogin &login);
