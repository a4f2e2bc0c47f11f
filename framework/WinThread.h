// User-interface threads: a thread with its own message queue.
//
// AfxBeginThread<T>() makes a T, gives it a queue and starts the thread; it
// returns once thread messages can be posted to m_nThreadID. On the new thread
// InitInstance() runs (FALSE ends the thread), then Run() dispatches thread
// messages through OnThreadMessage() until WM_QUIT, then ExitInstance() runs
// and its result is the exit code.
//
// Ownership: the creator owns the returned object. It must wait for the
// thread (WaitForThread) before deleting the object. A wait has no time limit.
#pragma once

#include <memory>
#include <thread>

#include "framework/Afx.h"
#include "framework/Messaging.h"

// The backend's owner of a running thread (std::thread on POSIX, the thread
// handle on Win32).
class CThreadHandle;

class CWinThread {
public:
    CWinThread();
    virtual ~CWinThread();
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();
    // The message loop; returns ExitInstance()'s result.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
    // Dispatches a thread message (message map); TRUE when handled.
    virtual BOOL OnThreadMessage(const MSG&) { return FALSE; }

    // Starts the thread; false when it could not be started.
    bool CreateThread();
    // Waits without a time limit until the thread has ended. Further calls
    // return at once. Must not be called from the thread itself.
    void WaitForThread();
    // True from a successful start until the end of the first wait.
    bool IsRunning() const { return m_pThread != nullptr; }

    DWORD m_nThreadID = 0;

protected:
    // The wParam of the WM_QUIT that ended the loop.
    int m_nQuitCode = 0;

private:
    std::unique_ptr<CThreadHandle> m_pThread;
};

// Creates a T (default-constructed) and starts its thread; null when the
// thread could not be started.
template <class T>
T* AfxBeginThread() {
    std::unique_ptr<T> pThread(new T);
    if (!pThread->CreateThread()) return nullptr;
    return pThread.release();
}
