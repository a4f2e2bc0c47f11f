// The console view on Win32: a plain log on standard output (a windowed
// program may have none; the view then writes nowhere).
#include "framework/views/ConsoleView.h"

std::unique_ptr<IDialogView> AfxMakeConsoleView() { return std::make_unique<CPlainView>(stdout); }
