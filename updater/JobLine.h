// The job line: the updater's one argument, eight ';'-separated fields.
//
//   UPDATE;<host dir>;<work folder>;<server URL>;<patch info name>;<host exe>;<result
//   file>;<caption>
//
// Fields are positional, cannot contain ';', and are neither quoted nor
// trimmed. Further fields are ignored.
#pragma once

#include <string>
#include <vector>

#include "install/UpdateJob.h"

// Splits at each ';': a leading ';' gives an empty first field, ";;" an empty
// field, a ';' at the very end no trailing empty field, and an empty line no
// field at all.
std::vector<std::string> SplitJobLine(const std::string& strLine);

// Copies the fields into a job: field 0 mode, 1 host directory, 2 the work
// folder (twice), 3 server URL, 4 patch info name, 5 host program, 6 result
// file, 7 caption. A field the split did not produce stays empty.
UpdateJob MakeUpdateJob(const std::vector<std::string>& vecFields);

// The smallest number of fields that makes a job: a line whose caption is
// empty ends in ';' and splits into seven.
constexpr std::size_t kMinJobFields = 7;
