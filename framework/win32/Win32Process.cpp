// Processes, well-known paths and start-up services on Win32.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <vector>

#include "framework/Process.h"
#include "framework/WinApp.h"
#include "framework/win32/Win32Handle.h"

namespace {

// Fixed text buffers of the platform calls.
constexpr Win32DWORD kModulePathSize = 1024;
constexpr Win32DWORD kTempPathSize = 512;

// An argument in double quotes as the runtime's parser reads it back: a run
// of backslashes before the closing quote is doubled so that it stays text.
void AppendQuoted(std::string& strCommand, const std::string& strArg) {
    strCommand += '"';
    strCommand += strArg;
    std::size_t nTrailing = 0;
    while (nTrailing < strArg.size() && strArg[strArg.size() - 1 - nTrailing] == '\\') ++nTrailing;
    strCommand.append(nTrailing, '\\');
    strCommand += '"';
}

}  // namespace

bool AfxStartProcess(const std::string& strProgram, const std::vector<std::string>& vecArgs,
                     bool bWaitUntilIdle) {
    if (strProgram.empty()) return false;
    // Without arguments the program is named alone and there is no command
    // line. Otherwise the command line holds the program and each argument in
    // double quotes; a text that holds a double quote cannot be quoted and is
    // refused.
    std::vector<char> vecCommand;
    if (!vecArgs.empty()) {
        if (strProgram.find('"') != std::string::npos) return false;
        std::string strCommand;
        AppendQuoted(strCommand, strProgram);
        for (const std::string& strArg : vecArgs) {
            if (strArg.find('"') != std::string::npos) return false;
            strCommand += ' ';
            AppendQuoted(strCommand, strArg);
        }
        vecCommand.assign(strCommand.begin(), strCommand.end());
        vecCommand.push_back('\0');
    }
    STARTUPINFOA startup;
    ::ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const BOOL bCreated = ::CreateProcessA(vecArgs.empty() ? strProgram.c_str() : nullptr,
                                           vecArgs.empty() ? nullptr : vecCommand.data(), nullptr,
                                           nullptr, FALSE, 0, nullptr, nullptr, &startup, &info);
    if (!bCreated) return false;
    CWin32Handle process(info.hProcess);
    CWin32Handle thread(info.hThread);
    thread.Close();
    if (bWaitUntilIdle) ::WaitForInputIdle(process.Get(), INFINITE);
    return true;
}

std::string AfxGetModuleFileName() {
    char szPath[kModulePathSize];
    const Win32DWORD nLength = ::GetModuleFileNameA(nullptr, szPath, kModulePathSize);
    // A path that filled the buffer may have been cut: not a path.
    if (nLength == 0 || nLength >= kModulePathSize) return std::string();
    return std::string(szPath, nLength);
}

std::string AfxGetTempPath() {
    char szPath[kTempPathSize];
    const Win32DWORD nLength = ::GetTempPathA(kTempPathSize, szPath);
    if (nLength == 0 || nLength >= kTempPathSize) return std::string();
    std::string strPath(szPath, nLength);
    if (strPath.back() != '\\') strPath += '\\';
    return strPath;
}

// The user's own temporary directory is already private to the user.
std::string AfxGetPrivateTempPath() { return AfxGetTempPath(); }

bool AfxMakeExecutable(const std::string&) { return true; }

void AfxEnableControlContainer() {}

bool AfxInitCommonControls(DWORD dwSize, DWORD dwClasses) {
    INITCOMMONCONTROLSEX init;
    init.dwSize = dwSize;
    init.dwICC = dwClasses;
    return ::InitCommonControlsEx(&init) != FALSE;
}
