// Messages and timers on Win32: the system's queues and timers, run on real
// time. Every wait is bounded.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "framework/Messaging.h"
#include "framework/Wnd.h"

namespace {

class CProbeWnd : public CWnd {
public:
    CProbeWnd() { CreateHandle(); }
    ~CProbeWnd() override { DestroyHandle(); }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        m_vecSeen.push_back(MSG{m_hWnd, message, wParam, lParam});
        if (m_onMessage) m_onMessage(message, wParam);
        *pResult = 0;
        return TRUE;
    }

    std::vector<WPARAM> TimerIds() const {
        std::vector<WPARAM> ids;
        for (const MSG& m : m_vecSeen) {
            if (m.message == WM_TIMER) ids.push_back(m.wParam);
        }
        return ids;
    }

    std::vector<MSG> m_vecSeen;
    std::function<void(UINT, WPARAM)> m_onMessage;
};

// Dispatches whatever comes for nMs.
void PumpFor(int nMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    while (std::chrono::steady_clock::now() < deadline) {
        AfxPumpReadyMessages();
        ::Sleep(5);
    }
}

TEST(Win32Timers, PostedMessagesComeBeforeADueTimer) {
    CProbeWnd wnd;
    wnd.SetTimer(9, 10);
    ::Sleep(50);  // the timer is due, the message is posted after it
    wnd.PostMessage(WM_USER + 5);
    PumpFor(30);
    wnd.KillTimer(9);
    ASSERT_GE(wnd.m_vecSeen.size(), 2u);
    EXPECT_EQ(wnd.m_vecSeen[0].message, WM_USER + 5);
    EXPECT_EQ(wnd.m_vecSeen[1].message, WM_TIMER);
    EXPECT_EQ(wnd.m_vecSeen[1].wParam, 9u);
    EXPECT_EQ(wnd.m_vecSeen[1].hwnd, wnd.m_hWnd);
}

TEST(Win32Timers, KilledInsideItsOwnHandlerFiresOnce) {
    CProbeWnd wnd;
    wnd.m_onMessage = [&](UINT message, WPARAM id) {
        if (message == WM_TIMER) {
            EXPECT_TRUE(wnd.KillTimer(id));
        }
    };
    ASSERT_EQ(wnd.SetTimer(1024, 20), 1024u);
    PumpFor(300);
    EXPECT_EQ(wnd.TimerIds(), (std::vector<WPARAM>{1024}));
    EXPECT_FALSE(wnd.KillTimer(1024));
}

TEST(Win32Timers, SettingAnIdAgainRestartsIt) {
    CProbeWnd wnd;
    wnd.SetTimer(7, 500);
    PumpFor(100);
    wnd.SetTimer(7, 500);  // restarted: not due before 600 ms in all
    PumpFor(100);
    EXPECT_TRUE(wnd.TimerIds().empty());
    PumpFor(1000);
    wnd.KillTimer(7);
    EXPECT_FALSE(wnd.TimerIds().empty());
}

TEST(Win32Messaging, NoWindowNoPostAndNoTimer) {
    EXPECT_FALSE(AfxPostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_EQ(AfxSetTimer(nullptr, 1, 10), 0u);
    EXPECT_FALSE(AfxKillTimer(nullptr, 1));
    // The current thread's queue exists once its identifier is asked for.
    EXPECT_TRUE(AfxPostThreadMessage(AfxGetCurrentThreadId(), WM_USER + 9, 0, 0));
    MSG msg;
    ASSERT_TRUE(AfxPeekMessage(&msg));
    EXPECT_EQ(msg.message, WM_USER + 9);
    EXPECT_EQ(msg.hwnd, nullptr);
}

// A window belongs to the thread that made it: another thread gets no object
// for its handle, but may post to it.
TEST(Win32Messaging, WindowsBelongToTheirThread) {
    CProbeWnd wnd;
    EXPECT_EQ(AfxWindowFromHandle(wnd.m_hWnd), &wnd);
    CWnd* pSeenElsewhere = &wnd;
    BOOL bPosted = FALSE;
    std::thread other([&] {
        pSeenElsewhere = AfxWindowFromHandle(wnd.m_hWnd);
        bPosted = AfxPostMessage(wnd.m_hWnd, WM_USER + 3, 33, 0);
    });
    other.join();
    EXPECT_EQ(pSeenElsewhere, nullptr);
    EXPECT_TRUE(bPosted);
    AfxPumpReadyMessages();
    ASSERT_EQ(wnd.m_vecSeen.size(), 1u);
    EXPECT_EQ(wnd.m_vecSeen[0].wParam, 33u);
}

}  // namespace
