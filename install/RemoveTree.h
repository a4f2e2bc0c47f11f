// Recursive removal of a directory tree.
//
// RemoveTree(path) deletes every file below the directory, each after its
// attributes have been reset (read-only, hidden or system files go too), then
// removes each directory once it is empty, the given one last. Directories keep
// their attributes. Every failure is ignored: what cannot be deleted stays,
// and so does each directory above it. A path that does not exist, or empty
// text (which names no directory), leaves the file system untouched.
//
// File access goes through AfxGetFileSystem(). Paths are held in strings
// grown to fit, so no depth or length limit applies: a clean-up that stopped
// at some length would leave debris behind for every later update run.
// Synchronous, call on the thread that owns the update run; throws nothing of
// its own.
#pragma once

#include <string>

void RemoveTree(const std::string& strPath);
