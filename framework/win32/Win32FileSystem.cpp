// The file system on Win32: the system's paths are already native; the
// backend only collapses runs of separators (outside a leading "\\" of a UNC
// name) and turns '/' into '\', skipping trail bytes of double-byte
// characters. Files are the runtime's buffered streams.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <mbctype.h>

#include <cstdio>

#include "framework/FileSystem.h"
#include "framework/StdioFile.h"

namespace {

// Owner of a directory listing (FindFirstFileA).
class CFindHandle {
public:
    explicit CFindHandle(HANDLE hFind) : m_hFind(hFind) {}
    ~CFindHandle() {
        if (IsValid()) ::FindClose(m_hFind);
    }
    CFindHandle(const CFindHandle&) = delete;
    CFindHandle& operator=(const CFindHandle&) = delete;
    HANDLE Get() const { return m_hFind; }
    bool IsValid() const { return m_hFind != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_hFind;
};

class CWin32FileSystem : public IFileSystem {
public:
    bool CreateDirectory(const std::string& strPath) override {
        return ::CreateDirectoryA(AfxNativePath(strPath).c_str(), nullptr) != FALSE;
    }

    bool ListDirectory(const std::string& strDir, std::vector<CFindData>& entries) override {
        entries.clear();
        const std::string strPattern = AfxNativePath(strDir + "\\*.*");
        WIN32_FIND_DATAA data;
        CFindHandle find(::FindFirstFileA(strPattern.c_str(), &data));
        if (!find.IsValid()) return false;
        do {
            CFindData entry;
            entry.strName = data.cFileName;
            // A reparse point (junction, symbolic link) is listed as a file,
            // never as the directory it may lead to: a tree walk must not
            // leave the tree it removes.
            entry.bDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                               (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            entries.push_back(std::move(entry));
        } while (::FindNextFileA(find.Get(), &data));
        return true;
    }

    bool MoveFile(const std::string& strFrom, const std::string& strTo) override {
        return ::MoveFileA(AfxNativePath(strFrom).c_str(), AfxNativePath(strTo).c_str()) != FALSE;
    }

    bool CopyFile(const std::string& strFrom, const std::string& strTo) override {
        return ::CopyFileA(AfxNativePath(strFrom).c_str(), AfxNativePath(strTo).c_str(), FALSE) !=
               FALSE;
    }

    bool DeleteFile(const std::string& strPath) override {
        return ::DeleteFileA(AfxNativePath(strPath).c_str()) != FALSE;
    }

    bool SetFileAttributesNormal(const std::string& strPath) override {
        return ::SetFileAttributesA(AfxNativePath(strPath).c_str(), FILE_ATTRIBUTE_NORMAL) != FALSE;
    }

    bool RemoveDirectory(const std::string& strPath) override {
        return ::RemoveDirectoryA(AfxNativePath(strPath).c_str()) != FALSE;
    }

    std::unique_ptr<CFile> OpenFile(const std::string& strPath, const char* pszMode) override {
        FILE* pFile = std::fopen(AfxNativePath(strPath).c_str(), pszMode);
        if (!pFile) return nullptr;
        return std::make_unique<CStdioFile>(pFile);
    }

    bool ReplaceFile(const std::string& strFrom, const std::string& strTo) override {
        return ::MoveFileExA(AfxNativePath(strFrom).c_str(), AfxNativePath(strTo).c_str(),
                             MOVEFILE_REPLACE_EXISTING) != FALSE;
    }

    bool Exists(const std::string& strPath) override {
        return ::GetFileAttributesA(AfxNativePath(strPath).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

CWin32FileSystem g_win32FileSystem;
IFileSystem* g_pFileSystem = &g_win32FileSystem;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

IFileSystem& AfxGetFileSystem() { return *g_pFileSystem; }

void AfxSetFileSystem(IFileSystem* pFileSystem) {
    g_pFileSystem = pFileSystem ? pFileSystem : &g_win32FileSystem;
}

std::string AfxNativePath(const std::string& strPath) {
    std::string strNative;
    strNative.reserve(strPath.size());
    bool bAfterSeparator = false;
    for (std::size_t i = 0; i < strPath.size(); ++i) {
        const char c = strPath[i];
        if (_ismbblead(static_cast<unsigned char>(c)) && i + 1 < strPath.size()) {
            strNative.push_back(c);
            strNative.push_back(strPath[++i]);
            bAfterSeparator = false;
            continue;
        }
        if (!IsSeparator(c)) {
            strNative.push_back(c);
            bAfterSeparator = false;
            continue;
        }
        // A leading "\\" names a UNC share or a device and stays.
        if (bAfterSeparator && strNative.size() > 1) continue;
        strNative.push_back('\\');
        bAfterSeparator = true;
    }
    return strNative;
}

std::string AfxSystemPath(const std::string& strNativePath) {
    std::string strPath = strNativePath;
    for (std::size_t i = 0; i < strPath.size(); ++i) {
        if (_ismbblead(static_cast<unsigned char>(strPath[i])) && i + 1 < strPath.size()) {
            ++i;
        } else if (strPath[i] == '/') {
            strPath[i] = '\\';
        }
    }
    return strPath;
}

int AfxSeekStream(std::FILE* pFile, std::int64_t nOffset, int nWhence) {
    return _fseeki64(pFile, nOffset, nWhence);
}

std::int64_t AfxTellStream(std::FILE* pFile) { return _ftelli64(pFile); }
