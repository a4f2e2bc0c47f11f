// The check run of the host library: the update dialog in check mode behind
// the small "Checking for available updates..." window.
//
// Runs on the calling thread, which it blocks in the dialog's modal loop
// until the run has ended; every fetch thread of the run has ended before it
// returns. Shows the outcome (or the failure) in a message box of the
// dialog's view: the default view the program installed, or else the
// platform's view made for this call alone (the console on POSIX, real
// windows on Win32; the default view is left as it was). Leaves
// signal handling alone. Nothing throws but std::bad_alloc.
#pragma once

#include "framework/DialogTemplate.h"

class CRenovaHelper;

// The check window (template 5962): 222 x 50 dialog units, captioned
// "Renova" (replaced by the helper's caption at run time), a system menu, and
// one centred text; it has no status line and no buttons.
const CDialogTemplate& CheckDialogTemplate();

// Runs one check for the helper's texts in the host directory. Returns the
// number of files that need updating, or -1: the host directory is unknown
// (nothing is shown), or the run ended without a count.
int RunUpdateCheck(const CRenovaHelper& helper);
