// Starting and waiting for user-interface threads on POSIX: a std::thread
// that adopts a message queue made before it starts.
#include <system_error>
#include <thread>

#include "framework/WinThread.h"
#include "framework/posix/MessageQueue.h"

class CThreadHandle {
public:
    std::thread thread;
};

namespace {

void ThreadMain(CWinThread* pThread, std::shared_ptr<CMessageQueue> pQueue) {
    AdoptMessageQueue(std::move(pQueue));
    if (pThread->InitInstance()) {
        pThread->Run();
    } else {
        pThread->ExitInstance();
    }
    ReleaseMessageQueue();
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    if (!m_pThread) return;
    // An owner that forgot to wait must not leave a running std::thread.
    std::thread& thread = m_pThread->thread;
    if (thread.get_id() != std::this_thread::get_id()) {
        AfxPostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
        thread.join();
    } else {
        thread.detach();
    }
}

bool CWinThread::CreateThread() {
    std::shared_ptr<CMessageQueue> pQueue = CreateMessageQueue();
    m_nThreadID = pQueue->ThreadId();
    auto pHandle = std::make_unique<CThreadHandle>();
    try {
        pHandle->thread = std::thread(&ThreadMain, this, pQueue);
    } catch (const std::system_error&) {
        UnregisterMessageQueue(m_nThreadID);
        m_nThreadID = 0;
        return false;
    }
    m_pThread = std::move(pHandle);
    return true;
}

void CWinThread::WaitForThread() {
    if (!m_pThread || m_pThread->thread.get_id() == std::this_thread::get_id()) return;
    m_pThread->thread.join();
    m_pThread.reset();
}
