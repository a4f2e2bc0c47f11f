// The message loop of a user-interface thread; starting and waiting are the
// backend's (posix/PosixThread.cpp, win32/Win32Thread.cpp).
#include "framework/WinThread.h"

int CWinThread::ExitInstance() { return m_nQuitCode; }

int CWinThread::Run() {
    MSG msg;
    while (AfxGetMessage(&msg)) {
        if (PreTranslateMessage(&msg)) continue;
        if (msg.hwnd) {
            AfxDispatchMessage(&msg);
        } else {
            OnThreadMessage(msg);
        }
    }
    m_nQuitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}
