// File-system services of the system.
//
// Every path is in the system's own form: backslashes separate components,
// and runs of separators count as one. The backend maps that form to the
// platform's at this boundary (POSIX: '\' becomes '/').
//
// The functions mirror the Win32 calls that the engine is written against and
// return true on success. None of them throws. Tests replace the installed
// file system with AfxSetFileSystem(), usually with a CFileSystemWrapper
// subclass that overrides only the call it wants to break.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An open file. Move-only owner of the OS handle; closes it on destruction.
class CFile {
public:
    enum SeekOrigin { begin, current, end };

    virtual ~CFile() = default;

    // Reads up to nCount bytes; returns the number read, 0 at the end or on error.
    virtual std::size_t Read(void* pBuffer, std::size_t nCount) = 0;
    // Writes nCount bytes; returns the number written (less on error).
    virtual std::size_t Write(const void* pBuffer, std::size_t nCount) = 0;
    virtual bool Seek(std::int64_t nOffset, SeekOrigin origin) = 0;
    // Current position, or -1 on error.
    virtual std::int64_t Tell() = 0;
    // Flushes and closes; false when buffered data could not be written.
    // Further calls return true and do nothing.
    virtual bool Close() = 0;
};

// One entry of a directory listing.
struct CFindData {
    std::string strName;       // the entry's name, without its directory
    bool bDirectory = false;   // FILE_ATTRIBUTE_DIRECTORY
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    // CreateDirectoryA: one level; fails when it exists or the parent is missing.
    virtual bool CreateDirectory(const std::string& strPath) = 0;
    // FindFirstFileA/FindNextFileA over "dir\*.*": every entry of the directory,
    // "." and ".." included, in the order the file system gives them.
    // False when the directory cannot be listed.
    virtual bool ListDirectory(const std::string& strDir, std::vector<CFindData>& entries) = 0;
    // MoveFileA: fails when strTo exists (never replaces).
    virtual bool MoveFile(const std::string& strFrom, const std::string& strTo) = 0;
    // CopyFileA(from, to, FALSE): replaces strTo; keeps the file's mode.
    virtual bool CopyFile(const std::string& strFrom, const std::string& strTo) = 0;
    // DeleteFileA: one file.
    virtual bool DeleteFile(const std::string& strPath) = 0;
    // SetFileAttributesA(FILE_ATTRIBUTE_NORMAL): makes the file deletable.
    virtual bool SetFileAttributesNormal(const std::string& strPath) = 0;
    // RemoveDirectoryA: only an empty directory.
    virtual bool RemoveDirectory(const std::string& strPath) = 0;
    // fopen with mode "rb", "wb" or "ab"; null when the file cannot be opened.
    virtual std::unique_ptr<CFile> OpenFile(const std::string& strPath, const char* pszMode) = 0;
    // Replaces strTo by strFrom in one step (rename over an existing file).
    virtual bool ReplaceFile(const std::string& strFrom, const std::string& strTo) = 0;
    // True when a file or directory exists at the path.
    virtual bool Exists(const std::string& strPath) = 0;
};

// The installed file system (the platform's by default). Callable from any thread.
IFileSystem& AfxGetFileSystem();
// Installs a file system; null restores the platform's. The object must
// outlive its installation. Install before other threads use it.
void AfxSetFileSystem(IFileSystem* pFileSystem);

// Forwards every call to a target, so that a test double overrides one call.
class CFileSystemWrapper : public IFileSystem {
public:
    explicit CFileSystemWrapper(IFileSystem& target) : m_target(target) {}

    bool CreateDirectory(const std::string& p) override { return m_target.CreateDirectory(p); }
    bool ListDirectory(const std::string& d, std::vector<CFindData>& e) override {
        return m_target.ListDirectory(d, e);
    }
    bool MoveFile(const std::string& f, const std::string& t) override {
        return m_target.MoveFile(f, t);
    }
    bool CopyFile(const std::string& f, const std::string& t) override {
        return m_target.CopyFile(f, t);
    }
    bool DeleteFile(const std::string& p) override { return m_target.DeleteFile(p); }
    bool SetFileAttributesNormal(const std::string& p) override {
        return m_target.SetFileAttributesNormal(p);
    }
    bool RemoveDirectory(const std::string& p) override { return m_target.RemoveDirectory(p); }
    std::unique_ptr<CFile> OpenFile(const std::string& p, const char* m) override {
        return m_target.OpenFile(p, m);
    }
    bool ReplaceFile(const std::string& f, const std::string& t) override {
        return m_target.ReplaceFile(f, t);
    }
    bool Exists(const std::string& p) override { return m_target.Exists(p); }

protected:
    IFileSystem& m_target;
};

// Converts a path of the system's form to the platform's native form
// (POSIX: backslashes to '/', runs of separators collapsed to one).
std::string AfxNativePath(const std::string& strPath);
// Converts a native path to the system's form (POSIX: '/' to backslashes).
std::string AfxSystemPath(const std::string& strNativePath);

// Reads a whole file into bytes; false when it cannot be opened or read.
bool AfxReadWholeFile(const std::string& strPath, std::vector<unsigned char>& bytes);
