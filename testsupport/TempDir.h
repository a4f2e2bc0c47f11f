// A temporary directory for tests, removed with everything in it on
// destruction. Paths are returned in the system's backslash form.
#pragma once

#include <string>

class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // The directory, ending in a backslash (like a host directory).
    const std::string& Root() const { return m_strRoot; }
    // Root() followed by the relative path.
    std::string Path(const std::string& strRelative) const { return m_strRoot + strRelative; }
    // The directory as a native path, without a trailing separator.
    const std::string& Native() const { return m_strNative; }

private:
    std::string m_strRoot;
    std::string m_strNative;
};

// Test helpers on native-form paths given in system form.
std::string ReadFileText(const std::string& strPath);
void WriteFileText(const std::string& strPath, const std::string& strBytes);
bool PathExists(const std::string& strPath);
