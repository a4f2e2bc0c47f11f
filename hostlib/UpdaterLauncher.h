// Starting the updater program for the host program.
//
// The updater is copied from the host directory into a directory that only
// the current user can write (AfxGetPrivateTempPath) and started from there,
// so that it can replace the files of the host directory while it runs, and
// so that no other local user can put a program of their own in its place.
// Only a copy that this call has just made is ever started.
//
// Calling thread only; returns without waiting for the updater. Nothing
// throws but std::bad_alloc.
#pragma once

#include <string>

// The updater's executable, expected in the host directory.
#if defined(_WIN32)
inline const char* const kUpdaterExeName = "TamRenova.exe";
#else
inline const char* const kUpdaterExeName = "TamRenova";
#endif

// Copies the updater and starts the copy with strJobLine as its one argument
// (no shell, no quoting on POSIX). True when the process was created. False,
// with nothing started, when the host directory is unknown, there is no
// private directory, the copy or its execute permission fails, or the start
// fails. A partial copy is removed again.
bool StartUpdater(const std::string& strJobLine);
