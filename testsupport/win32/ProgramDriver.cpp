// clang-format off
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format on

#include "testsupport/win32/ProgramDriver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Control id of a message box's text; IsMessageBox requires a child with it, and Consider reads
// the text from it.
constexpr int kMessageBoxTextId = 0xFFFF;
// Pause between passes of the answerer's window scan and between checks in WaitForAnswers.
constexpr unsigned kPollMs = 20;

std::string WindowText(HWND hWnd) {
    char szText[2048] = {};
    ::GetWindowTextA(hWnd, szText, sizeof szText);
    return szText;
}

// Empty when the process cannot be opened or the query fails; on success dwSize holds the length
// written, which sizes the string.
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

// The icon a static icon control of the box shows, or null.
HICON IconOf(HWND hBox) {
    for (HWND hChild = ::GetWindow(hBox, GW_CHILD); hChild;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if ((::GetWindowLongA(hChild, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        if (HICON hIcon = reinterpret_cast<HICON>(::SendMessageA(hChild, STM_GETICON, 0, 0))) {
            return hIcon;
        }
    }
    return nullptr;
}

// Every condition must hold: the dialog class, visibility, an OK button and the text control, so
// dialogs without OK are skipped.
bool IsMessageBox(HWND hWnd) {
    char szClass[64] = {};
    if (!::GetClassNameA(hWnd, szClass, sizeof szClass)) return false;
    return std::string(szClass) == "#32770" && ::IsWindowVisible(hWnd) &&
           ::GetDlgItem(hWnd, IDOK) != nullptr && ::GetDlgItem(hWnd, kMessageBoxTextId) != nullptr;
}

}  // namespace

// Only paths starting with '/' change: "/tmp/a/b.exe" becomes "Z:\tmp\a\b.exe"; an empty, relative
// or drive-letter path comes back unchanged.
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
    // Set by Wait once the process is seen ended, so the destructor skips its check and
    // termination.
    bool bEnded = false;
};

CStartedProgram::CStartedProgram(const std::string& strCommandLine) : m_pImpl(new CImpl) {
    // CreateProcessA takes a non-const char*, so a writable, null-terminated copy is passed
    // instead of c_str().
    std::vector<char> vecCommand(strCommandLine.begin(), strCommandLine.end());
    vecCommand.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Handles are not inherited (FALSE) and no creation flags are set; on failure bStarted stays
    // false.
    m_pImpl->bStarted = ::CreateProcessA(nullptr, vecCommand.data(), nullptr, nullptr, FALSE, 0,
                                         nullptr, nullptr, &startup, &m_pImpl->info) != FALSE;
}

CStartedProgram::~CStartedProgram() {
    if (!m_pImpl->bStarted) return;
    // Terminates only a process not yet seen ended and still running, then waits up to 5 s before
    // its handles close.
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
    // A timeout of 0 checks once without waiting; a program still running leaves bEnded false.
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
    // Guards vecAnswered and setHandled, which the scan thread writes and Answered() reads from
    // other threads.
    mutable std::mutex mutex;
    std::vector<CAnsweredBox> vecAnswered;
    // Windows already answered, so a box still open on the next pass, before its OK is handled, is
    // not answered twice.
    std::set<HWND> setHandled;
    std::atomic<bool> bStop{false};
    std::thread thread;

    void Loop() {
        // Each pass enumerates every top-level window, then sleeps kPollMs; a stop request ends
        // the loop after the current pass.
        while (!bStop.load()) {
            ::EnumWindows(&CImpl::OnWindow, reinterpret_cast<LPARAM>(this));
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
    }

    static BOOL CALLBACK OnWindow(HWND hWnd, LPARAM lParam) {
        reinterpret_cast<CImpl*>(lParam)->Consider(hWnd);
        return TRUE;
    }

    // Cheap checks come first: the class test, the handled set, then the filter. A box the filter
    // rejects is not put in setHandled, so it is tested again each pass. The box is read outside
    // the lock.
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
        const HICON hIcon = IconOf(hWnd);
        box.bIcon = hIcon != nullptr;
        // Compares with the shared system warning icon from LoadIconA with no instance, and only
        // for boxes of this process.
        box.bWarningIcon = hIcon != nullptr && dwProcessId == ::GetCurrentProcessId() &&
                           hIcon == ::LoadIconA(nullptr, IDI_WARNING);
        {
            // The box is recorded before OK is posted, so WaitForAnswers may count it while it is
            // still shown; posting WM_COMMAND with IDOK acts like a click without waiting for the
            // box's thread.
            std::lock_guard<std::mutex> lock(mutex);
            setHandled.insert(hWnd);
            vecAnswered.push_back(box);
        }
        ::PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hWnd, IDOK)));
    }
};

// The filter is set before the thread starts, since the first pass may call it at once.
CMessageBoxAnswerer::CMessageBoxAnswerer(Filter filter) : m_pImpl(new CImpl) {
    m_pImpl->filter = std::move(filter);
    m_pImpl->thread = std::thread(&CImpl::Loop, m_pImpl.get());
}

CMessageBoxAnswerer::~CMessageBoxAnswerer() {
    // The join returns after the pass in progress and its sleep have ended.
    m_pImpl->bStop = true;
    m_pImpl->thread.join();
}

std::vector<CAnsweredBox> CMessageBoxAnswerer::Answered() const {
    std::lock_guard<std::mutex> lock(m_pImpl->mutex);
    // A copy taken under the lock, so the caller reads it without holding the mutex.
    return m_pImpl->vecAnswered;
}

std::vector<std::string> CMessageBoxAnswerer::Texts() const {
    std::vector<std::string> vecTexts;
    for (const CAnsweredBox& box : Answered()) vecTexts.push_back(box.strText);
    return vecTexts;
}

// Checks, then sleeps kPollMs, until the count is reached or the deadline passes; nCount 0 returns
// true at once, and a 0 timeout checks just once.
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

// ---- Windows of other programs -------------------------------------------

std::string WindowControlText(const std::string& strCaption, int nId) {
    HWND hWnd = ::FindWindowA(nullptr, strCaption.c_str());
    if (!hWnd) return std::string();
    HWND hControl = ::GetDlgItem(hWnd, nId);
    return hControl ? WindowText(hControl) : std::string();
}

bool SaveWindowPicture(const std::string& strCaption, const std::string& strBmpPath) {
    HWND hWnd = ::FindWindowA(nullptr, strCaption.c_str());
    RECT rc;
    if (!hWnd || !::GetClientRect(hWnd, &rc)) return false;
    ::MapWindowPoints(hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    // MapWindowPoints turned the client rectangle, which starts at 0,0, into screen coordinates,
    // so rc.left and rc.top place it on screen for BitBlt.
    const int cx = rc.right - rc.left;
    const int cy = rc.bottom - rc.top;
    if (cx <= 0 || cy <= 0) return false;
    // The screen's pixels under the window, as the user sees them.
    HDC hScreen = ::GetDC(nullptr);
    HDC hMemory = ::CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, cx, cy);
    // The bitmap is selected out again after the copy, because GetDIBits needs it not selected
    // into a device context.
    HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
    ::BitBlt(hMemory, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY);
    ::SelectObject(hMemory, hOld);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = cx;
    info.biHeight = cy;  // bottom-up, as a BMP file stores rows
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows of a 24-bit DIB are padded to 4 bytes: cx 5 gives 15 bytes, and (15 + 3) & ~3 = 16.
    const DWORD dwStride = (static_cast<DWORD>(cx) * 3 + 3) & ~3u;
    std::vector<unsigned char> vecPixels(dwStride * static_cast<DWORD>(cy));
    const int nRows = ::GetDIBits(hMemory, hBitmap, 0, static_cast<UINT>(cy), vecPixels.data(),
                                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMemory);
    ::ReleaseDC(nullptr, hScreen);
    // The GDI objects are released before this check, so a short read leaks none of them.
    if (nRows != cy) return false;

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers at once; a 24-bit BI_RGB bitmap has no color table.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(vecPixels.size());
    FILE* pFile = std::fopen(strBmpPath.c_str(), "wb");
    if (!pFile) return false;
    const bool bWritten = std::fwrite(&file, sizeof file, 1, pFile) == 1 &&
                          std::fwrite(&info, sizeof info, 1, pFile) == 1 &&
                          std::fwrite(vecPixels.data(), vecPixels.size(), 1, pFile) == 1;
    return std::fclose(pFile) == 0 && bWritten;
}
