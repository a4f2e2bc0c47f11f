/*
 * Supplies millisecond ticks from the monotonic clock, cut to 32 bits so they wrap. AfxSetClock
 * swaps in another clock, and null restores the monotonic one.
 */
#include <time.h>

#include "framework/Clock.h"

namespace {

class CMonotonicClock : public IClock {
public:
    std::uint32_t GetTickCount() override {
        timespec ts;
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
        return static_cast<std::uint32_t>(ms);  // wraps like GetTickCount()
    }
};

CMonotonicClock g_monotonicClock;
IClock* g_pClock = &g_monotonicClock;

}  // namespace

std::uint32_t AfxGetTickCount() { return g_pClock->GetTickCount(); }

void AfxSetClock(IClock* pClock) { g_pClock = pClock ? pClock : &g_monotonicClock; }
