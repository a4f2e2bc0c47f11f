// Stop requests on Win32: the environment stops a Windows program through its
// windows, so the router has nothing to route.
#include "framework/StopSignals.h"

struct CStopSignalRouter::CImpl {};

CStopSignalRouter::CStopSignalRouter(UINT) : m_pImpl(new CImpl) {}

CStopSignalRouter::~CStopSignalRouter() = default;

int CStopSignalRouter::SignalsTaken() const { return 0; }
