// Where an update run keeps its files, inside the host directory.
//
// Paths are built by plain concatenation in the system's backslash form; the
// host directory ends with a backslash, so several joins give a run of two
// backslashes, which the file system treats as one separator.
#pragma once

#include <string>

inline const char* const kStagingFolder = "__Patch__";
inline const char* const kBackupFolder = "__Rest__";

// Host directory followed directly by the work folder.
inline std::string MakeWorkDirectory(const std::string& strHostDir, const std::string& strWorkSubdir) {
    return strHostDir + strWorkSubdir;
}

// "%s%s\\%s" over host directory, work folder, "__Patch__".
inline std::string MakeStagingDirectory(const std::string& strHostDir, const std::string& strWorkSubdir) {
    return MakeWorkDirectory(strHostDir, strWorkSubdir) + "\\" + kStagingFolder;
}

// "%s%s\\%s" over host directory, work folder, "__Rest__".
inline std::string MakeBackupDirectory(const std::string& strHostDir, const std::string& strWorkSubdir) {
    return MakeWorkDirectory(strHostDir, strWorkSubdir) + "\\" + kBackupFolder;
}

// The local patch info file: host directory followed by its name.
inline std::string MakeLocalPatchInfoPath(const std::string& strHostDir, const std::string& strName) {
    return strHostDir + "\\" + strName;
}

// The work copy of the server's patch info file: the work directory, a
// backslash and the name. With an empty work folder that path would name the
// local patch info file itself, which must change only through a successful
// install; the work copy then lies beside it under the name plus ".work".
inline std::string MakeWorkCopyPath(const std::string& strHostDir, const std::string& strWorkSubdir,
                                    const std::string& strName) {
    if (strWorkSubdir.empty()) return strHostDir + strName + ".work";
    return MakeWorkDirectory(strHostDir, strWorkSubdir) + "\\" + strName;
}
