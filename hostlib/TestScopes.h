// Scoped settings for the host library's tests: an environment variable and
// the host directory override, each restored on destruction.
//
// Test code only; main thread, while no check or launch runs.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "hostlib/HostPaths.h"

class CScopedEnv {
public:
    CScopedEnv(const char* pszName, const std::string& strValue) : m_strName(pszName) {
        if (const char* pszOld = std::getenv(pszName)) m_strOld = pszOld;
        Set(pszName, strValue.c_str());
    }
    ~CScopedEnv() { Set(m_strName.c_str(), m_strOld ? m_strOld->c_str() : nullptr); }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    // Sets the variable, or removes it when pszValue is null.
    static void Set(const char* pszName, const char* pszValue) {
#ifdef _WIN32
        ::_putenv_s(pszName, pszValue ? pszValue : "");  // an empty value removes it
#else
        if (pszValue) {
            ::setenv(pszName, pszValue, 1);
        } else {
            ::unsetenv(pszName);
        }
#endif
    }

    std::string m_strName;
    std::optional<std::string> m_strOld;
};

class CScopedHostDirectory {
public:
    explicit CScopedHostDirectory(const std::string& strDir) { SetHostDirectoryOverride(&strDir); }
    ~CScopedHostDirectory() { SetHostDirectoryOverride(nullptr); }
    CScopedHostDirectory(const CScopedHostDirectory&) = delete;
    CScopedHostDirectory& operator=(const CScopedHostDirectory&) = delete;
};
