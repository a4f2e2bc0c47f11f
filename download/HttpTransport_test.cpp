/*
 * Checks CHttpSession and CHttpRequest against a loopback CTestHttpServer whose routes set status,
 * headers, declared length, chunking, delays and stalls. Most tests open a session with short
 * time-outs, open a URL, drain it through ReadBody, and compare status, Content-Length text, bytes
 * and chunk sizes with the route. They also check the server's record of requests and connections.
 * The fixture starts its server in SetUp. The CA file is process-wide, so tests that set it
 * restore it through CCaFileGuard. The last test checks the test server's own directory serving.
 */
#include "download/HttpTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempDir.h"
#include "testsupport/TestCertificate.h"
#include "testsupport/TestHttpServer.h"
#include "testsupport/UnansweredPort.h"

namespace {

using CClock = std::chrono::steady_clock;

// Sent as the User-Agent; SendsTheRequestAsGiven checks that it arrives unchanged.
const char kUserAgent[] = "Quarn_Folim_ZVT";

// Short limits so that a failing test ends soon.
CHttpTimeouts TestTimeouts(std::uint32_t nIdleMs = 5000) {
    // The connect limit is 5000 ms instead of the default 60000; the time-out tests pass a small
    // idle limit such as 300.
    CHttpTimeouts timeouts;
    timeouts.nConnectMs = 5000;
    timeouts.nIdleMs = nIdleMs;
    return timeouts;
}

std::string Pattern(std::size_t nSize) {
    std::string str(nSize, '\0');
    // Bytes depend on position and are masked to one byte, so a chunk that is lost, repeated or
    // misplaced changes the content.
    for (std::size_t i = 0; i < nSize; ++i) str[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return str;
}

// Truncated to whole milliseconds.
long long MillisecondsSince(CClock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(CClock::now() - t0).count();
}

// vecChunks holds the size of each non-empty read, so tests can check the per-read limits.
struct CBody {
    bool bOk = false;  // the last ReadFile's result
    std::string strBytes;
    std::vector<std::size_t> vecChunks;
};

// Reads until the end of the body or a failure (bounded by the body's size).
CBody ReadBody(CHttpRequest& request, std::size_t nSize = 4096, std::size_t nMaxReads = 100000) {
    CBody body;
    std::vector<char> vecBuffer(nSize);
    for (std::size_t i = 0; i < nMaxReads; ++i) {
        // Starts nonzero, so only a read that reports 0 ends the loop as the end of the body.
        std::size_t nRead = 12345;
        body.bOk = request.ReadFile(vecBuffer.data(), nSize, nRead);
        // On a failure the bytes read so far are kept; bOk false is what tells a failure apart
        // from the end.
        if (!body.bOk) return body;
        // The end of the body leaves bOk true.
        if (nRead == 0) return body;
        body.vecChunks.push_back(nRead);
        body.strBytes.append(vecBuffer.data(), nRead);
    }
    // The bound keeps a body that never ends from hanging the test; hitting it counts as a
    // failure.
    ADD_FAILURE() << "body did not end within " << nMaxReads << " reads";
    body.bOk = false;
    return body;
}

// Restores the process-wide CA file when a test ends.
struct CCaFileGuard {
    // An empty path means no extra CA file; the destructor also runs when an ASSERT leaves the
    // test early.
    ~CCaFileGuard() { AfxSetHttpCaFile(""); }
};

class HttpTransportTest : public ::testing::Test {
protected:
    // If the server cannot start, the test stops before its body runs.
    void SetUp() override { ASSERT_TRUE(m_server.Start()); }

    std::string Url(const std::string& strPath) const { return m_server.BaseUrl() + strPath; }

    CTestHttpServer m_server;
};

// Each case clears the server's log, so nRequests counts only that case's hops, including every
// redirect followed.
TEST_F(HttpTransportTest, StatusAndLengthComeFromTheFinalResponse) {
    m_server.SetRoute("/final", CRoute::Body("final body"));
    m_server.SetRoute("/r301", CRoute::Redirect("/final", 301));
    m_server.SetRoute("/r302", CRoute::Redirect("/final", 302));
    m_server.SetRoute("/r303", CRoute::Redirect("/final", 303));
    m_server.SetRoute("/r307", CRoute::Redirect("/final", 307));
    // This Location is absolute while the others are relative, so both forms must be followed.
    m_server.SetRoute("/r308", CRoute::Redirect(m_server.BaseUrl() + "/final", 308));
    // The redirects chain as /twice to /r302 to /final, so three requests reach the server.
    m_server.SetRoute("/twice", CRoute::Redirect("/r302", 301));
    // The target has no route, so the final response is the server's 404 with "not found", 9
    // bytes.
    m_server.SetRoute("/gone", CRoute::Redirect("/missing", 302));
    // An empty Location is not followed: the 302 itself is the final response, with body "moved"
    // and a single request.
    CRoute redirectWithoutLocation = CRoute::Redirect("", 302);
    m_server.SetRoute("/nowhere", redirectWithoutLocation);

    struct Case {
        const char* pszPath;
        std::uint32_t nStatus;
        const char* pszLength;
        const char* pszBody;
        std::size_t nRequests;
    } cases[] = {
        {"/r301", 200, "10", "final body", 2}, {"/r302", 200, "10", "final body", 2},
        {"/r303", 200, "10", "final body", 2}, {"/r307", 200, "10", "final body", 2},
        {"/r308", 200, "10", "final body", 2}, {"/twice", 200, "10", "final body", 3},
        {"/gone", 404, "9", "not found", 2},   {"/nowhere", 302, "5", "moved", 1},
    };
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPath);
        m_server.ClearRequests();
        auto pRequest = pSession->OpenUrl(Url(c.pszPath));
        ASSERT_TRUE(pRequest);
        std::uint32_t nStatus = 0;
        ASSERT_TRUE(pRequest->QueryStatusCode(nStatus));
        EXPECT_EQ(nStatus, c.nStatus);
        std::string strLength;
        ASSERT_TRUE(pRequest->QueryContentLength(strLength));
        EXPECT_EQ(strLength, c.pszLength);
        const CBody body = ReadBody(*pRequest);
        EXPECT_TRUE(body.bOk);
        EXPECT_EQ(body.strBytes, c.pszBody);
        EXPECT_EQ(m_server.Requests().size(), c.nRequests);
    }
}

TEST_F(HttpTransportTest, BodyArrivesInChunksOfAtMost4096Bytes) {
    const std::string strBody = Pattern(10000);
    m_server.SetRoute("/10000.bin", CRoute::Body(strBody));
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    // Reads of at most 7 bytes take 10000 / 7, about 1429 reads, which is well within ReadBody's
    // bound.
    for (std::size_t nSize : {std::size_t(4096), std::size_t(1000), std::size_t(7)}) {
        SCOPED_TRACE(nSize);
        auto pRequest = pSession->OpenUrl(Url("/10000.bin"));
        ASSERT_TRUE(pRequest);
        std::string strLength;
        ASSERT_TRUE(pRequest->QueryContentLength(strLength));
        EXPECT_EQ(strLength, "10000");
        const CBody body = ReadBody(*pRequest, nSize);
        ASSERT_TRUE(body.bOk);
        EXPECT_EQ(body.strBytes, strBody);
        std::size_t nTotal = 0;
        for (std::size_t nChunk : body.vecChunks) {
            EXPECT_GE(nChunk, 1u);
            // A read may return fewer bytes than asked for, but never more.
            EXPECT_LE(nChunk, nSize);
            nTotal += nChunk;
        }
        EXPECT_EQ(nTotal, 10000u);
        // The end of the body stays the end.
        char ch;
        std::size_t nRead = 99;
        // Once the end is reached, further reads still succeed and report 0.
        EXPECT_TRUE(pRequest->ReadFile(&ch, 1, nRead));
        EXPECT_EQ(nRead, 0u);
    }
}

TEST_F(HttpTransportTest, LengthsAndEndsOfBodies) {
    const std::string strBody = Pattern(4000);
    CRoute noLength = CRoute::Body(strBody);
    // Without a Content-Length header, QueryContentLength must return false and leave the string
    // alone.
    noLength.bContentLength = false;
    CRoute chunked = CRoute::Body(strBody);
    chunked.bChunked = true;
    CRoute truncated = CRoute::Body(strBody);
    // Declares 10000 but sends 4000, so all 4000 bytes arrive and the read then fails.
    truncated.nDeclaredLength = 10000;
    CRoute cutShort = CRoute::Body("");
    // Declares 1 byte and sends none, so the first read fails.
    cutShort.nDeclaredLength = 1;
    CRoute longer = CRoute::Body(strBody);
    // Declares 100 but sends 4000; the client stops at 100 and reports a normal end.
    longer.nDeclaredLength = 100;
    CRoute notFound = CRoute::Body("nope");
    notFound.nStatus = 404;
    m_server.SetRoute("/empty", CRoute::Body(""));
    m_server.SetRoute("/no-length", noLength);
    m_server.SetRoute("/chunked", chunked);
    m_server.SetRoute("/truncated", truncated);
    m_server.SetRoute("/cut-short", cutShort);
    m_server.SetRoute("/longer", longer);
    m_server.SetRoute("/not-found", notFound);

    struct Case {
        const char* pszPath;
        std::uint32_t nStatus;
        bool bHasLength;
        const char* pszLength;
        bool bOk;
        std::string strBody;
    } cases[] = {
        {"/empty", 200, true, "0", true, ""},
        {"/no-length", 200, false, "", true, strBody},
        {"/chunked", 200, false, "", true, strBody},
        {"/truncated", 200, true, "10000", false, strBody},
        {"/cut-short", 200, true, "1", false, ""},
        {"/longer", 200, true, "100", true, strBody.substr(0, 100)},
        {"/not-found", 404, true, "4", true, "nope"},
    };
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPath);
        auto pRequest = pSession->OpenUrl(Url(c.pszPath));
        ASSERT_TRUE(pRequest);
        std::uint32_t nStatus = 0;
        ASSERT_TRUE(pRequest->QueryStatusCode(nStatus));
        EXPECT_EQ(nStatus, c.nStatus);
        // The "untouched" start shows whether a false result still wrote to the string.
        std::string strLength = "untouched";
        EXPECT_EQ(pRequest->QueryContentLength(strLength), c.bHasLength);
        EXPECT_EQ(strLength, c.bHasLength ? c.pszLength : "untouched");
        const CBody body = ReadBody(*pRequest);
        EXPECT_EQ(body.bOk, c.bOk);
        EXPECT_EQ(body.strBytes, c.strBody);
        if (!c.bOk) {
            // A failed transfer stays failed.
            char ch;
            std::size_t nRead = 99;
            // A failed transfer keeps failing and reports 0 bytes.
            EXPECT_FALSE(pRequest->ReadFile(&ch, 1, nRead));
            EXPECT_EQ(nRead, 0u);
        }
    }
}

TEST_F(HttpTransportTest, StalledBodyFailsAfterTheIdleTimeout) {
    CRoute stalled = CRoute::Body(Pattern(10000));
    // The server sends 3000 bytes and then pauses for 10 s, much longer than the 300 ms idle
    // limit.
    stalled.nStallAfter = 3000;
    stalled.nStallMs = 10000;  // cut short when the server stops
    m_server.SetRoute("/stalled", stalled);
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts(300));
    ASSERT_TRUE(pSession);
    auto pRequest = pSession->OpenUrl(Url("/stalled"));
    ASSERT_TRUE(pRequest);
    const CClock::time_point t0 = CClock::now();
    const CBody body = ReadBody(*pRequest);
    const long long nElapsed = MillisecondsSince(t0);
    EXPECT_FALSE(body.bOk);
    EXPECT_EQ(body.strBytes.size(), 3000u);
    // The 250 ms lower bound leaves room for timer granularity below the 300 ms limit; the 5000 ms
    // upper bound shows the pause did not run its full 10 s.
    EXPECT_GE(nElapsed, 250);
    EXPECT_LT(nElapsed, 5000);  // well below the stall: the time-out ended it
}

// The first case delays the headers by 200 ms under a 3000 ms idle limit and is answered; the
// second delays them by 10000 ms under 300 ms, so OpenUrl must give up and return null.
TEST_F(HttpTransportTest, IdleTimeoutAppliesWhileWaitingForHeaders) {
    struct Case {
        unsigned nDelayMs;
        std::uint32_t nIdleMs;
        bool bAnswered;
    } cases[] = {
        {200, 3000, true}, {10000, 300, false},  // the delay is cut short when the server stops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nDelayMs);
        CRoute slow = CRoute::Body("late");
        slow.nDelayMs = c.nDelayMs;
        m_server.SetRoute("/slow", slow);
        auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts(c.nIdleMs));
        ASSERT_TRUE(pSession);
        const CClock::time_point t0 = CClock::now();
        auto pRequest = pSession->OpenUrl(Url("/slow"));
        const long long nElapsed = MillisecondsSince(t0);
        EXPECT_EQ(pRequest != nullptr, c.bAnswered);
        if (c.bAnswered) {
            // Unsigned arithmetic: 200 - 10 = 190 ms.
            EXPECT_GE(nElapsed, c.nDelayMs - 10);
            ASSERT_TRUE(pRequest);
            const CBody body = ReadBody(*pRequest);
            EXPECT_TRUE(body.bOk);
            EXPECT_EQ(body.strBytes, "late");
        } else {
            // 300 - 50 = 250 ms, which allows for timer granularity.
            EXPECT_GE(nElapsed, c.nIdleMs - 50);
            EXPECT_LT(nElapsed, 5000);
        }
    }
}

// A refused connection, a non-HTTP scheme, text that is no URL and an empty string must each yield
// null.
TEST(HttpTransport, NoRequestWithoutAResponse) {
    // A result of 0 means no closed port was found, and the test stops.
    const std::uint16_t nPort = FindClosedLoopbackPort();
    ASSERT_NE(nPort, 0);
    const std::string strUrls[] = {
        "http://127.0.0.1:" + std::to_string(nPort) + "/file.txt",  // refused
        "ftp://127.0.0.1:" + std::to_string(nPort) + "/file.txt",   // not HTTP
        "not a url",
        "",
    };
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    for (const std::string& strUrl : strUrls) {
        SCOPED_TRACE(strUrl);
        EXPECT_FALSE(pSession->OpenUrl(strUrl));
    }
}

// The port never completes a connection, so only nConnectMs can end the attempt; an elapsed time
// of at least 250 ms shows the shorter 100 ms idle limit was not applied.
TEST(HttpTransport, ConnectTimeoutEndsAnUnansweredConnect) {
    CUnansweredPort port;
    ASSERT_NE(port.Port(), 0);
    CHttpTimeouts timeouts;
    timeouts.nConnectMs = 300;
    timeouts.nIdleMs = 100;  // does not apply before the connection is made
    auto pSession = AfxOpenHttpSession(kUserAgent, timeouts);
    ASSERT_TRUE(pSession);
    const CClock::time_point t0 = CClock::now();
    EXPECT_FALSE(pSession->OpenUrl("http://127.0.0.1:" + std::to_string(port.Port()) + "/a"));
    const long long nElapsed = MillisecondsSince(t0);
    EXPECT_GE(nElapsed, 250);
    EXPECT_LT(nElapsed, 5000);
}

TEST_F(HttpTransportTest, SendsTheRequestAsGiven) {
    // The path holds percent escapes, which must reach the server as written, without being
    // decoded.
    m_server.SetRoute("/dir/a%20b%23c.txt", CRoute::Body("escaped"));
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    auto pRequest = pSession->OpenUrl(Url("/dir/a%20b%23c.txt"));
    ASSERT_TRUE(pRequest);
    EXPECT_EQ(ReadBody(*pRequest).strBytes, "escaped");

    const std::vector<CRecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const CRecordedRequest& request = requests[0];
    EXPECT_EQ(request.strMethod, "GET");
    EXPECT_EQ(request.strPath, "/dir/a%20b%23c.txt");
    std::string strValue;
    ASSERT_TRUE(request.FindHeader("User-Agent", strValue));
    EXPECT_EQ(strValue, kUserAgent);
    // The absent Accept-Encoding and the no-cache headers are what make bodies arrive byte for
    // byte and straight from the server.
    EXPECT_FALSE(request.HasHeader("Accept-Encoding"));
    ASSERT_TRUE(request.FindHeader("Cache-Control", strValue));
    EXPECT_EQ(strValue, "no-cache");
    ASSERT_TRUE(request.FindHeader("Pragma", strValue));
    EXPECT_EQ(strValue, "no-cache");
}

TEST_F(HttpTransportTest, BodiesArriveByteForByteEvenWhenLabelledAsEncoded) {
    // The body starts with gzip-like bytes and is labelled gzip, yet it must arrive unchanged, so
    // nothing decodes it.
    CRoute labelled = CRoute::Body("\x1f\x8b not really gzip");
    labelled.vecHeaders.emplace_back("Content-Encoding", "gzip");
    m_server.SetRoute("/labelled", labelled);
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    auto pRequest = pSession->OpenUrl(Url("/labelled"));
    ASSERT_TRUE(pRequest);
    const CBody body = ReadBody(*pRequest);
    EXPECT_TRUE(body.bOk);
    EXPECT_EQ(body.strBytes, "\x1f\x8b not really gzip");
}

TEST_F(HttpTransportTest, SessionKeepsItsConnectionAlive) {
    m_server.SetRoute("/a", CRoute::Body(Pattern(5000)));
    m_server.SetRoute("/b", CRoute::Body("bee"));
    {
        auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
        ASSERT_TRUE(pSession);
        for (const char* pszPath : {"/a", "/b", "/a"}) {
            auto pRequest = pSession->OpenUrl(Url(pszPath));
            ASSERT_TRUE(pRequest);
            EXPECT_TRUE(ReadBody(*pRequest).bOk);
        }
        // Three sequential requests share one accepted connection, and every recorded request
        // carries connection number 1.
        EXPECT_EQ(m_server.ConnectionsAccepted(), 1u);
        for (const CRecordedRequest& request : m_server.Requests()) {
            EXPECT_EQ(request.nConnection, 1u);
        }
    }
    // A second session has a connection of its own.
    auto pOther = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pOther);
    auto pRequest = pOther->OpenUrl(Url("/b"));
    ASSERT_TRUE(pRequest);
    EXPECT_TRUE(ReadBody(*pRequest).bOk);
#ifdef _WIN32
    // WinINet keeps one pool of connections for the whole process: the second
    // session may take up the idle connection the first one left.
    EXPECT_LE(m_server.ConnectionsAccepted(), 2u);
#else
    // Outside Windows, the second session's connection is its own, which makes two in all.
    EXPECT_EQ(m_server.ConnectionsAccepted(), 2u);
#endif
}

TEST_F(HttpTransportTest, NewRequestAbandonsTheOneBefore) {
    const std::string strBig = Pattern(2 * 1024 * 1024);
    m_server.SetRoute("/big", CRoute::Body(strBig));
    m_server.SetRoute("/small", CRoute::Body("small"));
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    auto pFirst = pSession->OpenUrl(Url("/big"));
    ASSERT_TRUE(pFirst);
    char aBuffer[4096];
    std::size_t nRead = 0;
    // One read leaves the first request partway through its 2 MiB body.
    ASSERT_TRUE(pFirst->ReadFile(aBuffer, sizeof aBuffer, nRead));
    EXPECT_GT(nRead, 0u);

    auto pSecond = pSession->OpenUrl(Url("/small"));
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(ReadBody(*pSecond).strBytes, "small");
    // Once the second request has been opened, the first one's reads fail, while its status code
    // stays readable.
    EXPECT_FALSE(pFirst->ReadFile(aBuffer, sizeof aBuffer, nRead));
    std::uint32_t nStatus = 0;
    EXPECT_TRUE(pFirst->QueryStatusCode(nStatus));
    EXPECT_EQ(nStatus, 200u);
    pFirst.reset();  // must not disturb the current request

    // A request dropped halfway leaves the session usable; a body much larger
    // than the transport's buffer arrives intact.
    pSecond.reset();
    // After dropping a request midway, the session still opens the next one, and a 2 MiB body
    // arrives intact.
    auto pThird = pSession->OpenUrl(Url("/big"));
    ASSERT_TRUE(pThird);
    const CBody body = ReadBody(*pThird);
    EXPECT_TRUE(body.bOk);
    // EXPECT_TRUE on the comparison only reports false on a mismatch; EXPECT_EQ would print both 2
    // MiB strings.
    EXPECT_TRUE(body.strBytes == strBig);
}

TEST_F(HttpTransportTest, RequestMayOutliveItsSession) {
    m_server.SetRoute("/a", CRoute::Body("abc"));
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    auto pRequest = pSession->OpenUrl(Url("/a"));
    ASSERT_TRUE(pRequest);
    // The session is destroyed before the body is read; the request must still deliver all of it.
    pSession.reset();
    EXPECT_EQ(ReadBody(*pRequest).strBytes, "abc");
}

TEST(HttpTransport, HttpsNeedsATrustedCertificate) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test here.
    GTEST_SKIP() << "the test server speaks no TLS on Windows";
#endif
    CTempDir dir;
    CTestCertificate certificate(dir.Native());
    ASSERT_TRUE(certificate.IsValid());
    CTestHttpServer server;
    server.UseTls(certificate.CertFile(), certificate.KeyFile());
    server.SetRoute("/secure.txt", CRoute::Body(Pattern(9000)));
    ASSERT_TRUE(server.Start());
    // UseTls makes the server's base URL use https.
    ASSERT_EQ(server.BaseUrl().substr(0, 8), "https://");
    CCaFileGuard guard;

    struct Case {
        bool bTrustTestCa;
        bool bAnswered;
    } cases[] = {{true, true}, {false, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bTrustTestCa);
        AfxSetHttpCaFile(c.bTrustTestCa ? certificate.CertFile() : "");
        auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
        ASSERT_TRUE(pSession);
        auto pRequest = pSession->OpenUrl(server.BaseUrl() + "/secure.txt");
        EXPECT_EQ(pRequest != nullptr, c.bAnswered);
        if (!pRequest) continue;
        const CBody body = ReadBody(*pRequest);
        EXPECT_TRUE(body.bOk);
        EXPECT_EQ(body.strBytes, Pattern(9000));
    }
    // Only the trusted attempts got as far as a request.
    EXPECT_EQ(server.Requests().size(), 2u);
}

// A CA file that cannot be read must not stop sessions from opening or plain HTTP from working.
TEST_F(HttpTransportTest, UnreadableCaFileLeavesPlainHttpWorking) {
    m_server.SetRoute("/a", CRoute::Body("abc"));
    CCaFileGuard guard;
    AfxSetHttpCaFile("/nonexistent/ca.pem");
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    auto pRequest = pSession->OpenUrl(Url("/a"));
    ASSERT_TRUE(pRequest);
    EXPECT_EQ(ReadBody(*pRequest).strBytes, "abc");
}

TEST(TestHttpServer, ServesADirectory) {
    CTempDir dir;
    std::filesystem::create_directory(dir.Native() + "/sub");
    WriteFileText(dir.Path("a b#1.txt"), "spaced");
    WriteFileText(dir.Path("sub\\c.bin"), Pattern(6000));
    CTestHttpServer server;
    server.ServeDirectory(dir.Native());
    // A route and a file share this path, and the route wins.
    server.SetRoute("/sub/c.bin", CRoute::Body("a route comes first"));
    ASSERT_TRUE(server.Start());

    // A doubled slash still finds the file. An encoded ".." step, a missing file and the directory
    // itself each get the 9-byte "not found" 404.
    struct Case {
        const char* pszPath;
        std::uint32_t nStatus;
        std::string strBody;
    } cases[] = {
        {"/a%20b%231.txt", 200, "spaced"},          {"/sub//c.bin", 200, Pattern(6000)},
        {"/sub/c.bin", 200, "a route comes first"}, {"/sub/%2e%2e/a%20b%231.txt", 404, "not found"},
        {"/missing.txt", 404, "not found"},         {"/sub", 404, "not found"},
    };
    auto pSession = AfxOpenHttpSession(kUserAgent, TestTimeouts());
    ASSERT_TRUE(pSession);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPath);
        auto pRequest = pSession->OpenUrl(server.BaseUrl() + c.pszPath);
        ASSERT_TRUE(pRequest);
        std::uint32_t nStatus = 0;
        ASSERT_TRUE(pRequest->QueryStatusCode(nStatus));
        EXPECT_EQ(nStatus, c.nStatus);
        std::string strLength;
        ASSERT_TRUE(pRequest->QueryContentLength(strLength));
        EXPECT_EQ(strLength, std::to_string(c.strBody.size()));
        EXPECT_EQ(ReadBody(*pRequest).strBytes, c.strBody);
    }
}

}  // namespace
