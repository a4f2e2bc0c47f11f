/*
 * Tests CRenovaURL: the scheme rule, checked as a table; the list walk, with retirement order and
 * an index that never wraps; the empty list; and real downloads from a local test server, over TLS
 * where the platform allows. The last three tests use a slow route and a stepping clock's read
 * count to show that the destructor and WaitForRetiredThreads block until a pending open has
 * returned. The fixture shortens the fetch threads' time-outs for each test and restores them
 * afterwards, and a probe window records every notification the threads post.
 */
#include "download/RenovaURL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "download/FetchTestProbe.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestCertificate.h"
#include "testsupport/TestHttpServer.h"

namespace {

// The route answers with strBody only after nDelayMs, so an open stays pending while the test
// switches servers or destroys the object.
CRoute Delayed(std::string strBody, unsigned nDelayMs) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.nDelayMs = nDelayMs;
    return route;
}

// True once the thread's queue is gone, i.e. the thread has ended (bounded).
bool ThreadEnds(DWORD nThreadId) {
    return WaitUntil([&] { return !AfxPostThreadMessage(nThreadId, WM_USER + 1, 0, 0); });
}

class RenovaURLTest : public ::testing::Test {
protected:
    // SetTimeouts is static and reaches every fetch thread, so a hung server fails a test within
    // seconds. TearDown puts the defaults back so other suites are not affected.
    void SetUp() override {
        CHttpTimeouts timeouts;
        timeouts.nConnectMs = 3000;
        timeouts.nIdleMs = 3000;
        CFetchThread::SetTimeouts(timeouts);
    }
    void TearDown() override { CFetchThread::ResetTimeouts(); }

    // Receives the WM_FETCH_* posts; tests read m_vecSeen, Count and Of to see which messages got
    // through.
    CFetchProbeWnd m_wnd;
};

TEST(RenovaURLScheme, KeepsHttpAndHttpsAndPutsHttpInFrontOfAnythingElse) {
    const struct {
        const char* pszEntry;
        const char* pszBase;
    } cases[] = {
        {"example.com/upd", "http://example.com/upd"},
        {"http://example.com", "http://example.com"},
        {"HTTP://example.com", "HTTP://example.com"},
        {"hTtP://example.com", "hTtP://example.com"},
        {"https://example.com", "https://example.com"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"ftp://example.com", "http://ftp://example.com"},
        {"http:/example.com", "http://http:/example.com"},
        {"httpx://example.com", "http://httpx://example.com"},
        {" http://example.com", "http:// http://example.com"},  // nothing trimmed
        {"http:/", "http://http:/"},
        {"", "http://"},
    };
    // The quoted entry in the failure message shows leading blanks and the empty case.
    for (const auto& c : cases) {
        EXPECT_EQ(CRenovaURL::BuildBaseURL(c.pszEntry), c.pszBase) << '"' << c.pszEntry << '"';
    }
}

TEST_F(RenovaURLTest, WalksTheListOnceAndRetiresEachThreadOldestFirst) {
    const std::vector<std::string> lstServers = {"first.example", "HTTP://second.example",
                                                 "https://third.example"};
    const char* kBases[] = {"http://first.example", "HTTP://second.example",
                            "https://third.example"};
    std::vector<DWORD> vecIds;
    {
        CRenovaURL url;
        url.m_pURLs = &lstServers;
        EXPECT_EQ(url.m_ServerIndex, -1);
        std::vector<CFetchThread*> vecStarted;
        for (std::size_t i = 0; i < lstServers.size(); ++i) {
            // Each switch retires the thread before it, so after i switches there are i retired
            // threads, in the order they were started, as checked below.
            CFetchThread* pThread = url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers);
            ASSERT_NE(pThread, nullptr);
            EXPECT_EQ(url.m_pCurrent, pThread);
            EXPECT_EQ(url.m_ServerIndex, static_cast<std::int32_t>(i));
            EXPECT_EQ(pThread->m_BaseURL, kBases[i]);
            EXPECT_EQ(pThread->m_NotifyWnd, m_wnd.GetSafeHwnd());
            EXPECT_EQ(pThread->m_HasAlternative, 0);  // the dialog's to set
            EXPECT_EQ(pThread->m_State.load(), -1);
            ASSERT_EQ(url.m_RetiredThreads.size(), i);
            std::size_t n = 0;
            for (CFetchThread* pRetired : url.m_RetiredThreads)
                EXPECT_EQ(pRetired, vecStarted[n++]);
            vecStarted.push_back(pThread);
            vecIds.push_back(pThread->m_nThreadID);
        }

        // Past the end: no thread, and the last one is retired too.
        EXPECT_EQ(url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers), nullptr);
        EXPECT_EQ(url.m_pCurrent, nullptr);
        // The index reaches 3, the list size, even though no thread is made. The next call moves
        // it to 4 and retires nothing, since m_pCurrent is already null, so the retired count
        // stays 3.
        EXPECT_EQ(url.m_ServerIndex, 3);
        EXPECT_EQ(url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers), nullptr);
        EXPECT_EQ(url.m_ServerIndex, 4);  // never wraps
        ASSERT_EQ(url.m_RetiredThreads.size(), 3u);
        EXPECT_EQ(url.m_RetiredThreads.back(), vecStarted.back());

        // Every retired thread was told to quit.
        for (DWORD nId : vecIds) EXPECT_TRUE(ThreadEnds(nId)) << nId;
        // Every thread has already ended, so this returns at once and none reports IsRunning.
        url.WaitForRetiredThreads();
        for (CFetchThread* pThread : url.m_RetiredThreads) EXPECT_FALSE(pThread->IsRunning());
    }
    // No fetch was started, so even after pumping the destroyed threads posted nothing to the
    // window.
    AfxPumpReadyMessages();
    EXPECT_TRUE(m_wnd.m_vecSeen.empty());
}

// The index goes from -1 to 0, and 0 is not below size 0, so no thread starts. There was no
// current thread, so nothing is retired.
TEST_F(RenovaURLTest, AnEmptyListGivesNoThread) {
    const std::vector<std::string> lstServers;
    CRenovaURL url;
    url.m_pURLs = &lstServers;
    EXPECT_EQ(url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers), nullptr);
    EXPECT_EQ(url.m_ServerIndex, 0);
    EXPECT_TRUE(url.m_RetiredThreads.empty());
}

struct CSchemeDownloadCase {
    const char* pszName;
    bool bTls;
    const char* pszScheme;  // put in front of "127.0.0.1:PORT"
};

// Lets gtest print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const CSchemeDownloadCase& c) { return os << c.pszName; }

class RenovaURLDownload : public RenovaURLTest,
                          public ::testing::WithParamInterface<CSchemeDownloadCase> {};

TEST_P(RenovaURLDownload, TheBaseURLReachesTheServer) {
    const CSchemeDownloadCase& c = GetParam();
    CTempDir dir;
    CTestHttpServer server;
    std::unique_ptr<CTestCertificate> pCert;
    if (c.bTls) {
#ifdef _WIN32
        // Skips before any certificate or CA setting is made, so nothing needs undoing.
        GTEST_SKIP() << "the test server speaks no TLS on Windows";
#endif
        pCert = std::make_unique<CTestCertificate>(dir.Native());
        ASSERT_TRUE(pCert->IsValid());
        server.UseTls(pCert->CertFile(), pCert->KeyFile());
        // The session reads the CA file when it is opened, appending it to the default bundle, so
        // it must be set before the fetch starts. It is cleared below so later tests use the
        // system authorities only.
        AfxSetHttpCaFile(pCert->CertFile());
    }
    server.SetRoute("/patch.inf", CRoute::Body("list"));
    ASSERT_TRUE(server.Start());

    const std::vector<std::string> lstServers = {std::string(c.pszScheme) +
                                                 "127.0.0.1:" + std::to_string(server.Port())};
    {
        CRenovaURL url;
        url.m_pURLs = &lstServers;
        CFetchThread* pThread = url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers);
        ASSERT_NE(pThread, nullptr);
        pThread->m_HasAlternative = 0;
        pThread->StartFetch("patch.inf", 0);
        EXPECT_TRUE(PumpUntil([&] { return m_wnd.Count(WM_FETCH_DONE) > 0; }));
        std::string strName;
        std::vector<unsigned char> bytes;
        pThread->TakeResult(strName, bytes);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "list");
    }  // the destructor stops and frees the current thread
    AfxSetHttpCaFile("");
    ASSERT_EQ(m_wnd.Count(WM_FETCH_DONE), 1u);
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 1u);
    // One request means the base URL reached the server directly, with no retry.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The TLS cases are skipped on Windows.
const CSchemeDownloadCase kSchemeDownloadCases[] = {
    {"NoScheme", false, ""},
    {"CapitalHttp", false, "HTTP://"},
    {"Https", true, "https://"},
    {"CapitalHttps", true, "HTTPS://"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RenovaURLDownload, ::testing::ValuesIn(kSchemeDownloadCases),
                         [](const ::testing::TestParamInfo<CSchemeDownloadCase>& info) {
                             // The case name becomes the test name's suffix, e.g.
                             // TheBaseURLReachesTheServer/NoScheme.
                             return std::string(info.param.pszName);
                         });

// A retired thread whose open is still pending is waited for by the
// destructor; its late answer never reaches the window. The tick counter is
// read once before and once after each open, so its read count tells whether
// the pending open had returned when the destructor came back.
TEST_F(RenovaURLTest, DestructorWaitsForARetiredThreadWithAPendingOpen) {
    // The slow server holds the first thread's open for 800 ms. The fast one answers the second
    // thread at once.
    CTestHttpServer slow;
    slow.SetRoute("/patch.inf", Delayed("late", 800));
    ASSERT_TRUE(slow.Start());
    CTestHttpServer fast;
    fast.SetRoute("/patch.inf", CRoute::Body("in time"));
    ASSERT_TRUE(fast.Start());

    CSteppingClock clock(1000, 10);
    const std::vector<std::string> lstServers = {slow.BaseUrl(), fast.BaseUrl()};
    {
        CRenovaURL url;
        url.m_pURLs = &lstServers;
        CFetchThread* pFirst = url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers);
        ASSERT_NE(pFirst, nullptr);
        pFirst->m_HasAlternative = 1;
        pFirst->StartFetch("patch.inf", 0);
        ASSERT_TRUE(WaitUntil([&] { return slow.Requests().size() == 1; }));

        // The fail-over: the first thread is abandoned and the next server used.
        pFirst->m_State = 1;
        CFetchThread* pSecond = url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers);
        ASSERT_NE(pSecond, nullptr);
        pSecond->m_HasAlternative = 0;
        pSecond->StartFetch("patch.inf", 0);
        ASSERT_TRUE(PumpUntil([&] { return m_wnd.Count(WM_FETCH_DONE) > 0; }));
        EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 1u);
        EXPECT_EQ(clock.Reads(), 3);  // the first open is still pending
    }
    EXPECT_EQ(clock.Reads(), 4);  // and had returned when the destructor came back
    AfxPumpReadyMessages();
    // One done and one length message, both from the second thread; the first thread's late answer
    // added none.
    EXPECT_EQ(m_wnd.Count(WM_FETCH_DONE), 1u);
    EXPECT_EQ(m_wnd.Count(WM_FETCH_LENGTH), 1u);
}

TEST_F(RenovaURLTest, WaitForRetiredThreadsBlocksUntilAPendingOpenReturns) {
    CTestHttpServer slow;
    slow.SetRoute("/patch.inf", Delayed("late", 400));
    ASSERT_TRUE(slow.Start());

    CSteppingClock clock(1000, 10);
    // Both entries are the slow server, so the second switch also succeeds; its thread is never
    // given a fetch and stays silent.
    const std::vector<std::string> lstServers = {slow.BaseUrl(), slow.BaseUrl()};
    CRenovaURL url;
    url.m_pURLs = &lstServers;
    CFetchThread* pFirst = url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers);
    ASSERT_NE(pFirst, nullptr);
    pFirst->m_HasAlternative = 1;
    pFirst->StartFetch("patch.inf", 0);
    ASSERT_TRUE(WaitUntil([&] { return slow.Requests().size() == 1; }));
    pFirst->m_State = 1;
    ASSERT_NE(url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers), nullptr);
    // One read means the first open has not yet returned when the switch is made.
    EXPECT_EQ(clock.Reads(), 1);

    url.WaitForRetiredThreads();
    EXPECT_EQ(clock.Reads(), 2);
    EXPECT_FALSE(pFirst->IsRunning());
    AfxPumpReadyMessages();
    // The retired thread ended inside its pending open without posting anything, and the current
    // thread never fetched.
    EXPECT_TRUE(m_wnd.m_vecSeen.empty());
}

// This time the thread with the pending open is the current one, not a retired one, so the
// destructor's own quit-and-wait path is what is exercised.
TEST_F(RenovaURLTest, DestructorStopsTheCurrentThreadAfterItsDownload) {
    CTestHttpServer slow;
    slow.SetRoute("/patch.inf", Delayed("late", 300));
    ASSERT_TRUE(slow.Start());

    CSteppingClock clock(1000, 10);
    const std::vector<std::string> lstServers = {slow.BaseUrl()};
    {
        CRenovaURL url;
        url.m_pURLs = &lstServers;
        CFetchThread* pThread = url.SwitchServer(m_wnd.GetSafeHwnd(), lstServers);
        ASSERT_NE(pThread, nullptr);
        pThread->StartFetch("patch.inf", 0);
        ASSERT_TRUE(WaitUntil([&] { return slow.Requests().size() == 1; }));
        EXPECT_EQ(clock.Reads(), 1);
    }
    EXPECT_EQ(clock.Reads(), 2);
    // Delivers the messages the thread posted before it ended.
    AfxPumpReadyMessages();
    ASSERT_EQ(m_wnd.Count(WM_FETCH_DONE), 1u);  // the download ended before the quit
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 1u);
}

}  // namespace
