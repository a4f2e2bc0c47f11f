/*
 * Runs a loopback HTTP/1.1 server for tests: an accept thread waits on the listening socket and
 * starts one thread per connection, which reads request heads, records each request and answers
 * from the route table, the served directory or with a 404. Every blocking point goes through
 * WaitFor, which also polls the stop pipe, so raising the stop signal ends accepting, reads,
 * writes and deliberate pauses together. Routes are held as shared pointers to const under one
 * mutex, so SetRoute may replace a route while a connection is still answering with the old one.
 * Stop raises the signal, then joins the accept thread before the connection threads.
 */
#include "testsupport/TestHttpServer.h"

#include <sys/stat.h>

#include "testsupport/SocketCalls.h"

#ifdef _WIN32
#include "testsupport/win32/NoTls.h"
#else
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Largest request head accepted; a longer one closes the connection.
constexpr std::size_t kMaxRequestHead = 64 * 1024;
// Body bytes written per send.
constexpr std::size_t kSendPiece = 256 * 1024;

// Owns a file descriptor.
class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int nFd) : m_nFd(nFd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_nFd(other.Release()) {}
    // The self-check keeps a self-move from closing the descriptor it is about to keep.
    CUniqueFd& operator=(CUniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_nFd; }
    bool IsValid() const { return m_nFd >= 0; }
    int Release() {
        const int nFd = m_nFd;
        m_nFd = -1;
        return nFd;
    }
    // Closes the current descriptor, if any, before taking nFd; the default -1 leaves the object
    // empty.
    void Reset(int nFd = -1) {
        if (m_nFd >= 0) SockClose(m_nFd);
        m_nFd = nFd;
    }

private:
    int m_nFd = -1;
};

struct CSslCtxDeleter {
    void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
};
struct CSslDeleter {
    void operator()(SSL* p) const { SSL_free(p); }
};
using CSslCtxPtr = std::unique_ptr<SSL_CTX, CSslCtxDeleter>;
using CSslPtr = std::unique_ptr<SSL, CSslDeleter>;

// The server's stop signal: a pipe whose read end turns readable on Raise(),
// so that every poll() of the server can watch it.
class CStopSignal {
public:
    // The read end is what WaitFor polls and the write end is what Raise writes to; before Init
    // succeeds, Raise can only set the flag.
    bool Init() {
        int aFds[2];
        if (!SockWakePair(aFds)) return false;
        m_fdRead.Reset(aFds[0]);
        m_fdWrite.Reset(aFds[1]);
        return true;
    }
    // The flag is set before the wake, so any wait that sees the pipe readable, or starts later,
    // also finds IsRaised true.
    void Raise() {
        m_bRaised = true;
        if (m_fdWrite.IsValid()) SockWake(m_fdWrite.Get());
    }
    bool IsRaised() const { return m_bRaised; }
    int Fd() const { return m_fdRead.Get(); }

private:
    CUniqueFd m_fdRead;
    CUniqueFd m_fdWrite;
    std::atomic<bool> m_bRaised{false};
};

enum class EWait { Ready, Timeout, Stopped };

// Waits until nFd is ready for nEvents, nTimeoutMs passed (-1: no limit) or
// the server stops.
EWait WaitFor(int nFd, short nEvents, int nTimeoutMs, const CStopSignal& stop) {
    using CClock = std::chrono::steady_clock;
    const CClock::time_point tEnd = CClock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        if (stop.IsRaised()) return EWait::Stopped;
        int nWait = -1;
        // The remaining time is recomputed on each pass, so EINTR does not stretch the wait: with
        // 250 ms and an interruption after 100 ms, the next poll waits about 150 ms. With -1, tEnd
        // is never used.
        if (nTimeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - CClock::now());
            if (left.count() <= 0) return EWait::Timeout;
            nWait = static_cast<int>(left.count());
        }
        // Slot 0 is always the stop pipe; with a negative nFd only that slot is polled, which
        // turns the call into a sleep that a stop can cut short.
        pollfd aPoll[2] = {SockPollFd(stop.Fd(), POLLIN), SockPollFd(nFd, nEvents)};
        const int nCount = nFd >= 0 ? 2 : 1;
        const int rc = SockPoll(aPoll, nCount, nWait);
        // A poll error other than EINTR is treated like a stop, so callers give up instead of
        // looping.
        if (rc < 0 && errno != EINTR) return EWait::Stopped;
        if (rc > 0) {
            // The stop pipe is checked first, so a stop wins even when nFd became ready in the
            // same poll.
            if (aPoll[0].revents) return EWait::Stopped;
            if (nCount == 2 && aPoll[1].revents) return EWait::Ready;
        }
    }
}

// Sleeps nMs; false when the server stopped meanwhile.
bool Pause(unsigned nMs, const CStopSignal& stop) {
    // Only the stop pipe is polled, so the outcome is either Timeout, meaning the full time
    // passed, or Stopped.
    return WaitFor(-1, 0, static_cast<int>(nMs), stop) == EWait::Timeout;
}

// One accepted connection, plain or TLS, with non-blocking I/O that gives up
// when the server stops.
class CServerStream {
public:
    CServerStream(CUniqueFd fd, const CStopSignal& stop) : m_fd(std::move(fd)), m_stop(stop) {}
    ~CServerStream() { Close(); }
    CServerStream(const CServerStream&) = delete;
    CServerStream& operator=(const CServerStream&) = delete;

    // SSL_accept is retried after each WANT_READ or WANT_WRITE wait until the handshake ends,
    // fails or the server stops.
    bool StartTls(SSL_CTX* pCtx) {
        m_pSsl.reset(SSL_new(pCtx));
        if (!m_pSsl || SSL_set_fd(m_pSsl.get(), m_fd.Get()) != 1) return false;
        for (;;) {
            const int rc = SSL_accept(m_pSsl.get());
            if (rc == 1) return true;
            if (!WaitForSsl(rc)) {
                m_pSsl.reset();  // no close_notify after a failed handshake
                return false;
            }
        }
    }

    // Bytes read (> 0), 0 at the end of the stream, -1 on failure or stop.
    long Read(char* p, std::size_t n) {
        for (;;) {
            if (m_pSsl) {
                // SSL_read takes an int length, so a request is capped at 2^30 bytes; a shorter
                // read is fine because callers read again.
                const int rc =
                    SSL_read(m_pSsl.get(), p, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
                if (rc > 0) return rc;
                // A close_notify from the client counts as end of stream; WANT_READ or WANT_WRITE
                // waits and retries, any other error fails.
                if (SSL_get_error(m_pSsl.get(), rc) == SSL_ERROR_ZERO_RETURN) return 0;
                if (!WaitForSsl(rc)) return -1;
            } else {
                const long rc = SockRecv(m_fd.Get(), p, n);
                if (rc >= 0) return static_cast<long>(rc);
                // EINTR retries at once; EAGAIN waits for readability with no limit except a
                // server stop.
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
                if (WaitFor(m_fd.Get(), POLLIN, -1, m_stop) != EWait::Ready) return -1;
            }
        }
    }

    bool WriteAll(const char* p, std::size_t n) {
        while (n > 0) {
            // When the TLS or socket call only asks to wait, nDone stays 0 and the same bytes are
            // offered again after the wait.
            long nDone = 0;
            if (m_pSsl) {
                const int rc =
                    SSL_write(m_pSsl.get(), p, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
                if (rc > 0) {
                    nDone = rc;
                } else if (!WaitForSsl(rc)) {
                    return false;
                }
            } else {
                const long rc = SockSend(m_fd.Get(), p, n);
                if (rc >= 0) {
                    nDone = static_cast<long>(rc);
                } else if (errno == EINTR) {
                    continue;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    return false;
                } else if (WaitFor(m_fd.Get(), POLLOUT, -1, m_stop) != EWait::Ready) {
                    return false;
                }
            }
            p += nDone;
            n -= static_cast<std::size_t>(nDone);
        }
        return true;
    }
    bool WriteAll(const std::string& str) { return WriteAll(str.data(), str.size()); }

    // Ends the connection after what was written: close_notify for TLS, then
    // the end of the stream.
    void Close() {
        // The first call empties m_fd, so a later Close or the destructor does nothing.
        if (!m_fd.IsValid()) return;
        // close_notify goes out before the send side is shut down, so a TLS client sees a clean
        // close followed by end of stream.
        if (m_pSsl) SSL_shutdown(m_pSsl.get());
        m_pSsl.reset();
        SockShutdownSend(m_fd.Get());
        m_fd.Reset();
    }

private:
    bool WaitForSsl(int rc) {
        switch (SSL_get_error(m_pSsl.get(), rc)) {
            case SSL_ERROR_WANT_READ:
                return WaitFor(m_fd.Get(), POLLIN, -1, m_stop) == EWait::Ready;
            case SSL_ERROR_WANT_WRITE:
                return WaitFor(m_fd.Get(), POLLOUT, -1, m_stop) == EWait::Ready;
            default:
                // Any other error ends the operation; clearing this thread's OpenSSL error queue
                // keeps a stale entry from affecting its next TLS call.
                ERR_clear_error();
                return false;
        }
    }

    CUniqueFd m_fd;
    const CStopSignal& m_stop;
    CSslPtr m_pSsl;
};

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower needs a value representable as unsigned char; passing a negative char would
        // be undefined.
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb)) return false;
    }
    return true;
}

std::string Trim(const std::string& str) {
    // Only spaces and tabs are stripped; a value made only of them becomes empty.
    const std::size_t nBegin = str.find_first_not_of(" \t");
    if (nBegin == std::string::npos) return std::string();
    const std::size_t nEnd = str.find_last_not_of(" \t");
    return str.substr(nBegin, nEnd - nBegin + 1);
}

const char* ReasonPhrase(int nStatus) {
    switch (nStatus) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        // Unlisted codes still get a well-formed status line with this generic phrase.
        default:
            return "Status";
    }
}

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    // -1 marks a non-hex character, which rejects the whole escape.
    return -1;
}

// The relative file path for a request path in directory mode; false when
// the path is malformed or leaves the directory.
bool MapToRelativeFile(const std::string& strPath, std::string& strFile) {
    std::string strDecoded;
    // The query is cut before decoding, so an encoded %3F stays part of the file name.
    const std::string strRaw = strPath.substr(0, strPath.find('?'));
    // Decoding happens before splitting, so %2F acts as a separator and %2E%2E is refused like a
    // literal "..". Example: "/a/./b%2Fc?x=1" decodes to "/a/./b/c" and maps to "a/b/c".
    for (std::size_t i = 0; i < strRaw.size(); ++i) {
        if (strRaw[i] == '%') {
            // A '%' needs two characters after it; "/a%4" fails here.
            if (i + 2 >= strRaw.size()) return false;
            const int nHigh = HexValue(strRaw[i + 1]);
            const int nLow = HexValue(strRaw[i + 2]);
            if (nHigh < 0 || nLow < 0) return false;
            strDecoded += static_cast<char>(nHigh * 16 + nLow);
            i += 2;
        } else {
            strDecoded += strRaw[i];
        }
    }
    // An embedded NUL is refused because the name later goes to stat() as a C string.
    if (strDecoded.empty() || strDecoded[0] != '/' || strDecoded.find('\0') != std::string::npos) {
        return false;
    }
    strFile.clear();
    std::size_t nPos = 1;
    // Empty segments from "//" or a trailing slash and "." segments are dropped; "/" alone yields
    // an empty name and so false.
    while (nPos <= strDecoded.size()) {
        std::size_t nEnd = strDecoded.find('/', nPos);
        if (nEnd == std::string::npos) nEnd = strDecoded.size();
        const std::string strSegment = strDecoded.substr(nPos, nEnd - nPos);
        if (strSegment == "..") return false;
        if (!strSegment.empty() && strSegment != ".") {
            if (!strFile.empty()) strFile += '/';
            strFile += strSegment;
        }
        nPos = nEnd + 1;
    }
    return !strFile.empty();
}

bool ReadRegularFile(const std::string& strPath, std::string& strBytes) {
    struct stat st;
    // Directories and other non-regular files are refused, so they are answered with 404.
    if (::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    strBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a failed read yields false; reaching end of file is normal.
    return !in.bad();
}

// Server threads get EPIPE instead of SIGPIPE when a client has gone (the
// TLS library writes with plain write()).
void BlockSigpipe() {
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

}  // namespace

// The other fields keep their defaults: status 200 and a Content-Length equal to the body size.
CRoute CRoute::Body(std::string strBody) {
    CRoute route;
    route.strBody = std::move(strBody);
    return route;
}

CRoute CRoute::Redirect(std::string strLocation, int nStatus) {
    CRoute route;
    route.nStatus = nStatus;
    route.strLocation = std::move(strLocation);
    // The redirect carries a short body framed by the normal Content-Length.
    route.strBody = "moved";
    return route;
}

// Returns the first match in received order; later headers of the same name are ignored.
bool CRecordedRequest::FindHeader(const std::string& strName, std::string& strValue) const {
    for (const auto& header : vecHeaders) {
        if (EqualNoCase(header.first, strName)) {
            strValue = header.second;
            return true;
        }
    }
    return false;
}

bool CRecordedRequest::HasHeader(const std::string& strName) const {
    std::string strValue;
    return FindHeader(strName, strValue);
}

class CTestHttpServer::CImpl {
public:
    ~CImpl() { Stop(); }

    // The route is wrapped before the lock is taken; a connection that already looked up the old
    // route keeps it alive until its response ends.
    void SetRoute(const std::string& strPath, CRoute route) {
        auto pRoute = std::make_shared<const CRoute>(std::move(route));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mapRoutes[strPath] = std::move(pRoute);
    }

    void ServeDirectory(const std::string& strNativeDir) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strDirectory = strNativeDir;
    }

    void UseTls(const std::string& strCertFile, const std::string& strKeyFile) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strCertFile = strCertFile;
        m_strKeyFile = strKeyFile;
    }

    // m_bStarted is set before any step can fail, so a failed Start cannot be retried and every
    // later call returns false.
    bool Start() {
        std::lock_guard<std::mutex> lockStart(m_mutexStart);
        if (m_bStarted) return false;
        m_bStarted = true;
        std::string strCertFile;
        std::string strKeyFile;
        {
            // The TLS paths are copied under m_mutex because UseTls takes that lock, not
            // m_mutexStart.
            std::lock_guard<std::mutex> lock(m_mutex);
            strCertFile = m_strCertFile;
            strKeyFile = m_strKeyFile;
        }
        if (!strCertFile.empty()) {
            m_pSslCtx.reset(SSL_CTX_new(TLS_server_method()));
            // The context must load the certificate, load the key and confirm that they match; on
            // failure the queued OpenSSL errors are dropped.
            if (!m_pSslCtx ||
                SSL_CTX_use_certificate_chain_file(m_pSslCtx.get(), strCertFile.c_str()) != 1 ||
                SSL_CTX_use_PrivateKey_file(m_pSslCtx.get(), strKeyFile.c_str(),
                                            SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_check_private_key(m_pSslCtx.get()) != 1) {
                ERR_clear_error();
                return false;
            }
        }
        if (!m_stop.Init()) return false;
        CUniqueFd fd(SockOpen(true));
        if (!fd.IsValid()) return false;
        SockSetOption(fd.Get(), SOL_SOCKET, SO_REUSEADDR, 1);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port; getsockname then reads back the one bound.
        addr.sin_port = 0;
        socklen_t nLen = sizeof addr;
        if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd.Get(), 64) != 0 ||
            ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &nLen) != 0) {
            return false;
        }
        m_nPort = ntohs(addr.sin_port);
        // The socket moves to m_fdListen only after bind, listen and getsockname succeed; on
        // earlier failures fd closes it.
        m_fdListen = std::move(fd);
        try {
            m_threadAccept = std::thread([this] { AcceptLoop(); });
        } catch (...) {
            return false;
        }
        return true;
    }

    void Stop() {
        std::lock_guard<std::mutex> lockStart(m_mutexStart);
        // Raising first ends the accept loop and every wait on connection threads. Joining the
        // accept thread before the swap means no new connection thread can be added afterwards. A
        // second Stop, as from the destructor, finds nothing left to join.
        m_stop.Raise();
        if (m_threadAccept.joinable()) m_threadAccept.join();
        std::vector<std::thread> vecThreads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            vecThreads.swap(m_vecThreads);
        }
        for (std::thread& thread : vecThreads) thread.join();
        // The listening socket closes last, when no thread can poll it any more.
        m_fdListen.Reset();
    }

    std::uint16_t Port() const { return m_nPort; }
    bool IsTls() const { return m_pSslCtx != nullptr; }
    std::size_t ConnectionsAccepted() const { return m_nConnections; }

    std::vector<CRecordedRequest> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vecRequests;
    }

    void ClearRequests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_vecRequests.clear();
    }

private:
    void AcceptLoop() {
        BlockSigpipe();
        try {
            // The loop ends when the server stops or polling the listening socket fails.
            while (WaitFor(m_fdListen.Get(), POLLIN, -1, m_stop) == EWait::Ready) {
                CUniqueFd fd(SockAccept(m_fdListen.Get()));
                // A failed accept is skipped and waiting resumes.
                if (!fd.IsValid()) continue;
                SockSetOption(fd.Get(), IPPROTO_TCP, TCP_NODELAY, 1);
                // Pre-increment numbers connections from 1, matching
                // CRecordedRequest::nConnection.
                const std::size_t nConnection = ++m_nConnections;
                // The descriptor moves into a shared pointer that the lambda copies; the serving
                // thread then moves it out into its stream.
                auto pFd = std::make_shared<CUniqueFd>(std::move(fd));
                // Threads are created and stored under m_mutex, the lock Stop takes when it
                // collects them.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_vecThreads.emplace_back(
                    [this, pFd, nConnection] { ServeConnection(std::move(*pFd), nConnection); });
            }
        } catch (...) {
            // Out of threads or memory: the server stops accepting.
        }
    }

    void ServeConnection(CUniqueFd fd, std::size_t nConnection) {
        BlockSigpipe();
        try {
            CServerStream stream(std::move(fd), m_stop);
            // A failed handshake ends the connection before any request is read.
            if (m_pSslCtx && !stream.StartTls(m_pSslCtx.get())) return;
            // strPending carries bytes read past one request head into the next pass, so pipelined
            // requests on one connection are each parsed.
            std::string strPending;
            for (;;) {
                CRecordedRequest request;
                if (!ReadRequest(stream, strPending, request)) return;
                request.nConnection = nConnection;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // The request is recorded before the response, so a test sees it even when the
                    // response stalls or fails.
                    m_vecRequests.push_back(request);
                }
                // False means the connection must close or a write failed; leaving the scope
                // destroys the stream, which closes it.
                if (!Respond(stream, request)) return;
            }
        } catch (...) {
            // The connection ends; the stream closes it.
        }
    }

    // Reads one request head; false at the end of the connection.
    bool ReadRequest(CServerStream& stream, std::string& strPending, CRecordedRequest& request) {
        std::size_t nEnd;
        while ((nEnd = strPending.find("\r\n\r\n")) == std::string::npos) {
            // The size check runs before each read, so the buffered head may exceed
            // kMaxRequestHead by up to one 4096-byte read before the connection is dropped.
            if (strPending.size() > kMaxRequestHead) return false;
            char aBuffer[4096];
            const long n = stream.Read(aBuffer, sizeof aBuffer);
            // End of stream, a failure and a stop all end the connection.
            if (n <= 0) return false;
            strPending.append(aBuffer, static_cast<std::size_t>(n));
        }
        const std::string strHead = strPending.substr(0, nEnd);
        // Only the head and its blank line are consumed; anything after them stays for the next
        // request.
        strPending.erase(0, nEnd + 4);

        std::size_t nLineEnd = strHead.find("\r\n");
        const std::string strLine = strHead.substr(0, nLineEnd);
        const std::size_t nSpace1 = strLine.find(' ');
        const std::size_t nSpace2 =
            nSpace1 == std::string::npos ? std::string::npos : strLine.find(' ', nSpace1 + 1);
        // Example: "GET /a?b HTTP/1.1" gives method GET, path "/a?b" and version "HTTP/1.1";
        // everything after the second space becomes the version.
        if (nSpace2 == std::string::npos) return false;
        request.strMethod = strLine.substr(0, nSpace1);
        request.strPath = strLine.substr(nSpace1 + 1, nSpace2 - nSpace1 - 1);
        request.strVersion = strLine.substr(nSpace2 + 1);
        // On the last line find returns npos, substr takes the rest of the head and the loop ends.
        // Lines without a colon are skipped.
        while (nLineEnd != std::string::npos) {
            const std::size_t nStart = nLineEnd + 2;
            nLineEnd = strHead.find("\r\n", nStart);
            const std::string strHeader = strHead.substr(nStart, nLineEnd - nStart);
            const std::size_t nColon = strHeader.find(':');
            if (nColon == std::string::npos) continue;
            request.vecHeaders.emplace_back(Trim(strHeader.substr(0, nColon)),
                                            Trim(strHeader.substr(nColon + 1)));
        }
        return true;
    }

    // An exact route path wins, query included; the directory file is read outside the lock, so
    // file reads do not hold up other threads.
    std::shared_ptr<const CRoute> FindRoute(const std::string& strPath) {
        std::string strDirectory;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_mapRoutes.find(strPath);
            if (it != m_mapRoutes.end()) return it->second;
            strDirectory = m_strDirectory;
        }
        // A fresh route keeps the defaults, so a found file goes out with 200 and its real
        // Content-Length.
        auto pRoute = std::make_shared<CRoute>();
        std::string strFile;
        if (!strDirectory.empty() && MapToRelativeFile(strPath, strFile) &&
            ReadRegularFile(strDirectory + "/" + strFile, pRoute->strBody)) {
            return pRoute;
        }
        pRoute->nStatus = 404;
        pRoute->strBody = "not found";
        return pRoute;
    }

    // Sends the response; false when the connection must end.
    bool Respond(CServerStream& stream, const CRecordedRequest& request) {
        const std::shared_ptr<const CRoute> pRoute = FindRoute(request.strPath);
        const CRoute& route = *pRoute;
        const std::string& strBody = route.strBody;

        std::string strValue;
        // Keep-alive needs an HTTP/1.1 request without "Connection: close" and a route without
        // bClose; the framing below can still turn it off. An HTTP/1.0 request is therefore always
        // answered with Connection: close.
        bool bKeepAlive =
            !route.bClose && request.strVersion == "HTTP/1.1" &&
            !(request.FindHeader("Connection", strValue) && EqualNoCase(strValue, "close"));

        std::string strHead = "HTTP/1.1 " + std::to_string(route.nStatus) + " " +
                              ReasonPhrase(route.nStatus) + "\r\n";
        if (!route.strLocation.empty()) strHead += "Location: " + route.strLocation + "\r\n";
        // Chunked framing takes precedence over both length settings.
        if (route.bChunked) {
            strHead += "Transfer-Encoding: chunked\r\n";
        } else if (!route.strContentLengthText.empty()) {
            strHead += "Content-Length: " + route.strContentLengthText + "\r\n";
            // A length given as text may not frame the body, so the connection closes after it.
            bKeepAlive = false;
        } else if (route.bContentLength) {
            const long long nSize = static_cast<long long>(strBody.size());
            const long long nDeclared = route.nDeclaredLength >= 0 ? route.nDeclaredLength : nSize;
            strHead += "Content-Length: " + std::to_string(nDeclared) + "\r\n";
            // Declaring 10 for a 4-byte body sends 4 bytes and then closes, so the client sees a
            // truncated body.
            if (nDeclared != nSize) bKeepAlive = false;
        } else {
            bKeepAlive = false;  // the end of the connection ends the body
        }
        // Route headers follow the framing headers and are not checked against them.
        for (const auto& header : route.vecHeaders) {
            strHead += header.first + ": " + header.second + "\r\n";
        }
        if (!bKeepAlive) strHead += "Connection: close\r\n";
        strHead += "\r\n";

        // The delay comes before the status line; a stop during it ends the connection without a
        // response.
        if (route.nDelayMs > 0 && !Pause(route.nDelayMs, m_stop)) return false;
        // HEAD gets the same head, including its Content-Length or chunked header, but no body.
        const bool bWithBody = request.strMethod != "HEAD";
        // Small responses go out in one piece.
        if (bWithBody && !route.bChunked && route.nStallAfter == CRoute::kNoStall &&
            strBody.size() <= 4096) {
            // Head and small body go out in one write; the result is false on a failed write or
            // when the connection must close.
            return stream.WriteAll(strHead + strBody) && bKeepAlive;
        }
        if (!stream.WriteAll(strHead)) return false;
        if (bWithBody && !SendBody(stream, route)) return false;
        return bKeepAlive;
    }

    bool SendBody(CServerStream& stream, const CRoute& route) {
        const std::string& strBody = route.strBody;
        // In chunked mode each piece becomes one chunk: its size in hex, CRLF, the bytes, CRLF; a
        // 26-byte piece starts with "1a\r\n".
        auto Send = [&](const char* p, std::size_t n) {
            if (!route.bChunked) return stream.WriteAll(p, n);
            char aSize[32];
            std::snprintf(aSize, sizeof aSize, "%zx\r\n", n);
            return stream.WriteAll(aSize, std::char_traits<char>::length(aSize)) &&
                   stream.WriteAll(p, n) && stream.WriteAll("\r\n", 2);
        };
        std::size_t nSent = 0;
        bool bStalled = false;
        for (;;) {
            // The stall check runs before the end check, so nStallAfter equal to the body size
            // delays the end of the body, and nStallAfter 0 pauses before any byte. kNoStall is
            // never reached.
            if (!bStalled && nSent == route.nStallAfter) {
                bStalled = true;
                if (!Pause(route.nStallMs, m_stop)) return false;
            }
            if (nSent == strBody.size()) break;
            std::size_t nPiece = std::min(strBody.size() - nSent, kSendPiece);
            // The piece is cut to end at the stall point: with nStallAfter 10 and a 25-byte body,
            // 10 bytes go out, then the pause, then 15.
            if (!bStalled && route.nStallAfter > nSent) {
                nPiece = std::min(nPiece, route.nStallAfter - nSent);
            }
            if (!Send(strBody.data() + nSent, nPiece)) return false;
            nSent += nPiece;
        }
        // A chunked body ends with the zero-size last chunk.
        return !route.bChunked || stream.WriteAll("0\r\n\r\n", 5);
    }

    mutable std::mutex m_mutex;  // routes, directory, TLS files, requests, threads
    std::map<std::string, std::shared_ptr<const CRoute>> m_mapRoutes;
    std::string m_strDirectory;
    std::string m_strCertFile;
    std::string m_strKeyFile;
    std::vector<CRecordedRequest> m_vecRequests;
    // Connection threads accumulate for the server's lifetime and are joined only by Stop.
    std::vector<std::thread> m_vecThreads;

    std::mutex m_mutexStart;  // Start() against Stop()
    bool m_bStarted = false;
    CSslCtxPtr m_pSslCtx;
    CStopSignal m_stop;
    CUniqueFd m_fdListen;
    std::uint16_t m_nPort = 0;
    std::thread m_threadAccept;
    // Atomic because the accept thread increments it while other threads read it.
    std::atomic<std::size_t> m_nConnections{0};
};

CTestHttpServer::CTestHttpServer() : m_pImpl(std::make_unique<CImpl>()) {}

// CImpl's destructor calls Stop, so destroying the server joins all its threads.
CTestHttpServer::~CTestHttpServer() = default;

void CTestHttpServer::SetRoute(const std::string& strPath, CRoute route) {
    m_pImpl->SetRoute(strPath, std::move(route));
}

void CTestHttpServer::ServeDirectory(const std::string& strNativeDir) {
    m_pImpl->ServeDirectory(strNativeDir);
}

void CTestHttpServer::UseTls(const std::string& strCertFile, const std::string& strKeyFile) {
    m_pImpl->UseTls(strCertFile, strKeyFile);
}

// Exceptions from CImpl::Start, such as a failed allocation, become a false return.
bool CTestHttpServer::Start() {
    try {
        return m_pImpl->Start();
    } catch (...) {
        return false;
    }
}

void CTestHttpServer::Stop() { m_pImpl->Stop(); }

std::uint16_t CTestHttpServer::Port() const { return m_pImpl->Port(); }

// The scheme depends on whether Start created a TLS context, so before Start it is http.
std::string CTestHttpServer::BaseUrl() const {
    return std::string(m_pImpl->IsTls() ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(m_pImpl->Port());
}

std::size_t CTestHttpServer::ConnectionsAccepted() const { return m_pImpl->ConnectionsAccepted(); }

std::vector<CRecordedRequest> CTestHttpServer::Requests() const { return m_pImpl->Requests(); }

void CTestHttpServer::ClearRequests() { m_pImpl->ClearRequests(); }

// Binds port 0 without listening, reads the assigned port and lets fd close the socket on return;
// 0 means no port could be obtained.
std::uint16_t FindClosedLoopbackPort() {
    CUniqueFd fd(SockOpen(false));
    if (!fd.IsValid()) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&addr), &nLen) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}
