// The library runs inside the host program's process and must leave its
// signal handling alone: no handler installed or reset, no signal blocked,
// neither during a check nor after it or after a launch.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TamRenova8/RenovaHelper.h"
#include "framework/FileSystem.h"
#include "framework/views/RecordingView.h"
#include "hostlib/TestScopes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestHttpServer.h"

namespace {

// Does nothing. Its address lets CSignalState tell the handlers that CHostHandlers installs apart
// from the default, ignore and any other handler.
void OnHostSignal(int) {}

// The dispositions of the ordinary signals and the calling thread's mask.
struct CSignalState {
    // Holds one text per signal from 1 to 31, skipping SIGKILL and SIGSTOP, naming the handler
    // kind and sa_flags, so two snapshots compare as plain vectors.
    std::vector<std::string> vecDispositions;
    std::vector<int> vecBlocked;

    // Passing a null new action to sigaction and a null set to pthread_sigmask only queries, so
    // taking a snapshot changes nothing itself.
    static CSignalState Now() {
        CSignalState state;
        for (int nSig = 1; nSig < 32; ++nSig) {
            if (nSig == SIGKILL || nSig == SIGSTOP) continue;
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            ::sigaction(nSig, nullptr, &sa);
            const bool bHost = sa.sa_handler == &OnHostSignal;
            const bool bDefault = sa.sa_handler == SIG_DFL;
            const bool bIgnore = sa.sa_handler == SIG_IGN;
            state.vecDispositions.push_back(std::to_string(nSig) +
                                            (bHost      ? " host"
                                             : bDefault ? " default"
                                             : bIgnore  ? " ignore"
                                                        : " other") +
                                            " flags " + std::to_string(sa.sa_flags));
        }
        // The signal mask is per thread, so this records only the calling thread's blocked
        // signals.
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (int nSig = 1; nSig < 32; ++nSig) {
            if (::sigismember(&mask, nSig) == 1) state.vecBlocked.push_back(nSig);
        }
        return state;
    }
    bool operator==(const CSignalState& o) const {
        return vecDispositions == o.vecDispositions && vecBlocked == o.vecBlocked;
    }
};

// Installs OnHostSignal for four signals, as a host program would, and restores the earlier
// actions when the test ends, so later tests in the process see their original handling.
class CHostHandlers {
public:
    CHostHandlers() {
        for (int nSig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
            struct sigaction sa;
            std::memset(&sa, 0, sizeof sa);
            sa.sa_handler = &OnHostSignal;
            ::sigaction(nSig, &sa, &m_old[m_nCount++]);
        }
    }
    ~CHostHandlers() {
        int i = 0;
        for (int nSig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) ::sigaction(nSig, &m_old[i++], nullptr);
    }

private:
    // The earlier actions are stored in the order of the signal list. The constructor and
    // destructor lists must stay identical for each action to go back to its own signal.
    struct sigaction m_old[4];
    int m_nCount = 0;
};

TEST(SignalNeutrality, CheckAndLaunchLeaveTheHostsSignalsAlone) {
    CHostHandlers handlers;
    CTempDir host;
    CTempDir tmp;
    CScopedEnv tmpEnv("TMPDIR", tmp.Native());
    CScopedHostDirectory hostDir(host.Root());
    ASSERT_TRUE(AfxGetFileSystem().CreateDirectory(host.Path("Upd")));
    // The fake updater leaves a mark, so that the test can wait for it to have run.
    const std::string strMark = tmp.Native() + "/started";
    // The fake updater only creates the mark file, so no real update runs.
    WriteFileText(host.Path("TamRenova"), "#!/bin/sh\n: > '" + strMark + "'\n");
    CTestHttpServer server;
    // The patch info lists one file that the host directory lacks, which is why the check is
    // expected to return 1.
    server.SetRoute("/patch.txt", CRoute::Body("a.txt\t1\t1\r\n"));
    ASSERT_TRUE(server.Start());

    const CSignalState before = CSignalState::Now();
    std::vector<CSignalState> vecDuring;
    CRecordingView view;
    // Every view event during the check takes a snapshot, giving samples from inside the call
    // rather than only before and after it.
    view.m_onEvent = [&](const CViewEvent&) { vecDuring.push_back(CSignalState::Now()); };
    AfxSetDefaultView(&view);
    CRenovaHelper helper("My App", "patch.txt", "Upd", server.BaseUrl().c_str(), nullptr, "App");
    EXPECT_EQ(helper.CheckAvailableUpdates(), 1);
    EXPECT_EQ(helper.LaunchUpdateApp(), 1);
    AfxSetDefaultView(nullptr);
    // The updater runs on its own after LaunchUpdateApp returns. Polling up to ten seconds for its
    // mark makes the final comparison follow its start.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(strMark) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::exists(strMark));

    // With no samples, the loop below would pass without checking anything, so at least one is
    // required.
    ASSERT_FALSE(vecDuring.empty());
    for (const CSignalState& during : vecDuring) EXPECT_TRUE(during == before);
    EXPECT_TRUE(CSignalState::Now() == before);
}

}  // namespace
