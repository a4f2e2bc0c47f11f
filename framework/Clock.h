// The millisecond tick counter of the system.
//
// AfxGetTickCount() is a 32-bit counter that wraps after about 49.7 days, like
// GetTickCount(). Tests replace the source with AfxSetClock(); the clock must
// then outlive every use. Callable from any thread.
#pragma once

#include <cstdint>

class IClock {
public:
    virtual ~IClock() = default;
    virtual std::uint32_t GetTickCount() = 0;
};

// The tick counter of the installed clock (the platform's by default).
std::uint32_t AfxGetTickCount();

// Installs a clock; null restores the platform's. Not thread-safe against
// concurrent readers: install before the threads that read it start.
void AfxSetClock(IClock* pClock);

// Milliseconds from t0 to t1 on a 32-bit counter that may have wrapped once.
// Matches the rule of the fetch thread: (0xFFFFFFFF - t0) + t1 when t1 < t0.
inline std::uint32_t AfxElapsedTicks(std::uint32_t t0, std::uint32_t t1) {
    return t1 >= t0 ? t1 - t0 : (0xFFFFFFFFu - t0) + t1;
}
