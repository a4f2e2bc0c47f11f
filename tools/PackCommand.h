// The command line of the publisher: TamRenovaPack RELEASE SERVER [--info NAME].
//
// Tool code; throws nothing but std::bad_alloc.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The usage line of the pack command.
inline const char* const kPackUsage = "TamRenovaPack RELEASE SERVER [--info NAME]";

// Runs the pack command on its arguments (the program name excluded).
// Writes a summary to out, messages to err. Returns 0 on success, 1 when the
// pack was refused or failed, 2 for a malformed command line.
int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
