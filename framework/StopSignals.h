// Routes the environment's requests to stop the program (SIGINT, SIGTERM and
// SIGHUP on POSIX) to the application's main window as a command, so that a
// run is never killed halfway: the window handles the command like a click on
// its Stop button. A request that comes while no main window exists is dropped.
//
// Create the router on the main thread before any other thread starts (the
// signals are blocked in every thread and taken by the router's own thread).
// The destructor stops that thread and waits for it. On Win32 it does nothing.
#pragma once

#include <memory>

#include "framework/Afx.h"

class CStopSignalRouter {
public:
    explicit CStopSignalRouter(UINT nCommandId);
    ~CStopSignalRouter();
    CStopSignalRouter(const CStopSignalRouter&) = delete;
    CStopSignalRouter& operator=(const CStopSignalRouter&) = delete;

    // Signals taken so far (for tests).
    int SignalsTaken() const;

private:
    struct CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};
