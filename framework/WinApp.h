// The application object and the program's start.
//
// A program defines exactly one global CWinApp subclass and calls
// AfxWinMain() from main(). AfxWinMain runs InitInstance(); when it returns
// TRUE the message loop runs; ExitInstance()'s result is the exit code.
#pragma once

#include <string>
#include <vector>

#include "framework/WinThread.h"

class CWnd;

// The command line as the framework's parser reads it.
class CCommandLineInfo {
public:
    enum EShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister };

    // Called for each argument; a switch begins with '/' or '-'.
    virtual void ParseParam(const std::string& strParam, bool bFlag, bool bLast);
    virtual ~CCommandLineInfo() = default;

    EShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;  // the first argument that is not a switch
};

class CWinApp : public CWinThread {
public:
    explicit CWinApp(const char* pszAppName = nullptr);
    ~CWinApp() override;

    BOOL InitInstance() override { return TRUE; }
    int ExitInstance() override;

    void ParseCommandLine(CCommandLineInfo& info);
    void SetRegistryKey(const char* pszRegistryKey) { m_strRegistryKey = pszRegistryKey; }

    CWnd* m_pMainWnd = nullptr;
    std::string m_strAppName;
    std::string m_strRegistryKey;
    std::vector<std::string> m_vecArgs;  // the arguments after the program name
};

CWinApp* AfxGetApp();

// The handle of the application's main window while it exists, else null.
// Callable from any thread.
HWND AfxGetMainWindowHandle();
void AfxSetMainWindowHandle(HWND hWnd);

// Runs the global application with the program's arguments; returns the exit code.
int AfxWinMain(int argc, char** argv);

// OLE control containment and common-control registration: what the Win32
// backend needs before dialogs are made; nothing on POSIX.
void AfxEnableControlContainer();
bool AfxInitCommonControls(DWORD dwSize, DWORD dwClasses);
constexpr DWORD ICC_WIN95_CLASSES = 0xFF;
