// A tick counter that tests move by hand. Installs itself while it lives.
#pragma once

#include <atomic>

#include "framework/Clock.h"

class CFakeClock : public IClock {
public:
    explicit CFakeClock(std::uint32_t nStart = 1000) : m_nNow(nStart) { AfxSetClock(this); }
    ~CFakeClock() override { AfxSetClock(nullptr); }
    CFakeClock(const CFakeClock&) = delete;
    CFakeClock& operator=(const CFakeClock&) = delete;

    std::uint32_t GetTickCount() override { return m_nNow.load(); }
    void Advance(std::uint32_t nMs) { m_nNow += nMs; }
    void Set(std::uint32_t nNow) { m_nNow = nNow; }

private:
    std::atomic<std::uint32_t> m_nNow;
};
