/*
 * Tests queues, posting, timers and worker threads through a probe window that records each
 * message dispatched to it. CProbeWnd gets its handle on construction and gives it up on
 * destruction, so a window's scope decides whether posts to it succeed. The POSIX timer tests
 * install a CFakeClock, step it, then drain with AfxPumpReadyMessages, so order is checked without
 * real waits. The thread test posts to a CEchoThread right after AfxBeginThread and checks the
 * replies the thread posts back to the window.
 */
#include "framework/Messaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "framework/MessageMap.h"
#include "framework/WinThread.h"
#include "framework/Wnd.h"
#include "testsupport/FakeClock.h"

namespace {

// A window that records what it is given and can run an action per message.
class CProbeWnd : public CWnd {
public:
    CProbeWnd() { CreateHandle(); }
    ~CProbeWnd() override { DestroyHandle(); }

    // Records the message first, then runs m_onMessage if set. It always returns TRUE with result
    // 0, so every message counts as handled.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        m_vecSeen.push_back(MSG{m_hWnd, message, wParam, lParam});
        if (m_onMessage) m_onMessage(message, wParam);
        *pResult = 0;
        return TRUE;
    }

    std::vector<MSG> m_vecSeen;
    std::function<void(UINT, WPARAM)> m_onMessage;
};

// Keeps only WM_TIMER messages and returns their ids in arrival order.
std::vector<WPARAM> TimerIds(const std::vector<MSG>& msgs) {
    std::vector<WPARAM> ids;
    for (const MSG& m : msgs) {
        if (m.message == WM_TIMER) ids.push_back(m.wParam);
    }
    return ids;
}

TEST(Messaging, PostedMessagesArriveInOrderAndQuitEndsTheLoop) {
    CProbeWnd wnd;
    // lParam is the negated index, so a lost or swapped parameter shows.
    for (WPARAM i = 0; i < 5; ++i) wnd.PostMessage(WM_USER + 1, i, -static_cast<LPARAM>(i));
    AfxPostQuitMessage(7);
    // This one is queued after WM_QUIT, so the loop stops before it; it stays in the queue, and
    // the final pump dispatches exactly it and returns 1.
    wnd.PostMessage(WM_USER + 2);  // after the quit: not taken by this loop

    MSG msg;
    while (AfxGetMessage(&msg)) AfxDispatchMessage(&msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    // The quit's exit code travels in wParam.
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_EQ(wnd.m_vecSeen.size(), 5u);
    for (WPARAM i = 0; i < 5; ++i) {
        EXPECT_EQ(wnd.m_vecSeen[i].wParam, i);
        EXPECT_EQ(wnd.m_vecSeen[i].lParam, -static_cast<LPARAM>(i));
    }
    EXPECT_EQ(AfxPumpReadyMessages(), 1);  // the message behind the quit
}

TEST(Messaging, PostingToADestroyedWindowFails) {
    HWND hGone;
    {
        CProbeWnd wnd;
        hGone = wnd.m_hWnd;
        EXPECT_TRUE(AfxPostMessage(hGone, WM_USER, 0, 0));
    }
    // Once the window is destroyed, posting fails. On POSIX, the message posted while it lived
    // stays queued and is dropped at dispatch, yet it still counts in the pump's total.
    EXPECT_FALSE(AfxPostMessage(hGone, WM_USER, 0, 0));
#ifdef _WIN32
    EXPECT_EQ(AfxPumpReadyMessages(), 0);  // the system discarded it with the window
#else
    EXPECT_EQ(AfxPumpReadyMessages(), 1);  // the message taken before: dropped, not crashed
#endif
}

#ifndef _WIN32
// Timers driven by an installed clock. On Win32 timers are the system's and
// run on real time: win32/Win32Messaging_test.cpp has their tests.
TEST(Timers, FireByTheClockInDeadlineThenStartOrder) {
    CFakeClock clock(5000);
    CProbeWnd wnd;
    // Timers 2 and 3 fall due at 5100 and timer 1 at 5300. At 5099 nothing fires. At 5100 timer 2
    // fires, then timer 3, in start order. At 5300 the next deadlines are 5200, 5200 and 5300,
    // giving the order 2, 3, 1, with one WM_TIMER each.
    wnd.SetTimer(1, 300);
    wnd.SetTimer(2, 100);
    wnd.SetTimer(3, 100);
    EXPECT_EQ(AfxPumpReadyMessages(), 0);
    clock.Advance(99);
    EXPECT_EQ(AfxPumpReadyMessages(), 0);
    clock.Advance(1);
    AfxPumpReadyMessages();
    EXPECT_EQ(TimerIds(wnd.m_vecSeen), (std::vector<WPARAM>{2, 3}));
    clock.Advance(200);  // 2 and 3 are 100 ms overdue, 1 just due
    wnd.m_vecSeen.clear();
    AfxPumpReadyMessages();
    EXPECT_EQ(TimerIds(wnd.m_vecSeen), (std::vector<WPARAM>{2, 3, 1}));
}

TEST(Timers, PostedMessagesComeFirstAndTheCounterMayWrap) {
    // The tick counter starts 16 below its wrap, so the deadline 0xFFFFFFF0 + 0x20 wraps to 0x10
    // and must still count as reached. The message is posted after the timer fell due, yet it is
    // dispatched first, because WM_TIMER waits for an empty posted queue.
    CFakeClock clock(0xFFFFFFF0u);
    CProbeWnd wnd;
    wnd.SetTimer(9, 0x20);
    clock.Advance(0x20);  // wraps past zero
    wnd.PostMessage(WM_USER + 5);
    AfxPumpReadyMessages();
    ASSERT_EQ(wnd.m_vecSeen.size(), 2u);
    EXPECT_EQ(wnd.m_vecSeen[0].message, WM_USER + 5);
    EXPECT_EQ(wnd.m_vecSeen[1].message, WM_TIMER);
    EXPECT_EQ(wnd.m_vecSeen[1].wParam, 9u);
}

TEST(Timers, KilledInsideItsOwnHandlerFiresOnce) {
    CFakeClock clock;
    CProbeWnd wnd;
    // The timer kills itself on its first firing. Four periods pass, but only one WM_TIMER
    // arrives, and a second KillTimer fails because the id is gone.
    wnd.m_onMessage = [&](UINT message, WPARAM id) {
        if (message == WM_TIMER) {
            EXPECT_TRUE(wnd.KillTimer(id));
        }
    };
    wnd.SetTimer(1024, 4800);
    for (int i = 0; i < 4; ++i) {
        clock.Advance(4800);
        AfxPumpReadyMessages();
    }
    EXPECT_EQ(TimerIds(wnd.m_vecSeen), (std::vector<WPARAM>{1024}));
    EXPECT_FALSE(wnd.KillTimer(1024));
}
#endif

// Runs on real time: nothing is posted, so the blocking loop must wake for the timer alone. The
// handler's quit then ends the loop after one WM_TIMER.
TEST(Timers, RealClockWakesABlockingLoop) {
    CProbeWnd wnd;
    wnd.m_onMessage = [&](UINT message, WPARAM) {
        if (message == WM_TIMER) AfxPostQuitMessage(0);
    };
    wnd.SetTimer(1, 20);
    MSG msg;
    while (AfxGetMessage(&msg)) AfxDispatchMessage(&msg);
    EXPECT_EQ(TimerIds(wnd.m_vecSeen).size(), 1u);
}

// A worker thread that answers each thread message by posting back to a window.
class CEchoThread : public CWinThread {
public:
    BOOL InitInstance() override {
        ++s_nInits;
        return TRUE;
    }
    int ExitInstance() override {
        ++s_nExits;
        return CWinThread::ExitInstance();
    }
    // Thread messages go through the static map, and the result tells whether an entry matched.
    BOOL OnThreadMessage(const MSG& msg) override {
        LRESULT result;
        return Map().Dispatch(*this, msg.message, msg.wParam, msg.lParam, &result);
    }
    void OnEcho(WPARAM wParam, LPARAM lParam) {
        // lParam carries the window's handle. The reply doubles wParam, so 1, 2 and 3 come back as
        // 2, 4 and 6.
        AfxPostMessage(reinterpret_cast<HWND>(lParam), WM_USER + 77, wParam * 2, 0);
    }
    static const CMessageMap<CEchoThread>& Map() {
        static const CMessageMap<CEchoThread> map =
            CMessageMap<CEchoThread>().ThreadMessage(WM_USER + 76, &CEchoThread::OnEcho);
        return map;
    }
    // These are atomic because the worker thread increments them while the test thread reads them.
    static std::atomic<int> s_nInits, s_nExits;
};
std::atomic<int> CEchoThread::s_nInits{0};
std::atomic<int> CEchoThread::s_nExits{0};

TEST(WinThread, TakesThreadMessagesPostedRightAfterCreationAndEndsOnQuit) {
    CProbeWnd wnd;
    // Posting right away relies on AfxBeginThread making the queue before the thread starts.
    CEchoThread* pThread = AfxBeginThread<CEchoThread>();
    ASSERT_NE(pThread, nullptr);
    for (WPARAM i = 1; i <= 3; ++i) {
        EXPECT_TRUE(AfxPostThreadMessage(pThread->m_nThreadID, WM_USER + 76, i,
                                         reinterpret_cast<LPARAM>(wnd.m_hWnd)));
    }
    EXPECT_TRUE(AfxPostThreadMessage(pThread->m_nThreadID, WM_QUIT, 0, 0));
    // WM_QUIT ends the worker's loop. After that, InitInstance and ExitInstance have each run
    // once, and posting to the ended thread fails.
    pThread->WaitForThread();
    pThread->WaitForThread();  // a second wait returns at once
    EXPECT_EQ(CEchoThread::s_nInits.load(), 1);
    EXPECT_EQ(CEchoThread::s_nExits.load(), 1);
    EXPECT_FALSE(AfxPostThreadMessage(pThread->m_nThreadID, WM_USER + 76, 0, 0));
    delete pThread;

    // The replies wait in this thread's queue and are dispatched only now, in posting order.
    AfxPumpReadyMessages();
    ASSERT_EQ(wnd.m_vecSeen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(wnd.m_vecSeen[i].wParam, 2 * (i + 1));
}

}  // namespace
