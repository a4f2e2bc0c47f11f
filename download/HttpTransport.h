// The HTTP transport under the fetch threads.
//
// One CHttpSession per fetch thread (like a WinINet root handle): it keeps its
// connections alive across downloads. A request is opened by OpenUrl, which
// returns once the final response's status line and headers have arrived
// (redirects are followed), and its body is then read chunk by chunk.
//
// Thread: a session and its requests are used by one thread at a time.
// Failures are reported as null or false; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CHttpRequest {
public:
    virtual ~CHttpRequest() = default;

    // The final response's status code; false when there is none.
    virtual bool QueryStatusCode(std::uint32_t& nStatus) = 0;
    // The Content-Length header's text as the server sent it; false when the
    // response has no such header.
    virtual bool QueryContentLength(std::string& strText) = 0;
    // Reads up to nSize (at most 4096) body bytes into pBuffer. nRead is 0 at
    // the end of the body. False when the transfer failed (connection lost,
    // time-out, TLS error), also after some bytes were read.
    virtual bool ReadFile(void* pBuffer, std::size_t nSize, std::size_t& nRead) = 0;
};

struct CHttpTimeouts {
    // Longest wait for a connection to be made, in milliseconds.
    std::uint32_t nConnectMs = 60000;
    // Longest time without a single byte received, in milliseconds.
    std::uint32_t nIdleMs = 30000;
};

class CHttpSession {
public:
    virtual ~CHttpSession() = default;

    // Sends a GET for strUrl (always from the server, never from a cache, and
    // without asking for a content encoding, so bodies arrive byte for byte).
    // Returns null when no response arrived (refused, unreachable, time-out).
    virtual std::unique_ptr<CHttpRequest> OpenUrl(const std::string& strUrl) = 0;
};

// Opens a session with the given user agent; null when the platform's HTTP
// library cannot be initialised.
std::unique_ptr<CHttpSession> AfxOpenHttpSession(const std::string& strUserAgent,
                                                 const CHttpTimeouts& timeouts = CHttpTimeouts());

// A file of extra certificate authorities (PEM) that HTTPS servers may be
// signed by, besides the system's. Empty for none. Set before sessions open.
void AfxSetHttpCaFile(const std::string& strPath);
