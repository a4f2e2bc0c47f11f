// The files of a release folder, named as the patch info file will name them.
//
// Tool code: uses std::filesystem (error-code forms only) and throws nothing
// but std::bad_alloc. Runs on the caller's thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One file of the release.
struct CReleaseFile {
    std::string m_strName;         // relative name, components joined by backslashes
    std::filesystem::path m_path;  // the file itself
    std::uintmax_t m_nSize = 0;
};

// The longest name a client can fetch (its file-name buffer holds 512 bytes).
constexpr std::size_t kMaxPatchNameLength = 511;

// Lists every regular file below releaseDir (recursively; a symbolic link to
// a file counts as that file) in byte order of the names. Returns false with
// a one-line message, and an empty list, when the folder cannot be listed,
// holds no file, or holds what a client would refuse or could not express:
// a name with a TAB, CR or LF, with a ".." component, with a backslash inside
// a file or folder name, longer than kMaxPatchNameLength, two names that
// differ only in letter case (a file and a folder included), or an entry that
// is neither a regular file nor a folder (a link to a folder, a device, ...).
bool ScanRelease(const std::filesystem::path& releaseDir, std::vector<CReleaseFile>& files,
                 std::string& strError);
