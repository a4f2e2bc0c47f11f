// Message queues, windows and timers on Win32: the thread's own Windows
// message queue (PostMessageA, PostThreadMessageA, GetMessageA, PeekMessageA,
// DispatchMessageA) and the system's window timers (SetTimer, KillTimer).
// A framework window's handle is a message-only window (HWND_MESSAGE) whose
// procedure routes the framework's messages to CWnd::OnWndMsg.
//
// Quit requests are posted as thread messages (PostThreadMessageA with
// WM_QUIT), so that they keep their place among posted messages.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <algorithm>
#include <map>
#include <mutex>

#include "framework/Messaging.h"
#include "framework/Wnd.h"
#include "framework/win32/Win32Windows.h"

namespace {

const char kWindowClass[] = "TamRenovaFrameworkWindow";

struct CWindowEntry {
    CWnd* pWnd;
    Win32DWORD nThreadId;
};

std::mutex g_mutex;
std::map<HWND, CWindowEntry> g_windows;
std::vector<std::pair<HWND, CWnd*>> g_order;  // registration order
std::vector<std::pair<HWND, HWND>> g_links;   // view window, owner handle

thread_local bool t_bHasQueue = false;
thread_local std::vector<HWND> t_showWhenIdle;
// The last message taken, whole (time and cursor position included), so
// that dispatching it hands the system exactly what it gave.
thread_local Win32MSG t_lastMsg = {};

// The framework's own messages, which go to CWnd::OnWndMsg; every other
// message of a framework window gets the system's default processing.
bool IsFrameworkMessage(UINT message) {
    switch (message) {
        case WM_DESTROY:
        case WM_PAINT:
        case WM_CLOSE:
        case WM_QUERYDRAGICON:
        case WM_KEYDOWN:
        case WM_COMMAND:
        case WM_SYSCOMMAND:
        case WM_TIMER:
            return true;
        default:
            return message >= WM_USER && message < 0xC000;
    }
}

CWnd* FindWindowObject(HWND hWnd) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_windows.find(hWnd);
    return it == g_windows.end() ? nullptr : it->second.pWnd;
}

LRESULT RouteToWindow(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, bool* pbRouted) {
    *pbRouted = false;
    if (!IsFrameworkMessage(message)) return 0;
    CWnd* pWnd = FindWindowObject(hWnd);
    if (!pWnd) return 0;
    *pbRouted = true;
    LRESULT result = 0;
    pWnd->OnWndMsg(message, wParam, lParam, &result);
    return result;
}

Win32LRESULT CALLBACK FrameworkWindowProc(HWND hWnd, UINT message, WPARAM wParam,
                                          Win32LPARAM lParam) {
    bool bRouted = false;
    const LRESULT result =
        RouteToWindow(hWnd, message, wParam, static_cast<LPARAM>(lParam), &bRouted);
    if (bRouted) return static_cast<Win32LRESULT>(result);
    return ::DefWindowProcA(hWnd, message, wParam, lParam);
}

// The module that holds this code (the program, or a library that links the
// framework): its window class is its own.
HINSTANCE ThisModule() {
    HMODULE hModule = nullptr;
    ::GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&FrameworkWindowProc), &hModule);
    return hModule;
}

bool RegisterFrameworkClass() {
    static const bool bRegistered = [] {
        WNDCLASSEXA wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &FrameworkWindowProc;
        wc.hInstance = ThisModule();
        wc.lpszClassName = kWindowClass;
        return ::RegisterClassExA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return bRegistered;
}

// A thread has a message queue once it has called a message function.
void EnsureQueue() {
    if (t_bHasQueue) return;
    Win32MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    t_bHasQueue = true;
}

bool IsOnThisThread(HWND hWnd) {
    return hWnd && ::GetWindowThreadProcessId(hWnd, nullptr) == ::GetCurrentThreadId();
}

// The framework window that owns a view window (or one of its controls).
HWND LinkedOwner(HWND hWnd, HWND* phView) {
    const HWND hRoot = ::GetAncestor(hWnd, GA_ROOT);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& link : g_links) {
        if (link.first == hRoot || link.first == hWnd) {
            if (phView) *phView = link.first;
            return link.second;
        }
    }
    return nullptr;
}

void RunIdleWork() {
    if (t_showWhenIdle.empty()) return;
    Win32MSG msg;
    if (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) return;  // not idle yet
    std::vector<HWND> vecShow;
    vecShow.swap(t_showWhenIdle);
    for (HWND hWnd : vecShow) {
        if (::IsWindow(hWnd)) ::ShowWindow(hWnd, SW_SHOWNORMAL);
    }
}

MSG ToFrameworkMessage(const Win32MSG& msg) {
    return MSG{msg.hwnd, msg.message, msg.wParam, static_cast<LPARAM>(msg.lParam)};
}

Win32MSG ToSystemMessage(const MSG& msg) {
    if (t_lastMsg.hwnd == msg.hwnd && t_lastMsg.message == msg.message &&
        t_lastMsg.wParam == msg.wParam && static_cast<LPARAM>(t_lastMsg.lParam) == msg.lParam) {
        return t_lastMsg;
    }
    Win32MSG result = {};
    result.hwnd = msg.hwnd;
    result.message = msg.message;
    result.wParam = msg.wParam;
    result.lParam = static_cast<Win32LPARAM>(msg.lParam);
    return result;
}

bool IsKeyboardMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

}  // namespace

BOOL AfxPostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window would make PostMessageA post a thread message instead.
    if (!hWnd) return FALSE;
    return ::PostMessageA(hWnd, message, wParam, static_cast<Win32LPARAM>(lParam));
}

BOOL AfxPostThreadMessage(DWORD nThreadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageA(nThreadId, message, wParam, static_cast<Win32LPARAM>(lParam));
}

void AfxPostQuitMessage(int nExitCode) {
    EnsureQueue();
    ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}

DWORD AfxGetCurrentThreadId() {
    EnsureQueue();
    return static_cast<DWORD>(::GetCurrentThreadId());
}

BOOL AfxGetMessage(MSG* pMsg) {
    EnsureQueue();
    RunIdleWork();
    Win32MSG msg;
    const BOOL bResult = ::GetMessageA(&msg, nullptr, 0, 0);
    if (bResult == -1) {
        // Only a bad argument fails; end the loop rather than spin.
        *pMsg = MSG{nullptr, WM_QUIT, 0, 0};
        return FALSE;
    }
    t_lastMsg = msg;
    *pMsg = ToFrameworkMessage(msg);
    return bResult != 0 ? TRUE : FALSE;
}

BOOL AfxPeekMessage(MSG* pMsg) {
    EnsureQueue();
    Win32MSG msg;
    if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return FALSE;
    t_lastMsg = msg;
    *pMsg = ToFrameworkMessage(msg);
    return TRUE;
}

LRESULT AfxDispatchMessage(const MSG* pMsg) {
    if (!pMsg->hwnd) return 0;  // thread messages have no window to go to
    Win32MSG msg = ToSystemMessage(*pMsg);
    if (IsKeyboardMessage(msg.message)) {
        HWND hView = nullptr;
        if (LinkedOwner(msg.hwnd, &hView) && ::IsDialogMessageA(hView, &msg)) return 0;
        ::TranslateMessage(&msg);
    }
    return static_cast<LRESULT>(::DispatchMessageA(&msg));
}

int AfxPumpReadyMessages() {
    int nCount = 0;
    MSG msg;
    while (AfxPeekMessage(&msg)) {
        if (msg.message == WM_QUIT) {
            // Back into the queue for the loop that ends with it.
            ::PostThreadMessageA(::GetCurrentThreadId(), WM_QUIT, msg.wParam, 0);
            break;
        }
        CWnd* pWnd = msg.hwnd ? AfxWindowFromHandle(msg.hwnd) : nullptr;
        if (!pWnd || !pWnd->PreTranslateMessage(&msg)) AfxDispatchMessage(&msg);
        ++nCount;
    }
    return nCount;
}

UINT_PTR AfxSetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT nElapse) {
    if (!hWnd) return 0;  // a null window would make a timer of its own id
    return ::SetTimer(hWnd, nIdEvent, nElapse, nullptr);
}

BOOL AfxKillTimer(HWND hWnd, UINT_PTR nIdEvent) {
    if (!hWnd) return FALSE;
    return ::KillTimer(hWnd, nIdEvent);
}

HWND AfxRegisterWindow(CWnd* pWnd) {
    EnsureQueue();
    if (!RegisterFrameworkClass()) return nullptr;
    const HWND hWnd = ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        ThisModule(), nullptr);
    if (!hWnd) return nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windows[hWnd] = CWindowEntry{pWnd, ::GetCurrentThreadId()};
    g_order.emplace_back(hWnd, pWnd);
    return hWnd;
}

void AfxUnregisterWindow(HWND hWnd) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_windows.erase(hWnd) == 0) return;
        g_order.erase(std::remove_if(g_order.begin(), g_order.end(),
                                     [&](const auto& entry) { return entry.first == hWnd; }),
                      g_order.end());
        g_links.erase(std::remove_if(g_links.begin(), g_links.end(),
                                     [&](const auto& link) { return link.second == hWnd; }),
                      g_links.end());
    }
    // No longer routed: the window's own end goes to the default processing.
    if (IsOnThisThread(hWnd)) {
        ::DestroyWindow(hWnd);
    } else {
        // Only the owning thread may destroy it; its default processing of
        // WM_CLOSE does.
        ::PostMessageA(hWnd, WM_CLOSE, 0, 0);
    }
}

CWnd* AfxWindowFromHandle(HWND hWnd) {
    if (!IsOnThisThread(hWnd)) return nullptr;
    if (CWnd* pWnd = FindWindowObject(hWnd)) return pWnd;
    const HWND hOwner = LinkedOwner(hWnd, nullptr);
    return hOwner ? FindWindowObject(hOwner) : nullptr;
}

std::vector<std::pair<HWND, CWnd*>> Win32ThreadWindows() {
    const Win32DWORD nThread = ::GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<std::pair<HWND, CWnd*>> result;
    for (const auto& entry : g_order) {
        const auto it = g_windows.find(entry.first);
        if (it != g_windows.end() && it->second.nThreadId == nThread) result.push_back(entry);
    }
    return result;
}

void Win32LinkView(HWND hView, HWND hOwner) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_links.emplace_back(hView, hOwner);
}

void Win32UnlinkView(HWND hView) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_links.erase(std::remove_if(g_links.begin(), g_links.end(),
                                 [&](const auto& link) { return link.first == hView; }),
                  g_links.end());
    t_showWhenIdle.erase(std::remove(t_showWhenIdle.begin(), t_showWhenIdle.end(), hView),
                         t_showWhenIdle.end());
}

void Win32ShowWhenIdle(HWND hView) { t_showWhenIdle.push_back(hView); }
