// POSIX file system: maps the system's backslash paths to '/' paths and gives
// the Win32 semantics the engine relies on (move never replaces, copy keeps
// the mode and replaces).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/FileSystem.h"
#include "framework/StdioFile.h"

namespace {

// Owner of a file descriptor.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Close gives up the descriptor before closing it, so the destructor never closes it twice. It
    // returns close's result, where a delayed write error can show. It returns true when no
    // descriptor is held.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Owner of a directory stream.
class CDir {
public:
    explicit CDir(DIR* pDir) : m_pDir(pDir) {}
    ~CDir() {
        if (m_pDir) ::closedir(m_pDir);
    }
    CDir(const CDir&) = delete;
    CDir& operator=(const CDir&) = delete;
    DIR* Get() const { return m_pDir; }

private:
    DIR* m_pDir;
};

// Loops because write may take fewer bytes than asked. An interrupted write is retried and any
// other error returns false. An n of 0 returns true at once.
bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

class CPosixFileSystem : public IFileSystem {
public:
    bool CreateDirectory(const std::string& strPath) override {
        return ::mkdir(AfxNativePath(strPath).c_str(), 0777) == 0;
    }

    bool ListDirectory(const std::string& strDir, std::vector<CFindData>& entries) override {
        // The list is cleared first, so a failed open leaves it empty. The '.' and '..' entries
        // pass through as readdir gives them.
        entries.clear();
        const std::string strNative = AfxNativePath(strDir);
        CDir dir(::opendir(strNative.c_str()));
        if (!dir.Get()) return false;
        while (dirent* pEntry = ::readdir(dir.Get())) {
            CFindData data;
            data.strName = pEntry->d_name;
            // A symbolic link is listed as a file, never as the directory it
            // may point to: a tree walk must not leave the tree it removes.
            bool bDirectory = pEntry->d_type == DT_DIR;
            // Some file systems leave d_type unknown, and then lstat decides. A failed lstat
            // counts as not a directory.
            if (pEntry->d_type == DT_UNKNOWN) {
                struct stat st;
                const std::string strChild = strNative + "/" + data.strName;
                bDirectory = ::lstat(strChild.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            data.bDirectory = bDirectory;
            entries.push_back(std::move(data));
        }
        return true;
    }

    bool MoveFile(const std::string& strFrom, const std::string& strTo) override {
        const std::string strNativeFrom = AfxNativePath(strFrom);
        const std::string strNativeTo = AfxNativePath(strTo);
        // renameat2 with RENAME_NOREPLACE refuses an existing target atomically.
        if (::syscall(SYS_renameat2, AT_FDCWD, strNativeFrom.c_str(), AT_FDCWD,
                      strNativeTo.c_str(), RENAME_NOREPLACE) == 0) {
            return true;
        }
        // EINVAL or ENOSYS means the kernel or file system lacks the flag. Any other error, such
        // as EEXIST for an existing target, is final.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // File systems without RENAME_NOREPLACE: link then unlink, which also
        // refuses an existing target (files only, like MoveFileA's common use).
        if (::link(strNativeFrom.c_str(), strNativeTo.c_str()) != 0) return false;
        // If unlink fails, false is returned and the file stays under both names.
        return ::unlink(strNativeFrom.c_str()) == 0;
    }

    bool CopyFile(const std::string& strFrom, const std::string& strTo) override {
        CFd in(::open(AfxNativePath(strFrom).c_str(), O_RDONLY | O_CLOEXEC));
        if (in.Get() < 0) return false;
        struct stat st;
        // Only regular files are copied, so a directory or device source fails before the target
        // is opened.
        if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        const std::string strNativeTo = AfxNativePath(strTo);
        // O_TRUNC empties an existing target here, before any data is read. The mode argument
        // applies only when the target is created.
        CFd out(::open(strNativeTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                       st.st_mode & 07777));
        if (out.Get() < 0) return false;
        // Copies in 64 KiB chunks. A read of 0 is end of file, and an interrupted read is retried.
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t r = ::read(in.Get(), buffer.data(), buffer.size());
            if (r < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (r == 0) break;
            if (!WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(r))) return false;
        }
        // An existing target keeps its old mode through O_TRUNC; give it the source's.
        ::fchmod(out.Get(), st.st_mode & 07777);
        // Success depends on close, so a write error reported only at close still fails the copy.
        return out.Close();
    }

    bool DeleteFile(const std::string& strPath) override {
        const std::string strNative = AfxNativePath(strPath);
        struct stat st;
        // lstat is used so that a symbolic link is removed itself rather than followed.
        // Directories are refused.
        if (::lstat(strNative.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
        return ::unlink(strNative.c_str()) == 0;
    }

    bool SetFileAttributesNormal(const std::string& strPath) override {
        // The nearest POSIX meaning of "not read-only": the owner may write it.
        const std::string strNative = AfxNativePath(strPath);
        struct stat st;
        if (::stat(strNative.c_str(), &st) != 0) return false;
        // The existing permission bits are kept and only the owner's write bit is added; for
        // example, 0444 becomes 0644.
        return ::chmod(strNative.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
    }

    bool RemoveDirectory(const std::string& strPath) override {
        return ::rmdir(AfxNativePath(strPath).c_str()) == 0;
    }

    // pszMode goes to fopen unchanged, and a failed open gives null.
    std::unique_ptr<CFile> OpenFile(const std::string& strPath, const char* pszMode) override {
        FILE* pFile = std::fopen(AfxNativePath(strPath).c_str(), pszMode);
        if (!pFile) return nullptr;
        return std::make_unique<CStdioFile>(pFile);
    }

    bool ReplaceFile(const std::string& strFrom, const std::string& strTo) override {
        // Unlike MoveFile, rename replaces an existing target.
        return ::rename(AfxNativePath(strFrom).c_str(), AfxNativePath(strTo).c_str()) == 0;
    }

    bool Exists(const std::string& strPath) override {
        struct stat st;
        // stat follows links, so a link whose target is missing counts as absent.
        return ::stat(AfxNativePath(strPath).c_str(), &st) == 0;
    }
};

CPosixFileSystem g_posixFileSystem;
IFileSystem* g_pFileSystem = &g_posixFileSystem;

}  // namespace

IFileSystem& AfxGetFileSystem() { return *g_pFileSystem; }

void AfxSetFileSystem(IFileSystem* pFileSystem) {
    // Null restores the POSIX file system.
    g_pFileSystem = pFileSystem ? pFileSystem : &g_posixFileSystem;
}

// Backslashes become slashes, and each run of separators collapses to one. For example, a, two
// backslashes, b becomes a/b. A leading pair of backslashes becomes a single slash.
std::string AfxNativePath(const std::string& strPath) {
    std::string strNative;
    strNative.reserve(strPath.size());
    for (char c : strPath) {
        if (c == '\\') c = '/';
        if (c == '/' && !strNative.empty() && strNative.back() == '/') continue;
        strNative.push_back(c);
    }
    return strNative;
}

// Only slashes are turned into backslashes; separators are not merged, so each character maps one
// for one.
std::string AfxSystemPath(const std::string& strNativePath) {
    std::string strPath = strNativePath;
    for (char& c : strPath) {
        if (c == '/') c = '\\';
    }
    return strPath;
}

// fseeko and ftello take off_t, so offsets past 2 GiB work where off_t is 64 bits.
int AfxSeekStream(std::FILE* pFile, std::int64_t nOffset, int nWhence) {
    return fseeko(pFile, static_cast<off_t>(nOffset), nWhence);
}

std::int64_t AfxTellStream(std::FILE* pFile) { return static_cast<std::int64_t>(ftello(pFile)); }
