/*
 * Answers the host directory from the running module's path and the temporary directory from the
 * platform's temp path. A mutex-guarded optional, when set, replaces the host directory; the
 * temporary directory has no override.
 */
#include "hostlib/HostPaths.h"

#include <mutex>
#include <optional>

#include "framework/Process.h"

namespace {

std::mutex g_overrideMutex;
std::optional<std::string> g_strHostDirOverride;

}  // namespace

std::string GetHostDirectory() {
    {
        std::lock_guard<std::mutex> lock(g_overrideMutex);
        if (g_strHostDirOverride) return *g_strHostDirOverride;
    }
    const std::string strPath = AfxGetModuleFileName();
    const std::size_t nSlash = strPath.find_last_of('\\');
    if (nSlash == std::string::npos) return std::string();
    return strPath.substr(0, nSlash + 1);
}

std::string GetTempDirectory() {
    // Exactly one backslash at the end, however TMPDIR was written.
    std::string strTemp = AfxGetTempPath();
    while (!strTemp.empty() && strTemp.back() == '\\') strTemp.pop_back();
    return strTemp + '\\';
}

void SetHostDirectoryOverride(const std::string* pstrDir) {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (pstrDir) {
        g_strHostDirOverride = *pstrDir;
    } else {
        g_strHostDirOverride.reset();
    }
}
