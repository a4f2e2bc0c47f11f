// File-tree helpers for the install tests (test code only). Paths are in the
// system's backslash form; the helpers work on the native tree directly, not
// through the installed file system, so a test double never sees them.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "framework/FileSystem.h"
#include "testsupport/TempDir.h"

// Writes a file, creating every missing directory above it.
inline void WriteTreeFile(const std::string& strPath, const std::string& strBytes) {
    const std::filesystem::path native(AfxNativePath(strPath));
    std::filesystem::create_directories(native.parent_path());
    WriteFileText(strPath, strBytes);
}

// Creates a directory and every missing one above it.
inline void MakeTreeDirectory(const std::string& strPath) {
    std::filesystem::create_directories(AfxNativePath(strPath));
}

// Takes the owner's write permission away, so that the file is read-only.
inline void MakeReadOnly(const std::string& strPath) {
    std::filesystem::permissions(AfxNativePath(strPath),
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
}

// Everything below the temporary directory: relative native path to the
// file's bytes, or to "<dir>" for a directory.
inline std::map<std::string, std::string> SnapshotTree(const CTempDir& dir) {
    std::map<std::string, std::string> tree;
    const std::filesystem::path root(dir.Native());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string strRelative = std::filesystem::relative(entry.path(), root).string();
        tree[strRelative] = entry.is_directory()
                                ? std::string("<dir>")
                                : ReadFileText(AfxSystemPath(entry.path().string()));
    }
    return tree;
}
