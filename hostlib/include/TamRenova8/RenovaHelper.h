// TamRenova8: the host library of the TamRenova auto-updater.
//
// A host program keeps one CRenovaHelper with six texts that say how it is
// updated, asks how many of its files are out of date, and starts the
// updater program TamRenova, which downloads and installs the new files and
// then starts the host program again:
//
//     CRenovaHelper helper("My App", "patch.txt", "Update",
//                          "http://updates.example.net/myapp", nullptr, "MyApp");
//     if (helper.CheckAvailableUpdates() > 0 && helper.LaunchUpdateApp()) {
//         return 0;  // leave, so that the updater can replace our files
//     }
//
// The updater program "TamRenova" (Windows: "TamRenova.exe") must lie in the
// directory of the host program's executable.
//
// Contract:
// - Ownership: the object owns copies of its six texts; nothing is kept
//   between calls and nothing outlives a call but the started updater.
// - Threads: call both operations on a thread of the host program that may
//   block (CheckAvailableUpdates runs a modal loop on it until the check has
//   ended). Different objects may be used on different threads; one object is
//   not synchronised.
// - Failures: no exception leaves the library. CheckAvailableUpdates returns
//   -1 when it got no answer, LaunchUpdateApp returns 0 when no updater was
//   started. The library never changes the host program's signal handling.
//
// This header is self-contained: it needs only the C++ standard library.
#pragma once

#include <string>

#if defined(_WIN32)
#if defined(TAMRENOVA8_STATIC)
#define TAMRENOVA8_API
#elif defined(TAMRENOVA8_BUILDING)
#define TAMRENOVA8_API __declspec(dllexport)
#else
#define TAMRENOVA8_API __declspec(dllimport)
#endif
#else
#define TAMRENOVA8_API __attribute__((visibility("default")))
#endif

class TAMRENOVA8_API CRenovaHelper {
public:
    // Copies the six texts, first to sixth, into the members below. A null
    // pointer gives an empty text (pszServerUrl2 is usually null).
    CRenovaHelper(const char* pszCaption, const char* pszPatchInfoName, const char* pszWorkSubdir,
                  const char* pszServerUrl, const char* pszServerUrl2, const char* pszHostExe);
    CRenovaHelper(const CRenovaHelper& other);
    CRenovaHelper& operator=(const CRenovaHelper& other);
    virtual ~CRenovaHelper();

    // Asks the update server which files differ from the installed ones,
    // behind a small "Checking for available updates..." window, and tells the
    // user the outcome in a message box. Returns the number of files that
    // need updating (0: none), or -1 when there was no answer (the directory
    // of the executable is unknown, the server failed, the check could not
    // run). With a second server URL, a main server that does not answer in
    // time is replaced by the second one.
    int CheckAvailableUpdates();

    // Copies the updater from the host program's directory into a directory
    // that only the current user can write and starts that copy with the job
    // line made from the texts below; returns at once, without waiting for
    // the updater. Returns 1 when the updater was started, 0 otherwise (the
    // updater is missing or could not be copied, no private directory, the
    // start failed). Leave the host program soon after a success: the updater
    // replaces its files and starts it again.
    int LaunchUpdateApp();

    std::string m_strCaption;  // caption of the update window
    std::string
        m_strPatchInfoName;  // patch info file, relative to the server URL and the host directory
    std::string m_strWorkSubdir;  // work folder, relative to the host directory
    std::string m_strServerUrl;   // main server URL
    std::string m_strServerUrl2;  // second server URL, used by CheckAvailableUpdates only
    std::string m_strHostExe;     // the host program's executable, relative to the host directory
};
