// Processes and well-known paths on POSIX.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "framework/FileSystem.h"
#include "framework/Process.h"
#include "framework/WinApp.h"

extern char** environ;

// The program path is also the first argument. The other arguments go through as given, with no
// quoting or shell parsing. An empty path fails.
bool AfxStartProcess(const std::string& strProgram, const std::vector<std::string>& vecArgs,
                     bool /*bWaitUntilIdle*/) {
    const std::string strNative = AfxNativePath(strProgram);
    if (strNative.empty()) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(strNative.c_str()));
    for (const std::string& strArg : vecArgs) argv.push_back(const_cast<char*>(strArg.c_str()));
    // posix_spawn needs a null-terminated argv. The pointers borrow from strNative and vecArgs,
    // which outlive the call.
    argv.push_back(nullptr);
    // glibc's posix_spawn reports a failed exec as an error, so success means
    // the program is running; there is no input-idle state to wait for.
    pid_t pid = 0;
    // The child is neither waited for nor reaped here.
    return ::posix_spawn(&pid, strNative.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

std::string AfxGetModuleFileName() {
    std::vector<char> buffer(4096);
    // readlink adds no terminator, so only the n bytes it reports are used. An error or empty
    // result gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::string();
    return AfxSystemPath(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

std::string AfxGetTempPath() {
    const char* pszTemp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. The result ends in exactly one backslash, even
    // when TMPDIR ends in a slash.
    std::string strTemp = (pszTemp && *pszTemp) ? pszTemp : "/tmp";
    strTemp = AfxSystemPath(strTemp);
    if (strTemp.empty() || strTemp.back() != '\\') strTemp += '\\';
    return strTemp;
}

std::string AfxGetPrivateTempPath() {
    const uid_t uid = ::getuid();
    // The user's id is part of the name, so each user gets a separate directory.
    const std::string strDir = AfxGetTempPath() + "TamRenova-" + std::to_string(uid);
    const std::string strNative = AfxNativePath(strDir);
    // An existing directory is accepted only if it passes the checks below.
    if (::mkdir(strNative.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat st;
    // lstat: a link planted in a shared directory must not redirect us.
    if (::lstat(strNative.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
    // The directory must belong to this user and be closed to writes by group and others. For
    // example, an existing directory with mode 0775 gives an empty result.
    if (st.st_uid != uid || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::string();
    return strDir + "\\";
}

bool AfxMakeExecutable(const std::string& strPath) {
    const std::string strNative = AfxNativePath(strPath);
    struct stat st;
    if (::stat(strNative.c_str(), &st) != 0) return false;
    // Adds the owner's execute bit to the current mode; for example, 0644 becomes 0744.
    return ::chmod(strNative.c_str(), (st.st_mode & 07777) | S_IXUSR) == 0;
}

void AfxEnableControlContainer() {}

bool AfxInitCommonControls(DWORD, DWORD) { return true; }
