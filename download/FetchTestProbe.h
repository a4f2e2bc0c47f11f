// Test helpers for the download engine: a window that records the fetch
// messages it receives, a tick counter that moves by a fixed step on every
// read, and bounded waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/Afx.h"
#include "framework/Clock.h"
#include "framework/Messaging.h"
#include "framework/Wnd.h"

// One message as the window received it, with the text behind wParam read at
// dispatch time for WM_FETCH_LENGTH and WM_FETCH_PROGRESS.
struct CFetchMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string strText;
};

class CFetchProbeWnd : public CWnd {
public:
    CFetchProbeWnd() { CreateHandle(); }
    ~CFetchProbeWnd() override { DestroyHandle(); }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        CFetchMessage msg{message, wParam, lParam, std::string()};
        if ((message == WM_FETCH_LENGTH || message == WM_FETCH_PROGRESS) && wParam != 0) {
            msg.strText = reinterpret_cast<const char*>(wParam);
        }
        m_vecSeen.push_back(msg);
        *pResult = 0;
        return TRUE;
    }

    std::vector<CFetchMessage> Of(UINT message) const {
        std::vector<CFetchMessage> vec;
        for (const CFetchMessage& msg : m_vecSeen) {
            if (msg.message == message) vec.push_back(msg);
        }
        return vec;
    }
    std::size_t Count(UINT message) const { return Of(message).size(); }

    std::vector<CFetchMessage> m_vecSeen;
};

// Pumps the calling thread's ready messages until pred() holds; about 10 s at
// most. False when it never held.
inline bool PumpUntil(const std::function<bool()>& pred, int nMaxPolls = 2000) {
    for (int i = 0; i < nMaxPolls; ++i) {
        AfxPumpReadyMessages();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    AfxPumpReadyMessages();
    return pred();
}

// Waits (bounded) until pred() holds, without pumping.
inline bool WaitUntil(const std::function<bool()>& pred, int nMaxPolls = 2000) {
    for (int i = 0; i < nMaxPolls; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

// A tick counter that returns nStart, nStart + nStep, ... on successive reads
// (wrapping like the real one) and counts the reads. Installs itself while it
// lives; only fetch threads read the counter in these tests.
class CSteppingClock : public IClock {
public:
    CSteppingClock(std::uint32_t nStart, std::uint32_t nStep) : m_nNext(nStart), m_nStep(nStep) {
        AfxSetClock(this);
    }
    ~CSteppingClock() override { AfxSetClock(nullptr); }
    CSteppingClock(const CSteppingClock&) = delete;
    CSteppingClock& operator=(const CSteppingClock&) = delete;

    std::uint32_t GetTickCount() override {
        ++m_nReads;
        return m_nNext.fetch_add(m_nStep);
    }
    int Reads() const { return m_nReads.load(); }

private:
    std::atomic<std::uint32_t> m_nNext;
    const std::uint32_t m_nStep;
    std::atomic<int> m_nReads{0};
};
