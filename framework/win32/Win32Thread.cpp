// Starting and waiting for user-interface threads on Win32: _beginthreadex,
// and the thread handle as the owner of the running thread.
//
// The new thread makes its message queue (PeekMessageA) before it signals
// its creator, so CreateThread returns only when PostThreadMessageA to the
// thread's identifier works.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <process.h>

#include "framework/WinThread.h"
#include "framework/win32/Win32Handle.h"

class CThreadHandle {
public:
    CWin32Handle handle;
};

namespace {

struct CThreadStart {
    CWinThread* pThread;
    HANDLE hQueueReady;
};

unsigned __stdcall ThreadEntry(void* pvStart) {
    // The start record lives on the creator's stack until the event is set.
    const CThreadStart start = *static_cast<CThreadStart*>(pvStart);
    Win32MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ::SetEvent(start.hQueueReady);
    // No exception leaves the thread.
    try {
        if (start.pThread->InitInstance()) {
            start.pThread->Run();
        } else {
            start.pThread->ExitInstance();
        }
    } catch (...) {
    }
    return 0;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
    if (!m_pThread) return;
    // An owner that forgot to wait must not free an object its thread uses.
    if (m_nThreadID != ::GetCurrentThreadId()) {
        ::PostThreadMessageA(m_nThreadID, WM_QUIT, 0, 0);
        ::WaitForSingleObject(m_pThread->handle.Get(), INFINITE);
    }
}

bool CWinThread::CreateThread() {
    CWin32Handle queueReady(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!queueReady.IsValid()) return false;
    CThreadStart start{this, queueReady.Get()};
    unsigned nThreadId = 0;
    // Suspended until the identifier is stored, which the thread may read.
    const std::uintptr_t nHandle =
        ::_beginthreadex(nullptr, 0, &ThreadEntry, &start, CREATE_SUSPENDED, &nThreadId);
    if (nHandle == 0) return false;
    auto pHandle = std::make_unique<CThreadHandle>();
    pHandle->handle = CWin32Handle(reinterpret_cast<HANDLE>(nHandle));
    m_nThreadID = nThreadId;
    ::ResumeThread(pHandle->handle.Get());
    ::WaitForSingleObject(queueReady.Get(), INFINITE);
    m_pThread = std::move(pHandle);
    return true;
}

void CWinThread::WaitForThread() {
    if (!m_pThread || m_nThreadID == ::GetCurrentThreadId()) return;
    ::WaitForSingleObject(m_pThread->handle.Get(), INFINITE);
    m_pThread.reset();
}
