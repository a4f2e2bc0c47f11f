// The two directories the host library works with: the host directory (the
// directory of the running executable) and the temporary directory.
//
// Paths are in the system's backslash form. Nothing here throws but
// std::bad_alloc. Any thread; the test override is meant to be set while no
// other thread asks for the host directory.
#pragma once

#include <string>

// The directory of the running executable, ending with a backslash; empty
// when the executable's path cannot be read or contains no backslash.
std::string GetHostDirectory();

// The temporary directory, ending with exactly one backslash.
std::string GetTempDirectory();

// Tests only: makes GetHostDirectory return *pstrDir (which may be empty)
// instead of the executable's directory; null restores the real one.
void SetHostDirectoryOverride(const std::string* pstrDir);
