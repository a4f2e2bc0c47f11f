/*
 * Deletes a directory tree depth first: each file has its attributes reset and is deleted, each
 * subdirectory recurses, and each directory is removed after its contents, with every failure
 * ignored.
 */
#include "install/RemoveTree.h"

#include <vector>

#include "framework/FileSystem.h"

void RemoveTree(const std::string& strPath) {
    if (strPath.empty()) return;
    IFileSystem& fs = AfxGetFileSystem();

    std::vector<CFindData> entries;
    if (fs.ListDirectory(strPath, entries)) {
        for (const CFindData& entry : entries) {
            // Skips the self and parent entries, which would otherwise recurse forever.
            if (entry.strName == "." || entry.strName == "..") continue;
            const std::string strChild = strPath + "\\" + entry.strName;
            if (entry.bDirectory) {
                RemoveTree(strChild);
            } else {
                fs.SetFileAttributesNormal(strChild);
                fs.DeleteFile(strChild);
            }
        }
    }
    fs.RemoveDirectory(strPath);
}
