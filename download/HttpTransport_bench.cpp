// Throughput of the HTTP transport: downloads a large body from the loopback
// test server into a buffer sized from the announced length, in chunks of
// 4096 bytes, and prints MB/s for each round. Not part of the test suite.
// Usage: http_bench [megabytes (200)] [rounds (3)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "download/HttpTransport.h"
#include "testsupport/TestHttpServer.h"

namespace {

using CClock = std::chrono::steady_clock;

// Subtracting two steady_clock points and converting to a double duration keeps the fractional
// seconds, so sub-second rounds still give a usable rate.
double Seconds(CClock::time_point t0, CClock::time_point t1) {
    return std::chrono::duration<double>(t1 - t0).count();
}

// A megabyte here is 1024 * 1024 bytes: 209715200 bytes in 2.0 s gives 209715200 / 1048576 / 2 =
// 100 MB/s.
double MegabytesPerSecond(std::size_t nBytes, double dSeconds) {
    return static_cast<double>(nBytes) / (1024.0 * 1024.0) / dSeconds;
}

// One download; false on any failure or a body that differs.
bool RunRound(CHttpSession& session, const std::string& strUrl, const std::string& strExpected) {
    // Taken before OpenUrl, so the open-to-end rate includes connecting, sending the request and
    // waiting for the headers; tRead below leaves those out.
    const CClock::time_point tOpen = CClock::now();
    auto pRequest = session.OpenUrl(strUrl);
    std::string strLength;
    if (!pRequest || !pRequest->QueryContentLength(strLength)) {
        std::fprintf(stderr, "no response or no Content-Length\n");
        return false;
    }
    // The buffer is presized from the Content-Length text; strtoull yields 0 for text that is not
    // a number, and the loop then grows the vector as bytes arrive.
    std::vector<char> vecBody(std::strtoull(strLength.c_str(), nullptr, 10));
    const CClock::time_point tRead = CClock::now();
    std::size_t nTotal = 0;
    std::size_t nChunks = 0;
    for (;;) {
        // Keeps at least 4096 free bytes past nTotal so ReadFile never writes past the vector:
        // with 10000 bytes allocated and nTotal 8192, only 1808 are free, so it grows to 12288.
        if (vecBody.size() - nTotal < 4096) vecBody.resize(nTotal + 4096);
        std::size_t nRead = 0;
        if (!pRequest->ReadFile(vecBody.data() + nTotal, 4096, nRead)) {
            std::fprintf(stderr, "read failed after %zu bytes\n", nTotal);
            return false;
        }
        // A read of 0 bytes is the end of the body.
        if (nRead == 0) break;
        nTotal += nRead;
        ++nChunks;
    }
    const CClock::time_point tEnd = CClock::now();
    // Drops the slack added for the last reads so that only received bytes are compared.
    vecBody.resize(nTotal);
    // The length is compared first, so memcmp never reads past the end of strExpected.
    const bool bSame = nTotal == strExpected.size() &&
                       std::memcmp(vecBody.data(), strExpected.data(), nTotal) == 0;
    std::printf(
        "%zu bytes in %zu chunks: %.3f s, %.1f MB/s from open to end "
        "(%.1f MB/s in the read loop), body %s\n",
        nTotal, nChunks, Seconds(tOpen, tEnd), MegabytesPerSecond(nTotal, Seconds(tOpen, tEnd)),
        MegabytesPerSecond(nTotal, Seconds(tRead, tEnd)), bSame ? "intact" : "DIFFERS");
    // A body that differs counts as a failed round, and main then exits with 1.
    return bSame;
}

}  // namespace

int main(int argc, char** argv) {
    // strtoul yields 0 for a non-number, which gives an empty body.
    const std::size_t nMegabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    // At least one round, even for 0, negative or non-numeric input.
    const int nRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::size_t nSize = nMegabytes * 1024 * 1024;
    std::string strBody(nSize, '\0');
    // Each byte depends on its position, so a chunk stored at the wrong offset fails the
    // comparison.
    for (std::size_t i = 0; i < nSize; ++i) strBody[i] = static_cast<char>(i * 7 + i / 4093);

    CTestHttpServer server;
    server.SetRoute("/big.bin", CRoute::Body(strBody));
    if (!server.Start()) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    // Uses the default time-outs from CHttpTimeouts.
    auto pSession = AfxOpenHttpSession("Quarn_Folim_ZVT");
    if (!pSession) {
        std::fprintf(stderr, "no HTTP session\n");
        return 1;
    }
    for (int i = 0; i < nRounds; ++i) {
        // Every round uses the same session, so later rounds may reuse the connection kept alive
        // by the first; the count printed afterwards shows whether they did.
        if (!RunRound(*pSession, server.BaseUrl() + "/big.bin", strBody)) return 1;
    }
    std::printf("connections accepted: %zu\n", server.ConnectionsAccepted());
    return 0;
}
