// clang-format off
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format on

#include "testsupport/win32/ProgramDriver.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;
constexpr unsigned kPollMs = 20;

std::string WindowText(HWND hWnd) {
    char szText[2048] = {};
    ::GetWindowTextA(hWnd, szText, sizeof szText);
    return szText;
}

std::string ImagePathOf(DWORD dwProcessId) {
    HANDLE hProcess = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
    if (!hProcess) return std::string();
    char szPath[MAX_PATH * 2] = {};
    DWORD dwSize = sizeof szPath;
    std::string strPath;
    if (::QueryFullProcessImageNameA(hProcess, 0, szPath, &dwSize)) strPath.assign(szPath, dwSize);
    ::CloseHandle(hProcess);
    return strPath;
}

// True when a static icon control of the box shows the warning icon.
bool ShowsWarningIcon(HWND hBox) {
    const HICON hWarning = ::LoadIconA(nullptr, IDI_WARNING);
    for (HWND hChild = ::GetWindow(hBox, GW_CHILD); hChild;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if ((::GetWindowLongA(hChild, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        if (reinterpret_cast<HICON>(::SendMessageA(hChild, STM_GETICON, 0, 0)) == hWarning) {
            return true;
        }
    }
    return false;
}

bool IsMessageBox(HWND hWnd) {
    char szClass[64] = {};
    if (!::GetClassNameA(hWnd, szClass, sizeof szClass)) return false;
    return std::string(szClass) == "#32770" && ::IsWindowVisible(hWnd) &&
           ::GetDlgItem(hWnd, IDOK) != nullptr && ::GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
}

}  // namespace

std::string WindowsPathOfBuildFile(const std::string& strPath) {
    if (strPath.empty() || strPath[0] != '/') return strPath;
    std::string strWindows = "Z:" + strPath;
    for (char& ch : strWindows) {
        if (ch == '/') ch = '\\';
    }
    return strWindows;
}

// ---- CStartedProgram -----------------------------------------------------

struct CStartedProgram::CImpl {
    PROCESS_INFORMATION info = {};
    bool bStarted = false;
    bool bEnded = false;
};

CStartedProgram::CStartedProgram(const std::string& strCommandLine) : m_pImpl(new CImpl) {
    std::vector<char> vecCommand(strCommandLine.begin(), strCommandLine.end());
    vecCommand.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    m_pImpl->bStarted = ::CreateProcessA(nullptr, vecCommand.data(), nullptr, nullptr, FALSE, 0,
                                         nullptr, nullptr, &startup, &m_pImpl->info) != FALSE;
}

CStartedProgram::~CStartedProgram() {
    if (!m_pImpl->bStarted) return;
    if (!m_pImpl->bEnded && ::WaitForSingleObject(m_pImpl->info.hProcess, 0) != WAIT_OBJECT_0) {
        ::TerminateProcess(m_pImpl->info.hProcess, 1);
        ::WaitForSingleObject(m_pImpl->info.hProcess, 5000);
    }
    ::CloseHandle(m_pImpl->info.hThread);
    ::CloseHandle(m_pImpl->info.hProcess);
}

bool CStartedProgram::IsStarted() const { return m_pImpl->bStarted; }

unsigned long CStartedProgram::ProcessId() const {
    return m_pImpl->bStarted ? m_pImpl->info.dwProcessId : 0;
}

bool CStartedProgram::Wait(unsigned nTimeoutMs, int* pnExitCode) {
    if (!m_pImpl->bStarted) return false;
    if (::WaitForSingleObject(m_pImpl->info.hProcess, nTimeoutMs) != WAIT_OBJECT_0) return false;
    m_pImpl->bEnded = true;
    DWORD dwCode = 0;
    ::GetExitCodeProcess(m_pImpl->info.hProcess, &dwCode);
    if (pnExitCode) *pnExitCode = static_cast<int>(dwCode);
    return true;
}

// ---- CMessageBoxAnswerer -------------------------------------------------

struct CMessageBoxAnswerer::CImpl {
    Filter filter;
    mutable std::mutex mutex;
    std::vector<CAnsweredBox> vecAnswered;
    std::set<HWND> setHandled;
    std::atomic<bool> bStop{false};
    std::thread thread;

    void Loop() {
        while (!bStop.load()) {
            ::EnumWindows(&CImpl::OnWindow, reinterpret_cast<LPARAM>(this));
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }

    static BOOL CALLBACK OnWindow(HWND hWnd, LPARAM lParam) {
        reinterpret_cast<CImpl*>(lParam)->Consider(hWnd);
        return TRUE;
    }

    void Consider(HWND hWnd) {
        if (!IsMessageBox(hWnd)) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (setHandled.count(hWnd)) return;
        }
        DWORD dwProcessId = 0;
        ::GetWindowThreadProcessId(hWnd, &dwProcessId);
        CAnsweredBox box;
        box.nProcessId = dwProcessId;
        box.strImagePath = ImagePathOf(dwProcessId);
        if (!filter(box.nProcessId, box.strImagePath)) return;
        box.strCaption = WindowText(hWnd);
        box.strText = WindowText(::GetDlgItem(hWnd, kMessageBoxTextId));
        if (HWND hOwner = ::GetWindow(hWnd, GW_OWNER)) box.strOwnerCaption = WindowText(hOwner);
        box.bWarningIcon = ShowsWarningIcon(hWnd);
        {
            std::lock_guard<std::mutex> lock(mutex);
            setHandled.insert(hWnd);
            vecAnswered.push_back(box);
        }
        ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hWnd, IDOK)));
    }
};

CMessageBoxAnswerer::CMessageBoxAnswerer(Filter filter) : m_pImpl(new CImpl) {
    m_pImpl->filter = std::move(filter);
    m_pImpl->thread = std::thread(&CImpl::Loop, m_pImpl.get());
}

CMessageBoxAnswerer::~CMessageBoxAnswerer() {
    m_pImpl->bStop = true;
    m_pImpl->thread.join();
}

std::vector<CAnsweredBox> CMessageBoxAnswerer::Answered() const {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    return m_pImpl->vecAnswered;
}

std::vector<std::string> CMessageBoxAnswerer::Texts() const {
    std::vector<std::string> vecTexts;
    for (const CAnsweredBox& box : Answered()) vecTexts.push_back(box.strText);
    return vecTexts;
}

bool CMessageBoxAnswerer::WaitForAnswers(std::size_t nCount, unsigned nTimeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        if (Answered().size() >= nCount) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

CMessageBoxAnswerer::Filter BoxesOfProcess(unsigned long nProcessId) {
    return [nProcessId](unsigned long nId, const std::string&) { return nId == nProcessId; };
}
