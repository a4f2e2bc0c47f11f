// The tick counter on Win32: GetTickCount, unless a test installed a clock.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include "framework/Clock.h"

namespace {

class CSystemTickClock : public IClock {
public:
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(::GetTickCount()); }
};

CSystemTickClock g_systemClock;
IClock* g_pClock = &g_systemClock;

}  // namespace

std::uint32_t AfxGetTickCount() { return g_pClock->GetTickCount(); }

void AfxSetClock(IClock* pClock) { g_pClock = pClock ? pClock : &g_systemClock; }
