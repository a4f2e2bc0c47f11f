/*
 * Drives real fetch threads against a loopback test server and a probe window that records every
 * posted message, then checks the messages, m_State, the taken body and the requests the server
 * saw. The fixture shortens the process-wide time-outs in SetUp and restores them in TearDown, and
 * Finish posts WM_QUIT, waits for the thread and pumps so every posted message is recorded before
 * any check. Table-driven suites cover single downloads and the slow-open rule, the latter with a
 * stepping tick counter; further tests cover repeated downloads, buffer edges and the pure URL and
 * length helpers.
 */
#include "download/FetchThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "download/FetchTestProbe.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestCertificate.h"
#include "testsupport/TestHttpServer.h"

namespace {

// Byte i is (i * 7 + i / 253) & 0xFF, e.g. 0, 7, 14 for the first three; the i / 253 term keeps
// the sequence from repeating every 256 bytes, so a chunk stored at a wrong offset is unlikely to
// compare equal.
std::string Pattern(std::size_t nSize) {
    std::string str(nSize, '\0');
    for (std::size_t i = 0; i < nSize; ++i) str[i] = static_cast<char>((i * 7 + i / 253) & 0xFF);
    return str;
}

std::vector<unsigned char> Bytes(const std::string& str) {
    return std::vector<unsigned char>(str.begin(), str.end());
}

// The route builders below start from CRoute::Body and change one field each, so every route
// differs from a plain body answer in one way only.
CRoute Status(int nStatus, std::string strBody) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.nStatus = nStatus;
    return route;
}

CRoute WithoutLength(std::string strBody) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.bContentLength = false;
    return route;
}

// nDeclaredLength lets the announced length differ from the body sent, as in the truncated case
// with 10000 announced and 6000 sent.
CRoute Declaring(long long nDeclared, std::string strBody) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.nDeclaredLength = nDeclared;
    return route;
}

// A chunked body that also carries a Content-Length header: the transport
// takes the chunks, so the body's length differs from the announced one.
CRoute ChunkedAnnouncing(const std::string& strAnnounced, std::string strBody) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.bChunked = true;
    route.vecHeaders.emplace_back("Content-Length", strAnnounced);
    return route;
}

// Used by StalledBody: with a 300 ms idle time-out and a 5000 ms stall after 4096 bytes, the
// download ends at a total of 4096 with WM_FETCH_DONE 0.
CRoute Stalling(std::string strBody, std::size_t nAfter, unsigned nStallMs) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.nStallAfter = nAfter;
    route.nStallMs = nStallMs;
    return route;
}

// nDelayMs holds the answer back long enough that the open itself passes the 2000 ms limit, as in
// the 2100 ms case below.
CRoute Delayed(std::string strBody, unsigned nDelayMs) {
    CRoute route = CRoute::Body(std::move(strBody));
    route.nDelayMs = nDelayMs;
    return route;
}

struct CThreadDeleter {
    void operator()(CFetchThread* p) const { delete p; }  // the destructor stops and waits
};
using CFetchThreadPtr = std::unique_ptr<CFetchThread, CThreadDeleter>;

class FetchThreadTest : public ::testing::Test {
protected:
    // Three seconds each keeps failing cases short; the values are process-wide and apply to
    // sessions opened afterwards.
    void SetUp() override { SetTimeouts(3000, 3000); }
    // Resetting here keeps shortened time-outs from leaking into later tests, since the settings
    // are global.
    void TearDown() override { CFetchThread::ResetTimeouts(); }

    static void SetTimeouts(std::uint32_t nConnectMs, std::uint32_t nIdleMs) {
        CHttpTimeouts timeouts;
        timeouts.nConnectMs = nConnectMs;
        timeouts.nIdleMs = nIdleMs;
        CFetchThread::SetTimeouts(timeouts);
    }

    // The settings are made before any StartFetch, as the thread protocol requires; a null result
    // is returned as it is and callers assert on it.
    CFetchThreadPtr StartThread(const std::string& strBase, int bHasAlternative) {
        CFetchThreadPtr pThread(AfxBeginThread<CFetchThread>());
        if (pThread) {
            pThread->m_BaseURL = strBase;
            pThread->m_NotifyWnd = m_wnd.GetSafeHwnd();
            pThread->m_HasAlternative = bHasAlternative;
        }
        return pThread;
    }

    // Lets the thread finish what it was given, ends it and takes every
    // message it posted.
    void Finish(CFetchThread& thread) {
        // WM_QUIT queues behind the WM_FETCH_START messages already posted, so every download
        // given still runs before the loop ends.
        AfxPostThreadMessage(thread.m_nThreadID, WM_QUIT, 0, 0);
        thread.WaitForThread();
        // Pumping after the join delivers every message the thread posted, so the checks that
        // follow see the full record.
        AfxPumpReadyMessages();
    }

    // Pumps until one more WM_FETCH_DONE has arrived (bounded).
    bool WaitForDone(std::size_t nDoneBefore) {
        // Counting against a baseline lets one thread be waited on once per download.
        return PumpUntil([&] { return m_wnd.Count(WM_FETCH_DONE) > nDoneBefore; });
    }

    CFetchProbeWnd m_wnd;
};

// Checks the shape of one download's messages: an optional WM_FETCH_LENGTH
// first, then progress totals that grow by 1..4096 bytes per chunk, then an
// optional WM_FETCH_DONE, and nothing else.
void ExpectMessageShape(const std::vector<CFetchMessage>& vecSeen) {
    // i walks the messages in the only order allowed; whatever is left over fails the final check.
    std::size_t i = 0;
    if (i < vecSeen.size() && vecSeen[i].message == WM_FETCH_LENGTH) ++i;
    LPARAM nLast = 0;
    bool bFirst = true;
    for (; i < vecSeen.size() && vecSeen[i].message == WM_FETCH_PROGRESS; ++i) {
        const LPARAM nTotal = vecSeen[i].lParam;
        if (!bFirst) {
            EXPECT_GE(nTotal, nLast) << "progress #" << i;
            EXPECT_LE(nTotal - nLast, 4096) << "progress #" << i;
        } else {
            // The first total is one chunk at most; an empty body's single 0 passes too.
            EXPECT_LE(nTotal, 4096);
        }
        nLast = nTotal;
        bFirst = false;
    }
    if (i < vecSeen.size() && vecSeen[i].message == WM_FETCH_DONE) ++i;
    // The streamed text is built only on failure, when i is still inside vecSeen.
    EXPECT_EQ(i, vecSeen.size()) << "unexpected message " << vecSeen[i].message << " at " << i;
}

// ---------------------------------------------------------------------------
// One download against a loopback server, as a table of what the server does
// and what the window must see.

struct CExtraRoute {
    std::string strPath;
    CRoute route;
};

struct CDownloadCase {
    const char* pszName;
    std::string strFile;  // as given to StartFetch
    // Non-zero asks for the .zgz name.
    int bCompressed;
    std::string strPath;  // the request target the server must see
    CRoute route;
    std::vector<CExtraRoute> vecExtra;
    // Non-zero sets m_HasAlternative, which decides whether a failed or slow open abandons the
    // thread.
    int bHasAlternative;
    bool bRefused;          // base URL on a port where nothing listens
    std::uint32_t nIdleMs;  // 0: the fixture's
    // Expected:
    long long nLength;     // -1: no WM_FETCH_LENGTH
    long long nLastTotal;  // -1: no WM_FETCH_PROGRESS
    bool bLastTotalTwice;  // the end of the body was reached
    int nDone;             // -1: no WM_FETCH_DONE
    // m_State after the thread has ended.
    std::int32_t nState;
    std::string strBody;  // TakeResult's bytes after WM_FETCH_DONE 1
};

// Prints only the name, so gtest failure output stays short.
std::ostream& operator<<(std::ostream& os, const CDownloadCase& c) { return os << c.pszName; }

// Larger than two chunks, so a full download posts 4096, 8192, 10000 and then 10000 again.
const std::string kTenThousand = Pattern(10000);

// Failures after a successful open post WM_FETCH_DONE 0 and leave m_State at 0 even with an
// alternative, as Status404WithAlternative shows; only the refused open with an alternative
// abandons, posting nothing. ContentLengthZero posts length 0, a single progress of 0 and succeeds
// with an empty body. BodyShorterThanAnnouncedButComplete reaches the end of a 10-byte body
// against 20 announced and still fails, while BodyLongerThanAnnounced stops once its total of 10
// passes 5, without the closing progress.
const CDownloadCase kDownloadCases[] = {
    {"Status404",
     "info.txt",
     0,
     "/info.txt",
     Status(404, "missing"),
     {},
     0,
     false,
     0,
     -1,
     -1,
     false,
     0,
     0,
     ""},
    {"Status404WithAlternative",
     "info.txt",
     0,
     "/info.txt",
     Status(404, "missing"),
     {},
     1,
     false,
     0,
     -1,
     -1,
     false,
     0,
     0,
     ""},
    {"NoContentLength",
     "info.txt",
     0,
     "/info.txt",
     WithoutLength("abc"),
     {},
     0,
     false,
     0,
     -1,
     -1,
     false,
     0,
     0,
     ""},
    {"ContentLengthZero",
     "empty.txt",
     0,
     "/empty.txt",
     CRoute::Body(""),
     {},
     0,
     false,
     0,
     0,
     0,
     false,
     1,
     0,
     ""},
    {"TenThousandBytes",
     "big.bin",
     0,
     "/big.bin",
     CRoute::Body(kTenThousand),
     {},
     0,
     false,
     0,
     10000,
     10000,
     true,
     1,
     0,
     kTenThousand},
    {"TruncatedBody",
     "big.bin",
     0,
     "/big.bin",
     Declaring(10000, Pattern(6000)),
     {},
     0,
     false,
     0,
     10000,
     6000,
     false,
     0,
     0,
     ""},
    {"BodyShorterThanAnnouncedButComplete",
     "c.bin",
     0,
     "/c.bin",
     ChunkedAnnouncing("20", "0123456789"),
     {},
     0,
     false,
     0,
     20,
     10,
     true,
     0,
     0,
     ""},
    {"BodyLongerThanAnnounced",
     "c.bin",
     0,
     "/c.bin",
     ChunkedAnnouncing("5", "0123456789"),
     {},
     0,
     false,
     0,
     5,
     10,
     false,
     0,
     0,
     ""},
    {"StalledBody",
     "big.bin",
     0,
     "/big.bin",
     Stalling(kTenThousand, 4096, 5000),
     {},
     0,
     false,
     300,
     10000,
     4096,
     false,
     0,
     0,
     ""},
    {"NameWithBackslashSpaceAndHash",
     "sub\\my file#1.txt",
     0,
     "/sub/my%20file%231.txt",
     CRoute::Body("escaped"),
     {},
     0,
     false,
     0,
     7,
     7,
     true,
     1,
     0,
     "escaped"},
    {"Redirect",
     "moved.txt",
     0,
     "/moved.txt",
     CRoute::Redirect("/real.txt"),
     {{"/real.txt", CRoute::Body("the real one")}},
     0,
     false,
     0,
     12,
     12,
     true,
     1,
     0,
     "the real one"},
    {"RedirectToAMissingFile",
     "moved.txt",
     0,
     "/moved.txt",
     CRoute::Redirect("/nowhere.txt"),
     {},
     0,
     false,
     0,
     -1,
     -1,
     false,
     0,
     0,
     ""},
    {"CompressedAddsSuffixToTheUrlOnly",
     "data.bin",
     1,
     "/data.bin.zgz",
     CRoute::Body(Pattern(5000)),
     {},
     0,
     false,
     0,
     5000,
     5000,
     true,
     1,
     0,
     Pattern(5000)},
    {"RefusedConnection", "info.txt", 0, "", CRoute(), {}, 0, true, 0, -1, -1, false, 0, 0, ""},
    {"RefusedConnectionWithAlternative",
     "info.txt",
     0,
     "",
     CRoute(),
     {},
     1,
     true,
     0,
     -1,
     -1,
     false,
     -1,
     1,
     ""},
};

class FetchThreadDownload : public FetchThreadTest,
                            public ::testing::WithParamInterface<CDownloadCase> {};

TEST_P(FetchThreadDownload, PostsWhatTheServerDeserves) {
    const CDownloadCase& c = GetParam();
    // A non-zero nIdleMs replaces only the idle time-out, and it is set before the thread opens
    // its session.
    if (c.nIdleMs != 0) SetTimeouts(3000, c.nIdleMs);

    CTestHttpServer server;
    std::string strBase;
    if (c.bRefused) {
        // A refused base needs no server, so nothing is routed or started.
        strBase = "http://127.0.0.1:" + std::to_string(FindClosedLoopbackPort());
    } else {
        server.SetRoute(c.strPath, c.route);
        for (const CExtraRoute& extra : c.vecExtra) server.SetRoute(extra.strPath, extra.route);
        ASSERT_TRUE(server.Start());
        strBase = server.BaseUrl();
    }

    CFetchThreadPtr pThread = StartThread(strBase, c.bHasAlternative);
    ASSERT_TRUE(pThread);
    pThread->StartFetch(c.strFile, c.bCompressed);
    std::string strName;
    std::vector<unsigned char> bytes = {1, 2, 3};  // replaced, whatever it held
    // Cases without WM_FETCH_DONE, the abandoned ones, have nothing to wait for; Finish alone ends
    // them.
    if (c.nDone >= 0) {
        ASSERT_TRUE(WaitForDone(0));
        // The body is taken before the thread ends: ExitInstance releases it.
        if (c.nDone == 1) pThread->TakeResult(strName, bytes);
    }
    Finish(*pThread);

    const std::vector<CFetchMessage>& seen = m_wnd.m_vecSeen;
    // The whole record must have one download's shape, whatever the case.
    ExpectMessageShape(seen);

    const std::vector<CFetchMessage> lengths = m_wnd.Of(WM_FETCH_LENGTH);
    if (c.nLength < 0) {
        EXPECT_TRUE(lengths.empty());
    } else {
        ASSERT_EQ(lengths.size(), 1u);
        EXPECT_EQ(lengths[0].lParam, c.nLength);
        // WM_FETCH_LENGTH carries the address of the shared buffer, whose text the probe copied at
        // dispatch.
        EXPECT_EQ(lengths[0].wParam, reinterpret_cast<WPARAM>(g_FetchFileName));
        EXPECT_EQ(lengths[0].strText, c.strFile);
    }

    const std::vector<CFetchMessage> progress = m_wnd.Of(WM_FETCH_PROGRESS);
    if (c.nLastTotal < 0) {
        EXPECT_TRUE(progress.empty());
    } else {
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().lParam, c.nLastTotal);
        // The last two totals are equal only when the closing progress after the end of the body
        // was posted.
        const bool bTwice =
            progress.size() >= 2 && progress[progress.size() - 2].lParam == progress.back().lParam;
        // An empty body has one message only: its end.
        if (c.nLastTotal > 0) {
            EXPECT_EQ(bTwice, c.bLastTotalTwice);
        } else {
            EXPECT_EQ(progress.size(), 1u);
        }
        for (const CFetchMessage& msg : progress) {
            // Each progress carries the address of m_FileName's own text, not the shared buffer;
            // the address still compares because the thread object lives on.
            EXPECT_EQ(msg.wParam, reinterpret_cast<WPARAM>(pThread->m_FileName.c_str()));
            EXPECT_EQ(msg.strText, c.strFile);
        }
    }

    const std::vector<CFetchMessage> done = m_wnd.Of(WM_FETCH_DONE);
    if (c.nDone < 0) {
        EXPECT_TRUE(done.empty());
    } else {
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].wParam, static_cast<WPARAM>(c.nDone));
        EXPECT_EQ(done[0].lParam, 0);
    }
    // Checked after Finish, when the fetch thread can no longer change it.
    EXPECT_EQ(pThread->m_State.load(), c.nState);

    if (c.nDone == 1) {
        EXPECT_EQ(strName, c.strFile);
        EXPECT_EQ(bytes, Bytes(c.strBody));
    }

    // A refused connection leaves no request to inspect; otherwise the first request is the one
    // StartFetch caused, before any redirect.
    if (!c.bRefused) {
        const std::vector<CRecordedRequest> requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].strMethod, "GET");
        EXPECT_EQ(requests[0].strPath, c.strPath);
    }
}

// Each case's pszName becomes the test name, so names must be valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, FetchThreadDownload, ::testing::ValuesIn(kDownloadCases),
                         [](const ::testing::TestParamInfo<CDownloadCase>& info) {
                             return std::string(info.param.pszName);
                         });

// ---------------------------------------------------------------------------
// The 2000 ms rule, with the tick counter read just before and after the open.

struct CSlowOpenCase {
    const char* pszName;
    std::uint32_t nStart;  // the tick counter before the open
    std::uint32_t nStep;   // what it has moved by after the open
    int bHasAlternative;
    bool bAbandoned;
};

std::ostream& operator<<(std::ostream& os, const CSlowOpenCase& c) { return os << c.pszName; }

// The counter's first read is nStart and its second nStart + nStep, so nStep is how long the open
// appears to take: 2000 is not over the limit, 2001 is, and only with an alternative does that
// abandon.
const CSlowOpenCase kSlowOpenCases[] = {
    {"Exactly2000WithAlternative", 1000, 2000, 1, false},
    {"Took2001WithAlternative", 1000, 2001, 1, true},
    {"Took2001WithoutAlternative", 1000, 2001, 0, false},
    {"TookAMinuteWithoutAlternative", 1000, 60000, 0, false},
    {"WrappedAfterAShortOpen", 0xFFFFFF00u, 300, 1, false},
    // (0xFFFFFFFF - t0) + t1 counts one tick less than the counter moved.
    {"WrappedAfter2001Ticks", 0xFFFFFF00u, 2001, 1, false},
    {"WrappedAfter2002Ticks", 0xFFFFFF00u, 2002, 1, true},
};

class FetchThreadSlowOpen : public FetchThreadTest,
                            public ::testing::WithParamInterface<CSlowOpenCase> {};

TEST_P(FetchThreadSlowOpen, AbandonsOnlyWhenAnotherServerFollows) {
    const CSlowOpenCase& c = GetParam();
    CTestHttpServer server;
    server.SetRoute("/info.txt", CRoute::Body("answered"));
    ASSERT_TRUE(server.Start());

    // Installed before the thread begins, so both reads around the open come from this counter.
    CSteppingClock clock(c.nStart, c.nStep);
    {
        // The inner block deletes the thread before the counter is uninstalled at the end of the
        // outer one.
        CFetchThreadPtr pThread = StartThread(server.BaseUrl(), c.bHasAlternative);
        ASSERT_TRUE(pThread);
        pThread->StartFetch("info.txt", 0);
        Finish(*pThread);
        EXPECT_EQ(clock.Reads(), 2);  // the open was timed by the injected counter

        EXPECT_EQ(server.Requests().size(), 1u);  // the server answered either way
        if (c.bAbandoned) {
            // Abandoned: not even WM_FETCH_LENGTH or WM_FETCH_DONE was posted.
            EXPECT_TRUE(m_wnd.m_vecSeen.empty());
            EXPECT_EQ(pThread->m_State.load(), 1);
        } else {
            const std::vector<CFetchMessage> done = m_wnd.Of(WM_FETCH_DONE);
            ASSERT_EQ(done.size(), 1u);
            EXPECT_EQ(done[0].wParam, 1u);
            EXPECT_EQ(m_wnd.Count(WM_FETCH_LENGTH), 1u);
            // Not abandoned: the download succeeded and m_State went from -1 to 0.
            EXPECT_EQ(pThread->m_State.load(), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FetchThreadSlowOpen, ::testing::ValuesIn(kSlowOpenCases),
                         [](const ::testing::TestParamInfo<CSlowOpenCase>& info) {
                             return std::string(info.param.pszName);
                         });

TEST_F(FetchThreadTest, ARealSlowOpenWithAnAlternativeIsAbandoned) {
    CTestHttpServer server;
    // 2100 ms of real delay passes the 2000 ms limit with the real tick counter.
    server.SetRoute("/info.txt", Delayed("late", 2100));
    ASSERT_TRUE(server.Start());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 1);
    ASSERT_TRUE(pThread);
    pThread->StartFetch("info.txt", 0);
    Finish(*pThread);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(m_wnd.m_vecSeen.empty());
    EXPECT_EQ(pThread->m_State.load(), 1);
}

// ---------------------------------------------------------------------------
// Several downloads on one thread.

TEST_F(FetchThreadTest, ReusesTheConnectionAndSendsTheUserAgent) {
    CTestHttpServer server;
    server.SetRoute("/one.txt", CRoute::Body("first"));
    server.SetRoute("/two.txt", CRoute::Body("second"));
    ASSERT_TRUE(server.Start());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    const char* kNames[] = {"one.txt", "two.txt"};
    const char* kBodies[] = {"first", "second"};
    // Each download is waited for and taken before the next starts, so the second TakeResult
    // cannot see the first body.
    for (std::size_t i = 0; i < 2; ++i) {
        pThread->StartFetch(kNames[i], 0);
        ASSERT_TRUE(WaitForDone(i)) << kNames[i];
        EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[i].wParam, 1u);
        std::string strName;
        std::vector<unsigned char> bytes;
        pThread->TakeResult(strName, bytes);
        EXPECT_EQ(strName, kNames[i]);
        EXPECT_EQ(bytes, Bytes(kBodies[i]));
    }
    Finish(*pThread);

    // One accepted connection for both requests shows the session kept the connection open between
    // downloads.
    EXPECT_EQ(server.ConnectionsAccepted(), 1u);
    const std::vector<CRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const CRecordedRequest& request : requests) {
        EXPECT_EQ(request.nConnection, 1u);
        std::string strAgent;
        // The agent text is kUserAgent, passed when InitInstance opened the session.
        EXPECT_TRUE(request.FindHeader("User-Agent", strAgent));
        EXPECT_EQ(strAgent, "Quarn_Folim_ZVT");
        EXPECT_FALSE(request.HasHeader("Accept-Encoding"));  // bodies byte for byte
    }
}

TEST_F(FetchThreadTest, AnAbandonedThreadOpensAgainButPostsNothing) {
    CTestHttpServer server;
    server.SetRoute("/info.txt", CRoute::Body("answer"));
    ASSERT_TRUE(server.Start());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    pThread->StartFetch("info.txt", 0);
    ASSERT_TRUE(WaitForDone(0));
    const std::size_t nSeenBefore = m_wnd.m_vecSeen.size();
    // The first download moved m_State from -1 to 0.
    EXPECT_EQ(pThread->m_State.load(), 0);

    pThread->m_State = 1;  // what the fail-over timer does
    pThread->StartFetch("info.txt", 0);
    pThread->StartFetch("info.txt", 0);
    Finish(*pThread);

    EXPECT_EQ(server.Requests().size(), 3u);  // both later downloads opened the URL
    // Both later downloads ran, but Notify dropped every message, WM_FETCH_DONE included.
    EXPECT_EQ(m_wnd.m_vecSeen.size(), nSeenBefore);
    EXPECT_EQ(pThread->m_State.load(), 1);
}

TEST_F(FetchThreadTest, AfterAFailedOpenWithoutAlternativeTheThreadStaysUsable) {
    CTestHttpServer server;
    server.SetRoute("/info.txt", CRoute::Body("later"));
    ASSERT_TRUE(server.Start());

    // A closed port makes the first open fail; without an alternative that only posts
    // WM_FETCH_DONE 0.
    CFetchThreadPtr pThread =
        StartThread("http://127.0.0.1:" + std::to_string(FindClosedLoopbackPort()), 0);
    ASSERT_TRUE(pThread);
    pThread->StartFetch("info.txt", 0);
    ASSERT_TRUE(WaitForDone(0));
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 0u);
    // A failed open with no alternative still sets 0, so the next download is not silenced.
    EXPECT_EQ(pThread->m_State.load(), 0);

    // Only the dialog's thread touches these between downloads.
    pThread->m_BaseURL = server.BaseUrl();
    pThread->StartFetch("info.txt", 0);
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[1].wParam, 1u);
    Finish(*pThread);
}

// ---------------------------------------------------------------------------
// Edges of the buffers.

TEST_F(FetchThreadTest, ALongNameIsCutInTheSharedBufferOnly) {
    const std::string strLong(700, 'n');
    CTestHttpServer server;
    server.SetRoute("/" + strLong, CRoute::Body("long"));
    ASSERT_TRUE(server.Start());
    // Filling the buffer with 'x' makes a missing terminator at slot 511 visible.
    std::memset(g_FetchFileName, 'x', sizeof(g_FetchFileName));

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    pThread->StartFetch(strLong, 0);
    Finish(*pThread);

    ASSERT_EQ(m_wnd.Count(WM_FETCH_DONE), 1u);
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 1u);  // the full name was requested
    ASSERT_EQ(m_wnd.Count(WM_FETCH_LENGTH), 1u);
    // The length message reads the shared buffer, cut to 511 bytes, while the progress message
    // reads m_FileName and sees all 700.
    EXPECT_EQ(m_wnd.Of(WM_FETCH_LENGTH)[0].strText, strLong.substr(0, 511));
    EXPECT_EQ(g_FetchFileName[511], '\0');
    EXPECT_EQ(m_wnd.Of(WM_FETCH_PROGRESS).back().strText, strLong);
}

TEST_F(FetchThreadTest, AnAnnouncedLengthThatCannotBeHadFailsTheDownload) {
    CTestHttpServer server;
    CRoute huge = CRoute::Body("abc");
    huge.strContentLengthText = "9000000000000000000";  // far beyond any address space
    server.SetRoute("/huge.bin", huge);
    server.SetRoute("/ok.bin", CRoute::Body("fine"));
    ASSERT_TRUE(server.Start());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    pThread->StartFetch("huge.bin", 0);
    ASSERT_TRUE(WaitForDone(0));
    // Status and header were fine: the failure is the buffer's, before any length report.
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 0u);
    EXPECT_EQ(m_wnd.Count(WM_FETCH_LENGTH), 0u);
    EXPECT_EQ(m_wnd.Count(WM_FETCH_PROGRESS), 0u);
    // m_Stream was created after the status check, so it exists but holds nothing.
    ASSERT_TRUE(pThread->m_Stream);
    EXPECT_EQ(pThread->m_Stream->capacity(), 0u);

    pThread->StartFetch("ok.bin", 0);  // the thread carries on
    ASSERT_TRUE(WaitForDone(1));
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[1].wParam, 1u);
    Finish(*pThread);
}

TEST_F(FetchThreadTest, WithoutANotifyWindowTheDownloadRunsSilently) {
    CTestHttpServer server;
    server.SetRoute("/info.txt", CRoute::Body("quiet"));
    ASSERT_TRUE(server.Start());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    // Cleared after StartThread and before the start, so Notify finds no window for any message.
    pThread->m_NotifyWnd = nullptr;
    pThread->StartFetch("info.txt", 0);
    Finish(*pThread);
    // The download itself still ran.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(m_wnd.m_vecSeen.empty());
}

TEST_F(FetchThreadTest, TakeResultHandsTheBytesOverOnce) {
    CTestHttpServer server;
    server.SetRoute("/info.txt", CRoute::Body("payload"));
    ASSERT_TRUE(server.Start());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    std::string strName = "before";
    std::vector<unsigned char> bytes = {9};
    pThread->TakeResult(strName, bytes);  // no download yet: bytes unchanged
    EXPECT_EQ(strName, "");
    EXPECT_EQ(bytes, std::vector<unsigned char>{9});

    pThread->StartFetch("info.txt", 0);
    ASSERT_TRUE(WaitForDone(0));
    const unsigned char* pBody = pThread->m_Stream ? pThread->m_Stream->data() : nullptr;
    pThread->TakeResult(strName, bytes);
    EXPECT_EQ(bytes, Bytes("payload"));
    EXPECT_EQ(bytes.data(), pBody);  // the buffer itself, not a copy
    EXPECT_FALSE(pThread->m_Stream);

    std::vector<unsigned char> again = {7};
    pThread->TakeResult(strName, again);
    // m_FileName is kept, so the name is still given; only the bytes are withheld.
    EXPECT_EQ(strName, "info.txt");
    EXPECT_EQ(again, std::vector<unsigned char>{7});
    Finish(*pThread);
}

TEST_F(FetchThreadTest, DownloadsOverHttps) {
#ifdef _WIN32
    GTEST_SKIP() << "the test server speaks no TLS on Windows";
#endif
    CTempDir dir;
    CTestCertificate cert(dir.Native());
    ASSERT_TRUE(cert.IsValid());
    CTestHttpServer server;
    // The server answers over TLS with a generated certificate, and the client is pointed at the
    // same file as its CA before the thread is begun.
    server.UseTls(cert.CertFile(), cert.KeyFile());
    server.SetRoute("/secure.txt", CRoute::Body("over tls"));
    ASSERT_TRUE(server.Start());
    AfxSetHttpCaFile(cert.CertFile());

    CFetchThreadPtr pThread = StartThread(server.BaseUrl(), 0);
    ASSERT_TRUE(pThread);
    // Makes sure the base URL really is https before the download is judged.
    ASSERT_EQ(pThread->m_BaseURL.compare(0, 8, "https://"), 0);
    pThread->StartFetch("secure.txt", 0);
    ASSERT_TRUE(WaitForDone(0));
    std::string strName;
    std::vector<unsigned char> bytes;
    pThread->TakeResult(strName, bytes);
    Finish(*pThread);
    // Cleared after Finish so later tests run without this CA file.
    AfxSetHttpCaFile("");

    ASSERT_EQ(m_wnd.Count(WM_FETCH_DONE), 1u);
    EXPECT_EQ(m_wnd.Of(WM_FETCH_DONE)[0].wParam, 1u);
    EXPECT_EQ(bytes, Bytes("over tls"));
}

// ---------------------------------------------------------------------------
// Pure helpers.

struct CUrlCase {
    const char* pszBase;
    const char* pszName;
    bool bCompressed;
    const char* pszUrl;
};

TEST(FetchThreadUrl, EscapesTheNameOnly) {
    // Only the name is escaped: the base keeps its space and its trailing slash, and an empty name
    // still adds the slash.
    const CUrlCase cases[] = {
        {"http://h", "a.txt", false, "http://h/a.txt"},
        {"http://h", "a.txt", true, "http://h/a.txt.zgz"},
        {"http://h/", "a.txt", false, "http://h//a.txt"},
        {"http://h", "dir\\sub\\f.bin", true, "http://h/dir/sub/f.bin.zgz"},
        {"http://h", "my file#1?%&+.txt", false, "http://h/my%20file%231%3F%25%26%2B.txt"},
        {"http://h/up date", "x", false, "http://h/up date/x"},
        {"https://H:8443/p", "AZaz09-._~/q", false, "https://H:8443/p/AZaz09-._~/q"},
        {"http://h", "\xE9t\xC3\xA9", false, "http://h/%E9t%C3%A9"},
        {"http://h", "", false, "http://h/"},
    };
    for (const CUrlCase& c : cases) {
        EXPECT_EQ(CFetchThread::BuildFetchUrl(c.pszBase, c.pszName, c.bCompressed), c.pszUrl)
            << c.pszBase << " + " << c.pszName;
    }
}

TEST(FetchThreadLength, ReadsTheTextLikeAtol) {
    const struct {
        const char* pszText;
        // Each case mirrors atol: "1 2" stops at the blank, "4294967296" shows the 64-bit range,
        // and an over-long run saturates.
        std::int64_t nValue;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  \t42", 42},
        {"+5", 5},
        {"-7", -7},
        {"1 2", 1},
        {"4294967296", 4294967296LL},
        {"99999999999999999999999", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CFetchThread::ParseContentLength(c.pszText), c.nValue) << c.pszText;
    }
}

TEST(FetchThreadTimeouts, DefaultsAreAMinuteToConnectAndHalfAMinuteIdle) {
    // Reset first, since another test may have left shorter values in the shared settings.
    CFetchThread::ResetTimeouts();
    EXPECT_EQ(CFetchThread::GetTimeouts().nConnectMs, 60000u);
    EXPECT_EQ(CFetchThread::GetTimeouts().nIdleMs, 30000u);
    CHttpTimeouts shorter;
    shorter.nConnectMs = 10;
    shorter.nIdleMs = 20;
    CFetchThread::SetTimeouts(shorter);
    EXPECT_EQ(CFetchThread::GetTimeouts().nConnectMs, 10u);
    EXPECT_EQ(CFetchThread::GetTimeouts().nIdleMs, 20u);
    // Restored so the defaults hold for whatever runs next.
    CFetchThread::ResetTimeouts();
}

}  // namespace
