/*
 * Turns SIGINT, SIGTERM and SIGHUP into a WM_COMMAND with the chosen id, posted to the main
 * window. The constructor blocks these signals and then starts a helper thread that waits for
 * them. The destructor stops and joins that thread, then restores the old mask.
 */
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <thread>

#include "framework/Messaging.h"
#include "framework/StopSignals.h"
#include "framework/WinApp.h"

struct CStopSignalRouter::CImpl {
    UINT nCommandId;
    sigset_t set;
    sigset_t oldMask;
    std::atomic<bool> bStop{false};
    std::atomic<int> nTaken{0};
    std::thread thread;

    void Loop() {
        while (!bStop.load()) {
            // The 100 ms timeout means bStop is checked that often, so the destructor waits at
            // most about that long.
            timespec timeout{0, 100 * 1000 * 1000};
            const int nSignal = ::sigtimedwait(&set, nullptr, &timeout);
            if (nSignal <= 0) continue;
            ++nTaken;
            AfxPostMessage(AfxGetMainWindowHandle(), WM_COMMAND, nCommandId, 0);
        }
    }
};

CStopSignalRouter::CStopSignalRouter(UINT nCommandId) : m_pImpl(new CImpl) {
    m_pImpl->nCommandId = nCommandId;
    sigemptyset(&m_pImpl->set);
    sigaddset(&m_pImpl->set, SIGINT);
    sigaddset(&m_pImpl->set, SIGTERM);
    sigaddset(&m_pImpl->set, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &m_pImpl->set, &m_pImpl->oldMask);
    m_pImpl->thread = std::thread(&CImpl::Loop, m_pImpl.get());
}

CStopSignalRouter::~CStopSignalRouter() {
    m_pImpl->bStop = true;
    m_pImpl->thread.join();
    ::pthread_sigmask(SIG_SETMASK, &m_pImpl->oldMask, nullptr);
}

int CStopSignalRouter::SignalsTaken() const { return m_pImpl->nTaken.load(); }
