// Message queues, window registry and timers of the POSIX backend, in
// portable C++: a queue per thread, guarded by its own mutex.
#include <algorithm>
#include <atomic>
#include <map>

#include "framework/Clock.h"
#include "framework/Messaging.h"
#include "framework/Wnd.h"
#include "framework/posix/MessageQueue.h"

namespace {

// A registered window holds the object that handles it and the queue of the thread that registered
// it. It holds a shared reference, so posts and timers still find the queue.
struct CWindowEntry {
    CWnd* pWnd;
    std::shared_ptr<CMessageQueue> pQueue;
};

std::mutex g_registryMutex;
// Maps thread ids to queues for thread posts. An entry is added when a queue is made, before its
// thread runs, and removed on release or unregister.
std::map<DWORD, std::shared_ptr<CMessageQueue>> g_queues;
std::map<HWND, CWindowEntry> g_windows;
// Thread ids start at 1, so 0 never names a queue. Window handles start at 0x100 and step by 0x10,
// so the first handles are 0x100, 0x110 and 0x120.
std::atomic<DWORD> g_nNextThreadId{1};
std::atomic<std::uintptr_t> g_nNextWindow{0x100};

// The calling thread's queue. It stays empty until the thread adopts a queue or first needs one.
thread_local std::shared_ptr<CMessageQueue> t_pQueue;

// A thread that has no queue gets a freshly registered one on first use.
CMessageQueue& CurrentQueue() {
    if (!t_pQueue) AdoptMessageQueue(CreateMessageQueue());
    return *t_pQueue;
}

// Returns a shared reference, so the queue stays alive after the lock is dropped, even if the
// window is unregistered at the same time.
std::shared_ptr<CMessageQueue> QueueOfWindow(HWND hWnd) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_windows.find(hWnd);
    return it == g_windows.end() ? nullptr : it->second.pQueue;
}

}  // namespace

void CMessageQueue::Post(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(msg);
    }
    // Notifies after the lock is released, so the woken owner can take the mutex at once.
    m_cvPosted.notify_one();
}

// Only the owner thread calls this, and it takes the message next, so no wake-up is sent.
void CMessageQueue::PushFront(const MSG& msg) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_front(msg);
}

bool CMessageQueue::Take(MSG* pMsg, bool bWait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Posted messages come before timers, so a steady stream of posts delays WM_TIMER.
        if (!m_queue.empty()) {
            *pMsg = m_queue.front();
            m_queue.pop_front();
            return true;
        }
        if (TakeDueTimer(pMsg)) return true;
        if (!bWait) return false;
        // With no timers, the thread waits for a post. A spurious wake-up just loops back and
        // checks again.
        const std::int64_t nDelay = NextTimerDelay();
        if (nDelay < 0) {
            m_cvPosted.wait(lock);
        } else {
            // Never sleep long: an injected clock may move without notice.
            m_cvPosted.wait_for(lock, std::chrono::milliseconds(std::clamp<std::int64_t>(nDelay, 1, 50)));
        }
    }
}

bool CMessageQueue::TakeDueTimer(MSG* pMsg) {
    if (m_vecTimers.empty()) return false;
    const std::uint32_t nNow = AfxGetTickCount();  // read once per pass
    CTimer* pDue = nullptr;
    std::uint32_t nMostOverdue = 0;
    for (CTimer& timer : m_vecTimers) {
        // Unsigned subtraction keeps elapsed time right across the 32-bit wrap: a start of
        // 0xFFFFFFF0 and a now of 0x10 give 0x20 elapsed.
        const std::uint32_t nElapsed = nNow - timer.nStart;
        if (nElapsed < timer.nElapse) continue;
        const std::uint32_t nOverdue = nElapsed - timer.nElapse;
        // The most overdue timer wins, and a tie goes to the earlier sequence. A fired timer takes
        // a new sequence, so timers with equal periods take turns.
        if (!pDue || nOverdue > nMostOverdue ||
            (nOverdue == nMostOverdue && timer.nSequence < pDue->nSequence)) {
            pDue = &timer;
            nMostOverdue = nOverdue;
        }
    }
    if (!pDue) return false;
    // The period restarts from now rather than from the deadline, so a late timer yields one
    // WM_TIMER and not a burst.
    pDue->nStart = nNow;
    pDue->nSequence = m_nNextSequence++;
    *pMsg = MSG{pDue->hWnd, WM_TIMER, pDue->nId, 0};
    return true;
}

std::int64_t CMessageQueue::NextTimerDelay() const {
    if (m_vecTimers.empty()) return -1;
    const std::uint32_t nNow = AfxGetTickCount();
    std::int64_t nBest = -1;
    for (const CTimer& timer : m_vecTimers) {
        const std::uint32_t nElapsed = nNow - timer.nStart;
        // An overdue timer counts as 0, and the smallest time left wins. For example, periods of
        // 100 and 30 ms started 20 ms ago give 10.
        const std::int64_t nLeft = nElapsed >= timer.nElapse ? 0 : timer.nElapse - nElapsed;
        if (nBest < 0 || nLeft < nBest) nBest = nLeft;
    }
    return nBest;
}

void CMessageQueue::SetTimer(HWND hWnd, std::uintptr_t nId, std::uint32_t nElapse) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Setting an id that the window already uses replaces that timer and restarts its period, so
    // each window and id pair appears at most once.
    m_vecTimers.erase(std::remove_if(m_vecTimers.begin(), m_vecTimers.end(),
                                     [&](const CTimer& t) { return t.hWnd == hWnd && t.nId == nId; }),
                      m_vecTimers.end());
    m_vecTimers.push_back(CTimer{hWnd, nId, nElapse, AfxGetTickCount(), m_nNextSequence++});
}

bool CMessageQueue::KillTimer(HWND hWnd, std::uintptr_t nId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_vecTimers.begin(), m_vecTimers.end(), [&](const CTimer& t) {
        return t.hWnd == hWnd && t.nId == nId;
    });
    // Returns false when no such timer exists, for example after it was already killed.
    if (it == m_vecTimers.end()) return false;
    m_vecTimers.erase(it);
    return true;
}

void CMessageQueue::KillTimers(HWND hWnd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecTimers.erase(std::remove_if(m_vecTimers.begin(), m_vecTimers.end(),
                                     [&](const CTimer& t) { return t.hWnd == hWnd; }),
                      m_vecTimers.end());
}

std::shared_ptr<CMessageQueue> CreateMessageQueue() {
    // The atomic increment gives each queue a unique id without taking the registry lock.
    auto pQueue = std::make_shared<CMessageQueue>(g_nNextThreadId++);
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Registered now, so posts made before the thread adopts the queue are kept.
    g_queues[pQueue->ThreadId()] = pQueue;
    return pQueue;
}

void AdoptMessageQueue(std::shared_ptr<CMessageQueue> pQueue) { t_pQueue = std::move(pQueue); }

void ReleaseMessageQueue() {
    if (!t_pQueue) return;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    // Windows still registered keep their own references, so the queue object lives on, but thread
    // posts to its id fail from now on.
    g_queues.erase(t_pQueue->ThreadId());
    t_pQueue.reset();
}

void UnregisterMessageQueue(DWORD nThreadId) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_queues.erase(nThreadId);
}

BOOL AfxPostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Fails for a null or unknown handle. Otherwise the message goes to the queue of the thread
    // that registered the window.
    std::shared_ptr<CMessageQueue> pQueue = QueueOfWindow(hWnd);
    if (!pQueue) return FALSE;
    pQueue->Post(MSG{hWnd, message, wParam, lParam});
    return TRUE;
}

BOOL AfxPostThreadMessage(DWORD nThreadId, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<CMessageQueue> pQueue;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = g_queues.find(nThreadId);
        if (it == g_queues.end()) return FALSE;
        pQueue = it->second;
    }
    // A thread message carries no window, so dispatch ignores it and only the thread's loop sees
    // it.
    pQueue->Post(MSG{nullptr, message, wParam, lParam});
    return TRUE;
}

void AfxPostQuitMessage(int nExitCode) {
    // The quit is posted at the back, so messages already queued are taken before it.
    CurrentQueue().Post(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(nExitCode), 0});
}

DWORD AfxGetCurrentThreadId() { return CurrentQueue().ThreadId(); }

BOOL AfxGetMessage(MSG* pMsg) {
    // The wait has no limit, so Take always yields a message. The result is FALSE only for
    // WM_QUIT.
    CurrentQueue().Take(pMsg, true);
    return pMsg->message != WM_QUIT;
}

BOOL AfxPeekMessage(MSG* pMsg) { return CurrentQueue().Take(pMsg, false) ? TRUE : FALSE; }

LRESULT AfxDispatchMessage(const MSG* pMsg) {
    // Only windows of the calling thread are found, so a message for another thread's window or a
    // destroyed window is dropped with result 0.
    if (!pMsg->hwnd) return 0;
    CWnd* pWnd = AfxWindowFromHandle(pMsg->hwnd);
    if (!pWnd) return 0;
    LRESULT result = 0;
    pWnd->OnWndMsg(pMsg->message, pMsg->wParam, pMsg->lParam, &result);
    return result;
}

int AfxPumpReadyMessages() {
    int nCount = 0;
    MSG msg;
    while (AfxPeekMessage(&msg)) {
        // WM_QUIT is put back and stops the pump, so the outer GetMessage loop still ends. It is
        // not counted.
        if (msg.message == WM_QUIT) {
            CurrentQueue().PushFront(msg);
            break;
        }
        CWnd* pWnd = msg.hwnd ? AfxWindowFromHandle(msg.hwnd) : nullptr;
        // A message with no window on this thread skips PreTranslateMessage but still reaches
        // dispatch, which drops it.
        if (!pWnd || !pWnd->PreTranslateMessage(&msg)) AfxDispatchMessage(&msg);
        ++nCount;
    }
    return nCount;
}

UINT_PTR AfxSetTimer(HWND hWnd, UINT_PTR nIdEvent, UINT nElapse) {
    std::shared_ptr<CMessageQueue> pQueue = QueueOfWindow(hWnd);
    if (!pQueue) return 0;
    pQueue->SetTimer(hWnd, nIdEvent, nElapse);
    // Returns the id as given, or 0 above when the window is unknown.
    return nIdEvent;
}

BOOL AfxKillTimer(HWND hWnd, UINT_PTR nIdEvent) {
    std::shared_ptr<CMessageQueue> pQueue = QueueOfWindow(hWnd);
    return pQueue && pQueue->KillTimer(hWnd, nIdEvent) ? TRUE : FALSE;
}

HWND AfxRegisterWindow(CWnd* pWnd) {
    // Makes sure the calling thread has a queue before t_pQueue is read below.
    CurrentQueue();
    HWND hWnd = reinterpret_cast<HWND>(g_nNextWindow.fetch_add(0x10));
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_windows[hWnd] = CWindowEntry{pWnd, t_pQueue};
    return hWnd;
}

void AfxUnregisterWindow(HWND hWnd) {
    std::shared_ptr<CMessageQueue> pQueue;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = g_windows.find(hWnd);
        if (it == g_windows.end()) return;
        pQueue = it->second.pQueue;
        g_windows.erase(it);
    }
    // Timers end with the window. They are killed outside the registry lock, since the queue's own
    // mutex guards its timer list.
    pQueue->KillTimers(hWnd);
}

CWnd* AfxWindowFromHandle(HWND hWnd) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_windows.find(hWnd);
    // A window is returned only to the thread that registered it; other threads get null.
    if (it == g_windows.end() || it->second.pQueue != t_pQueue) return nullptr;
    return it->second.pWnd;
}
