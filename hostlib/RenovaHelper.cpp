// The exported class. Every member catches everything: no exception may
// leave the library. The only one possible is std::bad_alloc.
#include "TamRenova8/RenovaHelper.h"

#include "hostlib/LaunchJobLine.h"
#include "hostlib/UpdateCheck.h"
#include "hostlib/UpdaterLauncher.h"

namespace {

// Gives the constructor a valid C string for each argument, so a null pointer becomes an empty
// member text rather than reaching the std::string assignment.
const char* TextOrEmpty(const char* psz) { return psz ? psz : ""; }

}  // namespace

CRenovaHelper::CRenovaHelper(const char* pszCaption, const char* pszPatchInfoName,
                             const char* pszWorkSubdir, const char* pszServerUrl,
                             const char* pszServerUrl2, const char* pszHostExe) {
    // Out of memory leaves the texts not yet copied empty.
    try {
        m_strCaption = TextOrEmpty(pszCaption);
        m_strPatchInfoName = TextOrEmpty(pszPatchInfoName);
        m_strWorkSubdir = TextOrEmpty(pszWorkSubdir);
        m_strServerUrl = TextOrEmpty(pszServerUrl);
        m_strServerUrl2 = TextOrEmpty(pszServerUrl2);
        m_strHostExe = TextOrEmpty(pszHostExe);
    } catch (...) {
    }
}

// The members start out empty and are then assigned in field order; a std::bad_alloc ends the
// sequence and leaves the remaining members empty.
CRenovaHelper::CRenovaHelper(const CRenovaHelper& other) {
    try {
        m_strCaption = other.m_strCaption;
        m_strPatchInfoName = other.m_strPatchInfoName;
        m_strWorkSubdir = other.m_strWorkSubdir;
        m_strServerUrl = other.m_strServerUrl;
        m_strServerUrl2 = other.m_strServerUrl2;
        m_strHostExe = other.m_strHostExe;
    } catch (...) {
    }
}

CRenovaHelper& CRenovaHelper::operator=(const CRenovaHelper& other) {
    // Returning early on self-assignment skips all six copies.
    if (this == &other) return *this;
    // If a std::bad_alloc occurs here, the members assigned before it hold the other object's
    // texts and the later ones keep their previous values.
    try {
        m_strCaption = other.m_strCaption;
        m_strPatchInfoName = other.m_strPatchInfoName;
        m_strWorkSubdir = other.m_strWorkSubdir;
        m_strServerUrl = other.m_strServerUrl;
        m_strServerUrl2 = other.m_strServerUrl2;
        m_strHostExe = other.m_strHostExe;
    } catch (...) {
    }
    return *this;
}

CRenovaHelper::~CRenovaHelper() = default;

int CRenovaHelper::CheckAvailableUpdates() {
    try {
        // Passes on RunUpdateCheck's file count or its -1; an exception also gives -1.
        return RunUpdateCheck(*this);
    } catch (...) {
        return -1;
    }
}

int CRenovaHelper::LaunchUpdateApp() {
    try {
        // Builds the job line from this helper's texts and starts the updater: 1 when StartUpdater
        // returns true, and 0 when it returns false or throws.
        return StartUpdater(MakeLaunchJobLine(*this)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
