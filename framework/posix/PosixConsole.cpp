/*
 * Uses the terminal view when stdout is a terminal and the plain view otherwise; the same choice
 * serves as the platform's view.
 */
#include <unistd.h>

#include "framework/views/ConsoleView.h"

std::unique_ptr<IDialogView> AfxMakeConsoleView() {
    if (::isatty(STDOUT_FILENO)) return std::make_unique<CTerminalView>(stdout);
    return std::make_unique<CPlainView>(stdout);
}

std::unique_ptr<IDialogView> AfxMakePlatformView() { return AfxMakeConsoleView(); }
