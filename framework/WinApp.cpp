/*
 * Keeps the application object and the main window handle in globals and starts the program.
 * AfxWinMain stores the arguments after the program name, settles the title, then runs
 * InitInstance followed by either ExitInstance or the Run loop. The handle is atomic so any thread
 * can read it.
 */
#include "framework/WinApp.h"

#include "framework/Dialog.h"

#include <atomic>

namespace {
CWinApp* g_pApp = nullptr;
std::atomic<HWND> g_hMainWnd{nullptr};
}  // namespace

HWND AfxGetMainWindowHandle() { return g_hMainWnd.load(); }
void AfxSetMainWindowHandle(HWND hWnd) { g_hMainWnd.store(hWnd); }

// A switch changes only the shell command, and an unknown switch is ignored. The first plain
// argument becomes the file name and turns FileNew into FileOpen; later ones are ignored. For
// example, "/p a.txt b.txt" gives FilePrint and "a.txt".
void CCommandLineInfo::ParseParam(const std::string& strParam, bool bFlag, bool) {
    if (bFlag) {
        // The framework's own switches ask for another start-up action.
        if (strParam == "p") m_nShellCommand = FilePrint;
        else if (strParam == "pt") m_nShellCommand = FilePrintTo;
        else if (strParam == "dde") m_nShellCommand = FileDDE;
        else if (strParam == "Register" || strParam == "regserver") m_nShellCommand = AppRegister;
        else if (strParam == "Unregister" || strParam == "unregserver") m_nShellCommand = AppUnregister;
        return;
    }
    if (m_strFileName.empty()) {
        m_strFileName = strParam;
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    }
}

CWinApp::CWinApp(const char* pszAppName) {
    if (pszAppName) m_strAppName = pszAppName;
    // The last application object constructed becomes the global one. The destructor clears it
    // only while it still points here.
    g_pApp = this;
}

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

int CWinApp::ExitInstance() { return m_nQuitCode; }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    for (std::size_t i = 0; i < m_vecArgs.size(); ++i) {
        const std::string& strArg = m_vecArgs[i];
        const bool bFlag = !strArg.empty() && (strArg[0] == '/' || strArg[0] == '-');
        // The switch character is stripped, so "-dde" arrives as "dde" with bFlag set. An empty
        // argument is never a switch.
        info.ParseParam(bFlag ? strArg.substr(1) : strArg, bFlag, i + 1 == m_vecArgs.size());
    }
}

CWinApp* AfxGetApp() { return g_pApp; }

int AfxWinMain(int argc, char** argv) {
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return -1;
    // With argc 0, nothing is skipped and the list stays empty.
    pApp->m_vecArgs.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (pApp->m_strAppName.empty()) pApp->m_strAppName = AfxGetAppTitle();
    AfxSetAppTitle(pApp->m_strAppName);
    // When InitInstance fails, the message loop never runs and ExitInstance's result becomes the
    // exit code.
    if (!pApp->InitInstance()) return pApp->ExitInstance();
    return pApp->Run();
}
