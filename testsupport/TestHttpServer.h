// A small HTTP/1.1 server on 127.0.0.1 for tests.
//
//     CTestHttpServer server;
//     server.SetRoute("/a.txt", CRoute::Body("hello"));
//     ASSERT_TRUE(server.Start());
//     std::string strUrl = server.BaseUrl() + "/a.txt";  // "http://127.0.0.1:PORT/a.txt"
//
// Requests are matched by their exact path as sent (percent-escapes are not
// decoded, a query is part of the path). Each route says how to answer, which
// lets a test produce the faults a real server may show: a slow status line,
// a missing or wrong Content-Length, a body that stalls or ends early, a
// redirect. Paths without a route are looked up in the served directory, if
// any, and otherwise answered with 404.
//
// Connections are kept alive (several requests on one connection) unless the
// route, the client or the body's framing says otherwise; the number of
// connections accepted and every request received are recorded.
//
// Threads: the server accepts on its own thread and serves each connection
// on another one. All member functions may be called from any thread. Every
// wait inside the server (delays, stalls, idle keep-alive connections) ends
// as soon as the server stops, so Stop() and the destructor return promptly.
// Nothing throws out of the server's threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// How the server answers one path.
struct CRoute {
    static constexpr std::size_t kNoStall = static_cast<std::size_t>(-1);

    int nStatus = 200;
    std::string strBody;
    // False: no Content-Length; the body ends when the connection is closed.
    bool bContentLength = true;
    // The Content-Length to announce when it must differ from the body's
    // size; -1 announces the real size. When it differs the server closes
    // the connection after the body (a longer value makes a truncated body).
    long long nDeclaredLength = -1;
    // Sent verbatim as the Content-Length value when not empty (for malformed
    // lengths); the connection is closed after the body.
    std::string strContentLengthText;
    // Chunked transfer coding instead of a Content-Length.
    bool bChunked = false;
    // Wait before the status line, in milliseconds.
    unsigned nDelayMs = 0;
    // After this many body bytes, wait nStallMs before sending the rest.
    std::size_t nStallAfter = kNoStall;
    unsigned nStallMs = 0;
    // Location header, when not empty.
    std::string strLocation;
    // Close the connection after this response.
    bool bClose = false;
    // Further header lines (name, value).
    std::vector<std::pair<std::string, std::string>> vecHeaders;

    // Status 200 with the body and its length.
    static CRoute Body(std::string strBody);
    // A redirect with the given status to strLocation.
    static CRoute Redirect(std::string strLocation, int nStatus = 302);
};

// One request as the server received it.
struct CRecordedRequest {
    std::string strMethod;
    std::string strPath;  // the request target, exactly as sent
    std::string strVersion;
    std::vector<std::pair<std::string, std::string>> vecHeaders;  // in order received
    std::size_t nConnection = 0;                                  // 1 for the first connection

    // The value of the first header of that name (letter case ignored).
    bool FindHeader(const std::string& strName, std::string& strValue) const;
    bool HasHeader(const std::string& strName) const;
};

class CTestHttpServer {
public:
    CTestHttpServer();
    // Stops the server and joins its threads.
    ~CTestHttpServer();
    CTestHttpServer(const CTestHttpServer&) = delete;
    CTestHttpServer& operator=(const CTestHttpServer&) = delete;

    // Adds or replaces the route of strPath; allowed while the server runs.
    void SetRoute(const std::string& strPath, CRoute route);
    // Serves the files of a directory (native path) with status 200 and a
    // Content-Length: the path is percent-decoded and taken relative to the
    // directory; ".." segments and missing files give 404. Routes come first.
    void ServeDirectory(const std::string& strNativeDir);
    // Makes the server speak TLS with the given PEM certificate and key
    // (e.g. from CTestCertificate). Call before Start().
    void UseTls(const std::string& strCertFile, const std::string& strKeyFile);

    // Listens on an ephemeral port of 127.0.0.1. False when the socket or the
    // TLS setup fails, or when Start() was called before.
    bool Start();
    // Closes the listening socket and every connection, ends all waits and
    // joins the threads. A stopped server does not start again.
    void Stop();

    std::uint16_t Port() const;
    // "http://127.0.0.1:PORT", or "https://..." with TLS.
    std::string BaseUrl() const;

    std::size_t ConnectionsAccepted() const;
    std::vector<CRecordedRequest> Requests() const;
    void ClearRequests();

private:
    class CImpl;
    std::unique_ptr<CImpl> m_pImpl;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then released).
std::uint16_t FindClosedLoopbackPort();
