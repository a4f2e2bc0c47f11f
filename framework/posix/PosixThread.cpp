#include <system_error>

#include "framework/WinThread.h"
#include "framework/posix/MessageQueue.h"

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    // An owner that forgot to wait must not leave a running std::thread.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
        AfxPostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
        m_thread.join();
    } else if (m_thread.joinable()) {
        m_thread.detach();
    }
}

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

bool CWinThread::CreateThread() {
    std::shared_ptr<CMessageQueue> pQueue = CreateMessageQueue();
    m_nThreadID = pQueue->ThreadId();
    try {
        m_thread = std::thread(&CWinThread::ThreadMain, this, pQueue);
    } catch (const std::system_error&) {
        UnregisterMessageQueue(m_nThreadID);
        m_nThreadID = 0;
        return false;
    }
    return true;
}

void CWinThread::ThreadMain(std::shared_ptr<CMessageQueue> pQueue) {
    AdoptMessageQueue(std::move(pQueue));
    if (InitInstance()) {
        Run();
    } else {
        ExitInstance();
    }
    ReleaseMessageQueue();
}

void CWinThread::WaitForThread() {
    if (m_thread.joinable()) m_thread.join();
}
