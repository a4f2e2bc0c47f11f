/*
 * Gives each test its own empty scratch directory and removes it again with everything inside.
 * Files are read and written as raw bytes through paths converted by AfxNativePath. On POSIX the
 * directory comes from mkdtemp; on Windows it comes from numbered attempts under the temporary
 * path. The object keeps the native path and a system-form root ending in a backslash.
 */
#include "testsupport/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "framework/FileSystem.h"

#ifdef _WIN32
#include <process.h>

#include <atomic>
#include <chrono>

#include "framework/Process.h"

namespace {

// A new directory under the user's temporary directory, named from the
// process, a counter and the time; CreateDirectory refuses a name in use.
std::string MakeUniqueDirectory() {
    // The atomic counter gives each call in this process a different name, even from several
    // threads.
    static std::atomic<unsigned> s_nCounter{0};
    const std::string strTemp = AfxGetTempPath();
    if (strTemp.empty()) throw std::runtime_error("no temporary directory");
    const auto nTime = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int nTry = 0; nTry < 100; ++nTry) {
        const std::string strDir = strTemp + "renova-test-" + std::to_string(::_getpid()) + "-" +
                                   std::to_string(s_nCounter++) + "-" +
                                   std::to_string(static_cast<unsigned long long>(nTime) % 100000);
        // Creation refuses a name that is in use, so a clash just moves on to the next counter
        // value. After 100 clashes the constructor throws.
        if (AfxGetFileSystem().CreateDirectory(strDir)) return AfxNativePath(strDir);
    }
    throw std::runtime_error("no temporary directory could be made");
}

}  // namespace
#endif

CTempDir::CTempDir() {
#ifdef _WIN32
    m_strNative = MakeUniqueDirectory();
#else
    std::string strTemplate = (std::filesystem::temp_directory_path() / "renova-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the directory, so the template must be a
    // writable buffer.
    if (!::mkdtemp(strTemplate.data())) throw std::runtime_error("mkdtemp failed");
    m_strNative = strTemplate;
#endif
    // The trailing backslash lets a relative name be appended directly.
    m_strRoot = AfxSystemPath(m_strNative) + "\\";
}

CTempDir::~CTempDir() {
    // Error-code overloads keep the destructor from throwing. Whatever cannot be removed stays
    // behind.
    std::error_code ec;
    // Read-only files or directories left by a test must not stop the removal.
    for (auto it = std::filesystem::recursive_directory_iterator(m_strNative, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_strNative, ec);
}

std::string ReadFileText(const std::string& strPath) {
    std::ifstream in(AfxNativePath(strPath), std::ios::binary);
    // A missing file opens no stream and yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string& strPath, const std::string& strBytes) {
    // Replaces any earlier content. The parent directory must already exist, and a failed write is
    // silent.
    std::ofstream out(AfxNativePath(strPath), std::ios::binary | std::ios::trunc);
    out << strBytes;
}

bool PathExists(const std::string& strPath) {
    std::error_code ec;
    return std::filesystem::exists(AfxNativePath(strPath), ec);
}
