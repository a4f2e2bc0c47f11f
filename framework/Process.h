// Processes and well-known paths.
//
// Paths are in the system's backslash form. Nothing here throws.
#pragma once

#include <string>
#include <vector>

// Starts strProgram with the given arguments (each passed as one argument,
// with no shell and no quoting on POSIX; on Win32 each goes in double quotes
// on the command line, and a text that holds a double quote is refused: false,
// nothing started; without arguments there is no command line). When
// bWaitUntilIdle, waits until the new process is ready for input
// (WaitForInputIdle on Win32; on POSIX the call returns once the program has
// been executed, since POSIX knows no input-idle state). Returns false when
// the process could not be created (missing file, not executable).
bool AfxStartProcess(const std::string& strProgram, const std::vector<std::string>& vecArgs,
                     bool bWaitUntilIdle);

// GetModuleFileNameA for the running executable; empty on failure.
std::string AfxGetModuleFileName();

// GetTempPathA: the temporary directory, ending with a backslash.
std::string AfxGetTempPath();

// A directory for the updater's copy that only the current user can write:
// on POSIX "<temp>/TamRenova-<uid>\" made with mode 0700, refused (empty
// result) when it is owned by someone else or writable by others. On Win32 the
// user's own temporary directory. Ends with a backslash; empty on failure.
std::string AfxGetPrivateTempPath();

// Makes the file executable for its owner (POSIX); true elsewhere.
bool AfxMakeExecutable(const std::string& strPath);
