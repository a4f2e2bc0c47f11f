// The updater program's application object.
//
// InitInstance() takes the job line apart, runs the update dialog modally in
// update mode and then starts the host program again, whatever the outcome.
// It always returns FALSE, so no message loop runs; ExitInstance() returns 0,
// so the program's exit code is always 0. Failures end the program silently.
#pragma once

#include "framework/WinApp.h"

class CRenovaApp : public CWinApp {
public:
    CRenovaApp() : CWinApp(nullptr) {}

    BOOL InitInstance() override;
    int ExitInstance() override;
};
