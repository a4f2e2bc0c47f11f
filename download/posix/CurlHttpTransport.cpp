// The HTTP transport over libcurl.
//
// A session owns one easy handle inside one multi handle. The multi handle
// keeps the connection cache, so a connection left open by one request is
// used again by the next one. The multi interface gives pull semantics: the
// transfer only moves on while OpenUrl or ReadFile drive it, and the write
// callback pauses it once enough body bytes wait in the buffer, so memory
// stays bounded whatever the body's size.
//
// Time-outs: libcurl enforces the connect time-out (including the TLS
// handshake); the inactivity time-out is checked here, in the loop that
// drives the transfer, from the moment a connection is ready to carry the
// request until the transfer ends. Time spent by the caller between two
// reads does not count, only time spent waiting for bytes. An inactivity
// limit of 0 means none; a connect limit of 0 leaves libcurl's default.
//
// Requests share the session's state through a shared pointer, so either may
// be destroyed first. Opening a new request abandons the one before it: its
// connection is closed and its ReadFile returns false from then on.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "download/HttpTransport.h"

namespace {

using CSteadyClock = std::chrono::steady_clock;

// Largest chunk handed out by ReadFile and libcurl's receive buffer size.
constexpr std::size_t kChunkBytes = 4096;
// The write callback pauses the transfer while this many bytes are buffered.
constexpr std::size_t kBufferedBytesLimit = 256 * 1024;
// Redirects followed before a request fails.
constexpr long kMaxRedirects = 10;
// Longest single wait in the driving loop, so every limit is looked at often.
constexpr int kPollSliceMs = 1000;

std::mutex g_mutexCaFile;
std::string g_strCaFile;

bool InitCurlOnce() {
    static std::once_flag s_once;
    static bool s_bOk = false;
    std::call_once(s_once, [] { s_bOk = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return s_bOk;
}

std::string CaFile() {
    std::lock_guard<std::mutex> lock(g_mutexCaFile);
    return g_strCaFile;
}

bool ReadWholeFile(const std::string& strPath, std::string& strBytes) {
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    strBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The certificate authorities for a session with an extra CA file: libcurl's
// default bundle followed by the extra file, in PEM. The default CA directory
// stays in use as well, so the system's authorities keep working on systems
// with a directory but no bundle. False when there is no extra file or it
// cannot be read.
bool BuildCaBundle(const std::string& strExtraFile, std::string& strBundle) {
    strBundle.clear();
    if (strExtraFile.empty()) return false;
    const curl_version_info_data* pInfo = curl_version_info(CURLVERSION_NOW);
    std::string strDefault;
    if (pInfo && pInfo->cainfo && ReadWholeFile(pInfo->cainfo, strDefault)) {
        strBundle = strDefault;
        if (!strBundle.empty() && strBundle.back() != '\n') strBundle += '\n';
    }
    std::string strExtra;
    if (!ReadWholeFile(strExtraFile, strExtra) || strExtra.empty()) return false;
    strBundle += strExtra;
    return true;
}

bool StartsWithNoCase(const char* p, std::size_t n, const char* pszPrefix) {
    const std::size_t nPrefix = std::strlen(pszPrefix);
    if (n < nPrefix) return false;
    for (std::size_t i = 0; i < nPrefix; ++i) {
        char a = p[i];
        char b = pszPrefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

std::string Trim(const char* pBegin, const char* pEnd) {
    while (pBegin < pEnd && IsBlank(*pBegin)) ++pBegin;
    while (pEnd > pBegin && IsBlank(pEnd[-1])) --pEnd;
    return std::string(pBegin, pEnd);
}

struct CCurlEasyDeleter {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
struct CCurlMultiDeleter {
    void operator()(CURLM* p) const { curl_multi_cleanup(p); }
};
struct CCurlSlistDeleter {
    void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};
using CCurlEasyPtr = std::unique_ptr<CURL, CCurlEasyDeleter>;
using CCurlMultiPtr = std::unique_ptr<CURLM, CCurlMultiDeleter>;
using CCurlSlistPtr = std::unique_ptr<curl_slist, CCurlSlistDeleter>;

// The session's one easy handle in its multi handle, and the state of the
// transfer in progress. Used by one thread at a time.
class CCurlConnection {
public:
    CCurlConnection() = default;
    ~CCurlConnection() {
        Detach();
        // Members go in reverse order: the multi handle (with the connection
        // cache) first, then the easy handle, then its header list.
    }
    CCurlConnection(const CCurlConnection&) = delete;
    CCurlConnection& operator=(const CCurlConnection&) = delete;

    bool Init(const std::string& strUserAgent, const CHttpTimeouts& timeouts) {
        m_timeouts = timeouts;
        m_pEasy.reset(curl_easy_init());
        m_pMulti.reset(curl_multi_init());
        if (!m_pEasy || !m_pMulti) return false;

        curl_slist* pHeaders = curl_slist_append(nullptr, "Cache-Control: no-cache");
        if (!pHeaders) return false;
        m_pHeaders.reset(pHeaders);
        if (!curl_slist_append(pHeaders, "Pragma: no-cache")) return false;

        CURL* p = m_pEasy.get();
        bool bOk = true;
        auto Set = [&bOk](CURLcode rc) { bOk = bOk && rc == CURLE_OK; };
        Set(curl_easy_setopt(p, CURLOPT_NOSIGNAL, 1L));
        Set(curl_easy_setopt(p, CURLOPT_PROTOCOLS_STR, "http,https"));
        Set(curl_easy_setopt(p, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
        Set(curl_easy_setopt(p, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)));
        Set(curl_easy_setopt(p, CURLOPT_USERAGENT, strUserAgent.c_str()));
        Set(curl_easy_setopt(p, CURLOPT_HTTPHEADER, pHeaders));
        Set(curl_easy_setopt(p, CURLOPT_FOLLOWLOCATION, 1L));
        Set(curl_easy_setopt(p, CURLOPT_MAXREDIRS, kMaxRedirects));
        // Bodies byte for byte: no Accept-Encoding is sent (the option stays
        // unset) and nothing a server labels as encoded is decoded.
        Set(curl_easy_setopt(p, CURLOPT_HTTP_CONTENT_DECODING, 0L));
        Set(curl_easy_setopt(p, CURLOPT_BUFFERSIZE, static_cast<long>(kChunkBytes)));
        Set(curl_easy_setopt(p, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.nConnectMs)));
        Set(curl_easy_setopt(p, CURLOPT_SSL_VERIFYPEER, 1L));
        Set(curl_easy_setopt(p, CURLOPT_SSL_VERIFYHOST, 2L));
        Set(curl_easy_setopt(p, CURLOPT_WRITEFUNCTION, &CCurlConnection::OnWrite));
        Set(curl_easy_setopt(p, CURLOPT_WRITEDATA, this));
        Set(curl_easy_setopt(p, CURLOPT_HEADERFUNCTION, &CCurlConnection::OnHeader));
        Set(curl_easy_setopt(p, CURLOPT_HEADERDATA, this));
        Set(curl_easy_setopt(p, CURLOPT_PREREQFUNCTION, &CCurlConnection::OnPrereq));
        Set(curl_easy_setopt(p, CURLOPT_PREREQDATA, this));

        // An extra CA file that cannot be read is passed over: plain HTTP and
        // servers signed by the system's authorities still work.
        std::string strBundle;
        if (BuildCaBundle(CaFile(), strBundle)) {
            curl_blob blob;
            blob.data = strBundle.data();
            blob.len = strBundle.size();
            blob.flags = CURL_BLOB_COPY;
            Set(curl_easy_setopt(p, CURLOPT_CAINFO_BLOB, &blob));
        }
        return bOk;
    }

    // Starts a GET of strUrl and drives it until the final response's headers
    // are complete or the transfer ended. Returns the request's ticket, or 0
    // when no final response arrived.
    unsigned Open(const std::string& strUrl) {
        Detach();
        if (++m_nTicket == 0) ++m_nTicket;
        ResetTransfer();
        if (curl_easy_setopt(m_pEasy.get(), CURLOPT_URL, strUrl.c_str()) != CURLE_OK) return 0;
        if (curl_easy_setopt(m_pEasy.get(), CURLOPT_HTTPGET, 1L) != CURLE_OK) return 0;
        if (curl_multi_add_handle(m_pMulti.get(), m_pEasy.get()) != CURLM_OK) return 0;
        m_bAttached = true;

        Drive([this] { return m_bHeadersComplete; });
        if (m_bDone && !m_bHeadersComplete && m_result == CURLE_OK && m_nPendingStatus >= 200) {
            // A complete response that ended before its headers were judged
            // final (for example a 3xx whose Location libcurl did not follow).
            m_nStatus = m_nPendingStatus;
            m_bHeadersComplete = true;
        }
        if (!m_bHeadersComplete) {
            Detach();
            return 0;
        }
        return m_nTicket;
    }

    unsigned Ticket() const { return m_nTicket; }
    std::uint32_t Status() const { return m_nStatus; }
    bool HasContentLength() const { return m_bHasContentLength; }
    const std::string& ContentLength() const { return m_strContentLength; }

    bool Read(unsigned nTicket, void* pBuffer, std::size_t nSize, std::size_t& nRead) {
        nRead = 0;
        if (nTicket != m_nTicket || !pBuffer || nSize == 0) return false;
        nSize = std::min(nSize, kChunkBytes);
        while (Buffered() == 0 && !m_bDone) {
            if (m_bPaused) {
                m_bPaused = false;
                // Resuming may hand the held-back data to OnWrite at once.
                if (curl_easy_pause(m_pEasy.get(), CURLPAUSE_CONT) != CURLE_OK) {
                    Fail(CURLE_RECV_ERROR);
                }
                continue;
            }
            Drive([this] { return Buffered() > 0; });
        }
        if (Buffered() > 0) {
            nRead = std::min(nSize, Buffered());
            std::memcpy(pBuffer, m_vecBuffer.data() + m_nReadPos, nRead);
            m_nReadPos += nRead;
            if (m_nReadPos == m_vecBuffer.size()) {
                m_vecBuffer.clear();
                m_nReadPos = 0;
            }
            return true;
        }
        return m_result == CURLE_OK;
    }

    // Ends the transfer of the given request if it is still the current one.
    void Abandon(unsigned nTicket) {
        if (nTicket == m_nTicket) Detach();
    }

private:
    std::size_t Buffered() const { return m_vecBuffer.size() - m_nReadPos; }

    void ResetTransfer() {
        m_vecBuffer.clear();
        m_nReadPos = 0;
        m_bPaused = false;
        m_bDone = false;
        m_result = CURLE_OK;
        m_bConnected = false;
        m_nRedirects = 0;
        m_nPendingStatus = 0;
        m_bPendingLocation = false;
        m_nStatus = 0;
        m_bHeadersComplete = false;
        m_bHasContentLength = false;
        m_strContentLength.clear();
        m_tLastByte = CSteadyClock::now();
    }

    // Takes the easy handle out of the multi handle; a connection with a
    // transfer still in progress is closed by libcurl, one that finished
    // cleanly stays in the cache for the next request.
    void Detach() {
        if (m_bAttached) {
            curl_multi_remove_handle(m_pMulti.get(), m_pEasy.get());
            m_bAttached = false;
        }
        if (!m_bDone) {
            m_bDone = true;
            if (m_result == CURLE_OK) m_result = CURLE_ABORTED_BY_CALLBACK;
        }
    }

    void Fail(CURLcode result) {
        m_result = result;
        Detach();
    }

    // Drives the transfer until bStop() holds or the transfer ended.
    template <typename TStop>
    void Drive(TStop bStop) {
        const CSteadyClock::time_point tWaitStart = CSteadyClock::now();
        const std::chrono::milliseconds idle(m_timeouts.nIdleMs);
        while (!m_bDone) {
            int nRunning = 0;
            if (curl_multi_perform(m_pMulti.get(), &nRunning) != CURLM_OK) {
                Fail(CURLE_RECV_ERROR);
                return;
            }
            CollectResult();
            if (m_bDone || bStop()) return;

            int nWaitMs = kPollSliceMs;
            if (m_bConnected && m_timeouts.nIdleMs > 0) {
                const CSteadyClock::time_point tLast = std::max(tWaitStart, m_tLastByte);
                const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                    tLast + idle - CSteadyClock::now());
                if (remaining.count() <= 0) {
                    Fail(CURLE_OPERATION_TIMEDOUT);
                    return;
                }
                nWaitMs = static_cast<int>(std::min<long long>(remaining.count(), nWaitMs));
            }
            if (curl_multi_poll(m_pMulti.get(), nullptr, 0, nWaitMs, nullptr) != CURLM_OK) {
                Fail(CURLE_RECV_ERROR);
                return;
            }
        }
    }

    void CollectResult() {
        int nLeft = 0;
        while (CURLMsg* pMsg = curl_multi_info_read(m_pMulti.get(), &nLeft)) {
            if (pMsg->msg == CURLMSG_DONE && pMsg->easy_handle == m_pEasy.get()) {
                m_result = pMsg->data.result;
                m_bDone = true;
                curl_multi_remove_handle(m_pMulti.get(), m_pEasy.get());
                m_bAttached = false;
            }
        }
    }

    static size_t OnWrite(char* pData, size_t nSize, size_t nCount, void* pUser) {
        return static_cast<CCurlConnection*>(pUser)->TakeBody(pData, nSize * nCount);
    }

    std::size_t TakeBody(const char* pData, std::size_t nBytes) {
        m_tLastByte = CSteadyClock::now();
        // Body bytes belong to the final response: libcurl skips the bodies
        // of the redirects it follows.
        if (!m_bHeadersComplete) {
            m_bHeadersComplete = true;
            m_nStatus = m_nPendingStatus;
        }
        if (Buffered() >= kBufferedBytesLimit) {
            m_bPaused = true;
            return CURL_WRITEFUNC_PAUSE;  // handed to us again after the resume
        }
        if (m_nReadPos > 0) {
            m_vecBuffer.erase(m_vecBuffer.begin(),
                              m_vecBuffer.begin() + static_cast<std::ptrdiff_t>(m_nReadPos));
            m_nReadPos = 0;
        }
        try {
            m_vecBuffer.insert(m_vecBuffer.end(), pData, pData + nBytes);
        } catch (...) {
            return 0;  // no memory: libcurl ends the transfer with a write error
        }
        return nBytes;
    }

    // Called once per header line of every response, redirects included.
    static size_t OnHeader(char* pData, size_t nSize, size_t nCount, void* pUser) {
        const std::size_t nBytes = nSize * nCount;
        try {
            static_cast<CCurlConnection*>(pUser)->TakeHeaderLine(pData, nBytes);
        } catch (...) {
            return 0;  // no memory: libcurl ends the transfer with a write error
        }
        return nBytes;
    }

    void TakeHeaderLine(const char* pData, std::size_t nBytes) {
        m_tLastByte = CSteadyClock::now();
        if (m_bHeadersComplete) return;  // trailers
        const char* pEnd = pData + nBytes;
        if (StartsWithNoCase(pData, nBytes, "HTTP/")) {
            // A new response starts; forget what the one before said.
            m_nPendingStatus = 0;
            m_bPendingLocation = false;
            m_bHasContentLength = false;
            m_strContentLength.clear();
            const char* p = std::find(pData, pEnd, ' ');
            while (p < pEnd && *p == ' ') ++p;
            std::uint32_t nStatus = 0;
            for (int i = 0; i < 3 && p < pEnd && *p >= '0' && *p <= '9'; ++i, ++p) {
                nStatus = nStatus * 10 + static_cast<std::uint32_t>(*p - '0');
            }
            m_nPendingStatus = nStatus;
        } else if (Trim(pData, pEnd).empty()) {
            OnHeadersEnd();
        } else {
            const char* pColon = std::find(pData, pEnd, ':');
            if (pColon == pEnd) return;
            const std::string strName = Trim(pData, pColon);
            const std::size_t nName = strName.size();
            if (nName == 14 && StartsWithNoCase(strName.data(), nName, "content-length")) {
                if (!m_bHasContentLength) {
                    m_bHasContentLength = true;
                    m_strContentLength = Trim(pColon + 1, pEnd);
                }
            } else if (nName == 8 && StartsWithNoCase(strName.data(), nName, "location")) {
                m_bPendingLocation = !Trim(pColon + 1, pEnd).empty();
            }
        }
    }

    void OnHeadersEnd() {
        const std::uint32_t nCode = m_nPendingStatus;
        if (nCode < 200) return;  // an interim response; the real one follows
        const bool bFollowed =
            nCode >= 300 && nCode < 400 && m_bPendingLocation && m_nRedirects < kMaxRedirects;
        if (bFollowed) {
            ++m_nRedirects;
            // The next request may need a new connection; the connect
            // time-out covers it until the prerequest callback runs.
            m_bConnected = false;
            return;
        }
        m_nStatus = nCode;
        m_bHeadersComplete = true;
    }

    // Called when a connection is ready and the request is about to go out.
    static int OnPrereq(void* pUser, char*, char*, int, int) {
        CCurlConnection& self = *static_cast<CCurlConnection*>(pUser);
        self.m_bConnected = true;
        self.m_tLastByte = CSteadyClock::now();
        return CURL_PREREQFUNC_OK;
    }

    CHttpTimeouts m_timeouts;
    CCurlSlistPtr m_pHeaders;  // used by m_pEasy, so it goes after it
    CCurlEasyPtr m_pEasy;
    CCurlMultiPtr m_pMulti;
    bool m_bAttached = false;
    unsigned m_nTicket = 0;

    // The transfer in progress.
    std::vector<char> m_vecBuffer;
    std::size_t m_nReadPos = 0;
    bool m_bPaused = false;
    bool m_bDone = true;
    CURLcode m_result = CURLE_OK;
    bool m_bConnected = false;
    CSteadyClock::time_point m_tLastByte;
    long m_nRedirects = 0;

    // The response whose headers are arriving, then the final one.
    std::uint32_t m_nPendingStatus = 0;
    bool m_bPendingLocation = false;
    std::uint32_t m_nStatus = 0;
    bool m_bHeadersComplete = false;
    bool m_bHasContentLength = false;
    std::string m_strContentLength;
};

class CCurlHttpRequest : public CHttpRequest {
public:
    CCurlHttpRequest(std::shared_ptr<CCurlConnection> pConnection, unsigned nTicket)
        : m_pConnection(std::move(pConnection)),
          m_nTicket(nTicket),
          m_nStatus(m_pConnection->Status()),
          m_bHasContentLength(m_pConnection->HasContentLength()),
          m_strContentLength(m_pConnection->ContentLength()) {}
    ~CCurlHttpRequest() override { m_pConnection->Abandon(m_nTicket); }
    CCurlHttpRequest(const CCurlHttpRequest&) = delete;
    CCurlHttpRequest& operator=(const CCurlHttpRequest&) = delete;

    bool QueryStatusCode(std::uint32_t& nStatus) override {
        if (m_nStatus == 0) return false;
        nStatus = m_nStatus;
        return true;
    }

    bool QueryContentLength(std::string& strText) override {
        if (!m_bHasContentLength) return false;
        strText = m_strContentLength;
        return true;
    }

    bool ReadFile(void* pBuffer, std::size_t nSize, std::size_t& nRead) override {
        return m_pConnection->Read(m_nTicket, pBuffer, nSize, nRead);
    }

private:
    std::shared_ptr<CCurlConnection> m_pConnection;
    unsigned m_nTicket;
    std::uint32_t m_nStatus;
    bool m_bHasContentLength;
    std::string m_strContentLength;
};

class CCurlHttpSession : public CHttpSession {
public:
    explicit CCurlHttpSession(std::shared_ptr<CCurlConnection> pConnection)
        : m_pConnection(std::move(pConnection)) {}

    std::unique_ptr<CHttpRequest> OpenUrl(const std::string& strUrl) override {
        try {
            const unsigned nTicket = m_pConnection->Open(strUrl);
            if (nTicket == 0) return nullptr;
            return std::make_unique<CCurlHttpRequest>(m_pConnection, nTicket);
        } catch (...) {
            m_pConnection->Abandon(m_pConnection->Ticket());
            return nullptr;
        }
    }

private:
    std::shared_ptr<CCurlConnection> m_pConnection;
};

}  // namespace

std::unique_ptr<CHttpSession> AfxOpenHttpSession(const std::string& strUserAgent,
                                                 const CHttpTimeouts& timeouts) {
    try {
        if (!InitCurlOnce()) return nullptr;
        auto pConnection = std::make_shared<CCurlConnection>();
        if (!pConnection->Init(strUserAgent, timeouts)) return nullptr;
        return std::make_unique<CCurlHttpSession>(std::move(pConnection));
    } catch (...) {
        return nullptr;
    }
}

void AfxSetHttpCaFile(const std::string& strPath) {
    std::lock_guard<std::mutex> lock(g_mutexCaFile);
    g_strCaFile = strPath;
}
