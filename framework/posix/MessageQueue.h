// The POSIX backend's per-thread message queue. Internal to the backend.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/Afx.h"

class CMessageQueue {
public:
    explicit CMessageQueue(DWORD nThreadId) : m_nThreadId(nThreadId) {}

    DWORD ThreadId() const { return m_nThreadId; }

    // Any thread.
    void Post(const MSG& msg);

    // Owner thread only. Takes the next posted message, or else a due timer's
    // WM_TIMER; waits when bWait and nothing is ready. False when !bWait and
    // nothing is ready.
    bool Take(MSG* pMsg, bool bWait);
    // Puts a message back at the front (used for WM_QUIT seen by a nested loop).
    void PushFront(const MSG& msg);

    void SetTimer(HWND hWnd, std::uintptr_t nId, std::uint32_t nElapse);
    bool KillTimer(HWND hWnd, std::uintptr_t nId);
    void KillTimers(HWND hWnd);

private:
    struct CTimer {
        HWND hWnd;
        std::uintptr_t nId;
        std::uint32_t nElapse;
        std::uint32_t nStart;      // tick of the last (re)start
        std::uint64_t nSequence;   // start order, for equal deadlines
    };

    bool TakeDueTimer(MSG* pMsg);
    // Milliseconds until the next timer is due; -1 when there is none.
    std::int64_t NextTimerDelay() const;

    const DWORD m_nThreadId;
    std::mutex m_mutex;
    std::condition_variable m_cvPosted;
    std::deque<MSG> m_queue;
    std::vector<CTimer> m_vecTimers;
    std::uint64_t m_nNextSequence = 0;
};

// Makes a queue with a fresh thread id, registered so that posts reach it
// before its thread runs. The thread adopts it with AdoptMessageQueue().
std::shared_ptr<CMessageQueue> CreateMessageQueue();
// Makes the queue the calling thread's queue.
void AdoptMessageQueue(std::shared_ptr<CMessageQueue> pQueue);
// Unregisters the calling thread's queue (posts to it fail from now on).
void ReleaseMessageQueue();
// Unregisters a queue that no thread adopted.
void UnregisterMessageQueue(DWORD nThreadId);
