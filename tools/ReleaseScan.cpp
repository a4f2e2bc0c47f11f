/*
 * Walks a release folder recursively and turns each regular file's path, taken relative to that
 * folder, into a name joined by backslashes. Any entry or name that could not reach a client makes
 * the whole scan fail. ScanRelease drives the walk and calls CheckName on each file as it is
 * found. The letter-case check needs every name at once, so it runs on the finished, byte-sorted
 * list. Each failure leaves files empty and one line in strError, with names shown through
 * Printable.
 */
#include "tools/ReleaseScan.h"

#include <algorithm>

#include "catalogue/PatchInfo.h"
#include "framework/Text.h"

namespace {

namespace fs = std::filesystem;

// Shows a name with its control bytes spelled out.
std::string Printable(const std::string& name) {
    // Only TAB, CR and LF are spelled out, the three bytes CheckName refuses; the surrounding
    // quotes show where the name starts and ends.
    std::string str;
    for (char ch : name) {
        if (ch == '\t') {
            str += "<TAB>";
        } else if (ch == '\r') {
            str += "<CR>";
        } else if (ch == '\n') {
            str += "<LF>";
        } else {
            str += ch;
        }
    }
    return "\"" + str + "\"";
}

// Checks one name; false with a message when a client could not use it.
bool CheckName(const fs::path& relative, std::string& name, std::string& strError) {
    // Components come from path iteration, so a backslash kept inside one component is noted
    // before the join, where it could no longer be told from a separator; "sub/a.txt" becomes
    // "sub\a.txt".
    name.clear();
    bool bBackslash = false;
    for (const fs::path& component : relative) {
        const std::string strComponent = component.string();
        if (!name.empty()) name += '\\';
        name += strComponent;
        if (strComponent.find('\\') != std::string::npos) bBackslash = true;
    }
    if (name.find_first_of("\t\r\n") != std::string::npos) {
        strError =
            Printable(name) + " contains a tab, CR or LF, which the patch info file cannot hold";
        return false;
    }
    if (HasParentComponent(name)) {
        strError = Printable(name) + " has a \"..\" component, which clients refuse";
        return false;
    }
    if (bBackslash) {
        strError =
            Printable(name) +
            " has a backslash inside a file or folder name; clients read it as a folder separator";
        return false;
    }
    if (name.size() > kMaxPatchNameLength) {
        strError = Printable(name) + " is longer than the " + std::to_string(kMaxPatchNameLength) +
                   " characters a client can fetch";
        return false;
    }
    return true;
}

// The sort and the lower_bound below share this ordering, which the binary search needs.
bool LessNoCase(const std::string& a, const std::string& b) { return AfxCompareNoCase(a, b) < 0; }

// Two files, or a file and a folder, whose names differ only in letter case
// would be one file on the client.
bool CheckLetterCase(const std::vector<CReleaseFile>& files, std::string& strError) {
    std::vector<std::string> fileNames;
    std::vector<std::string> folderNames;
    for (const CReleaseFile& file : files) {
        fileNames.push_back(file.m_strName);
        // Each backslash gives one folder prefix, so "a\b\c.txt" adds "a" and "a\b"; repeats do no
        // harm, since the list is only searched.
        for (std::size_t nSlash = AfxFindChar(file.m_strName, '\\'); nSlash != std::string::npos;
             nSlash = AfxFindChar(file.m_strName, '\\', nSlash + 1)) {
            folderNames.push_back(file.m_strName.substr(0, nSlash));
        }
    }
    std::sort(fileNames.begin(), fileNames.end(), LessNoCase);
    // After the case-blind sort, names that differ only in case are neighbours, so "Readme.txt"
    // and "README.TXT" are caught by comparing each pair.
    for (std::size_t i = 1; i < fileNames.size(); ++i) {
        if (AfxCompareNoCase(fileNames[i - 1], fileNames[i]) == 0) {
            strError = "the file names " + Printable(fileNames[i - 1]) + " and " +
                       Printable(fileNames[i]) + " differ only in letter case";
            return false;
        }
    }
    std::sort(folderNames.begin(), folderNames.end(), LessNoCase);
    for (const std::string& name : fileNames) {
        // A file "Data" and a file "data\x.bin" clash here: lower_bound finds the prefix "data",
        // which compares equal.
        const auto it = std::lower_bound(folderNames.begin(), folderNames.end(), name, LessNoCase);
        if (it != folderNames.end() && AfxCompareNoCase(*it, name) == 0) {
            strError = "the file " + Printable(name) + " and the folder " + Printable(*it) +
                       " differ only in letter case";
            return false;
        }
    }
    return true;
}

}  // namespace

bool ScanRelease(const fs::path& releaseDir, std::vector<CReleaseFile>& files,
                 std::string& strError) {
    files.clear();
    std::error_code ec;
    if (!fs::is_directory(releaseDir, ec)) {
        strError =
            "the release folder " + releaseDir.string() + " does not exist or is not a folder";
        return false;
    }
    fs::recursive_directory_iterator it(releaseDir, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        // The link's own status comes first, so only a real folder is skipped; a link to a folder
        // falls through to the regular-file test and is refused.
        const fs::file_status linkStatus = it->symlink_status(ec);
        if (ec) break;
        if (fs::is_directory(linkStatus)) continue;
        // status follows a link, so a link to a regular file is listed as that file under the
        // link's own name.
        const fs::file_status status = it->status(ec);
        if (!fs::is_regular_file(status) || ec) {
            strError = path.string() + " is neither a regular file nor a folder";
            files.clear();
            return false;
        }
        CReleaseFile file;
        file.m_path = path;
        if (!CheckName(path.lexically_relative(releaseDir), file.m_strName, strError)) {
            files.clear();
            return false;
        }
        // A size failure leaves the loop with ec set and is reported as a read error of the whole
        // folder.
        file.m_nSize = fs::file_size(path, ec);
        if (ec) break;
        files.push_back(std::move(file));
    }
    if (ec) {
        strError = "cannot read the release folder " + releaseDir.string() + ": " + ec.message();
        files.clear();
        return false;
    }
    if (files.empty()) {
        strError = "the release folder " + releaseDir.string() + " holds no file";
        return false;
    }
    // Byte order of the names, as the header promises; the case-blind check sorts its own copies.
    std::sort(files.begin(), files.end(), [](const CReleaseFile& a, const CReleaseFile& b) {
        return a.m_strName < b.m_strName;
    });
    if (!CheckLetterCase(files, strError)) {
        files.clear();
        return false;
    }
    return true;
}
