// The HTTP transport over WinINet.
//
// A session is a root Internet handle (InternetOpenA with the system's proxy
// settings). A request is what InternetOpenUrlA does, in its steps: the URL
// is taken apart (InternetCrackUrlA), a connection handle is made for its
// server (InternetConnectA) and a GET request on it (HttpOpenRequestA),
// always fetched from the server (INTERNET_FLAG_RELOAD, "Pragma: no-cache"
// and "Cache-Control: no-cache"), never stored in the cache, on a connection
// WinINet keeps alive for the next request; then it is sent
// (HttpSendRequestA). Doing the steps here lets the time-outs be set on the
// handles that use them (InternetSetOptionA): the connect limit, and the
// inactivity limit as the receive and send limits of each single wait.
//
// WinINet may not end a connect that is never answered, however its limit is
// set, nor can it be interrupted. So the send runs on a thread of its own, and
// the caller stops waiting when the connection has not been made within the
// connect limit; the abandoned call ends on its own later and then releases
// its handles. Once the connection is made (WinINet reports that it is
// connected or sending), the caller waits for the response without a limit
// of its own: the receive limit ends a silent server.
//
// WinINet follows redirects itself, except 308, which is followed here (at
// most 10 in all). Status and Content-Length are read (HttpQueryInfoA) when
// the request is opened, so they stay known after the request was abandoned.
// The body is read as it arrives (InternetQueryDataAvailable, then
// InternetReadFile of what is there), never past its Content-Length; a body
// that ends before its Content-Length is a failed transfer. A chunked body
// ends with its chunks, whatever a Content-Length beside them says.
//
// Requests share the root handle with their session through a shared
// pointer, because closing a root handle closes everything below it; so
// either may be destroyed first. Opening a new request abandons the one
// before it: its handles are closed and its ReadFile returns false from then
// on. A limit of 0 leaves WinINet's own.
//
// HTTPS servers are checked against the system's certificate store; an extra
// CA file (AfxSetHttpCaFile) is not used here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// clang-format off
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "download/HttpTransport.h"

namespace {

// Largest chunk handed out by ReadFile.
constexpr std::size_t kChunkBytes = 4096;
// Text buffers of the header queries.
constexpr DWORD kHeaderTextBytes = 512;
constexpr DWORD kLocationBytes = 4096;
// Redirects followed before a request fails.
constexpr int kMaxRedirects = 10;

constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_KEEP_CONNECTION |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI;
constexpr char kRequestHeaders[] = "Cache-Control: no-cache\r\n";

// Owner of an Internet handle.
class CInternetHandle {
public:
    explicit CInternetHandle(HINTERNET hInternet = nullptr) : m_hInternet(hInternet) {}
    ~CInternetHandle() { Close(); }
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;

    HINTERNET Get() const { return m_hInternet; }
    void Reset(HINTERNET hInternet) {
        Close();
        m_hInternet = hInternet;
    }
    void Close() {
        if (m_hInternet) ::InternetCloseHandle(m_hInternet);
        m_hInternet = nullptr;
    }

private:
    HINTERNET m_hInternet;
};

// One send in progress, shared by the caller and the thread that sends.
struct CSendState {
    std::mutex mutex;
    std::condition_variable cv;
    bool bConnected = false;  // WinINet has a connection for the request
    bool bDone = false;
    bool bSent = false;
};

// The handles of one request: the request goes before its connection, and
// both before the root they hang on and the send state that the request's
// progress reports point to.
struct CRequestHandles {
    std::shared_ptr<CInternetHandle> pRoot;
    std::shared_ptr<CSendState> pSend = std::make_shared<CSendState>();
    CInternetHandle connection;
    CInternetHandle request;

    ~CRequestHandles() { Close(); }
    void Close() {
        request.Close();
        connection.Close();
    }
};

void CALLBACK SendStatusCallback(HINTERNET, DWORD_PTR dwContext, DWORD dwStatus, LPVOID, DWORD) {
    if (dwStatus != INTERNET_STATUS_CONNECTED_TO_SERVER &&
        dwStatus != INTERNET_STATUS_SENDING_REQUEST) {
        return;
    }
    CSendState* pState = reinterpret_cast<CSendState*>(dwContext);
    {
        std::lock_guard<std::mutex> lock(pState->mutex);
        pState->bConnected = true;
    }
    pState->cv.notify_all();
}

bool StartsWithNoCase(const std::string& str, const char* pszPrefix) {
    const std::size_t nPrefix = std::strlen(pszPrefix);
    if (str.size() < nPrefix) return false;
    for (std::size_t i = 0; i < nPrefix; ++i) {
        char a = str[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != pszPrefix[i]) return false;
    }
    return true;
}

// The Content-Length as a number when the text is one (digits only).
bool ParseDeclaredLength(const std::string& strText, unsigned long long& nLength) {
    if (strText.empty() || strText.size() > 19) return false;
    nLength = 0;
    for (char ch : strText) {
        if (ch < '0' || ch > '9') return false;
        nLength = nLength * 10 + static_cast<unsigned>(ch - '0');
    }
    return true;
}

bool IsChunked(HINTERNET hRequest) {
    char szCoding[kHeaderTextBytes] = {};
    DWORD dwSize = sizeof szCoding - 1;
    DWORD dwIndex = 0;
    if (!::HttpQueryInfoA(hRequest, HTTP_QUERY_TRANSFER_ENCODING, szCoding, &dwSize, &dwIndex)) {
        return false;
    }
    std::string strCoding(szCoding, std::min<DWORD>(dwSize, kHeaderTextBytes - 1));
    for (char& ch : strCoding) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return strCoding.find("chunked") != std::string::npos;
}

struct CUrlParts {
    bool bSecure = false;
    std::string strHost;
    INTERNET_PORT nPort = 0;
    std::string strObject;  // path and query, as written
};

bool CrackUrl(const std::string& strUrl, CUrlParts& parts) {
    if (!StartsWithNoCase(strUrl, "http://") && !StartsWithNoCase(strUrl, "https://")) {
        return false;
    }
    URL_COMPONENTSA components;
    std::memset(&components, 0, sizeof components);
    components.dwStructSize = sizeof components;
    // Lengths without buffers: the parts point into the URL.
    components.dwHostNameLength = 1;
    components.dwUrlPathLength = 1;
    components.dwExtraInfoLength = 1;
    if (!::InternetCrackUrlA(strUrl.c_str(), static_cast<DWORD>(strUrl.size()), 0, &components)) {
        return false;
    }
    if (components.nScheme != INTERNET_SCHEME_HTTP && components.nScheme != INTERNET_SCHEME_HTTPS) {
        return false;
    }
    if (!components.lpszHostName || components.dwHostNameLength == 0) return false;
    parts.bSecure = components.nScheme == INTERNET_SCHEME_HTTPS;
    parts.strHost.assign(components.lpszHostName, components.dwHostNameLength);
    parts.nPort = components.nPort;
    if (components.lpszUrlPath) {
        parts.strObject.assign(components.lpszUrlPath, components.dwUrlPathLength);
    }
    if (components.lpszExtraInfo) {
        parts.strObject.append(components.lpszExtraInfo, components.dwExtraInfoLength);
    }
    if (parts.strObject.empty()) parts.strObject = "/";
    return true;
}

void SetTimeoutOption(HINTERNET hInternet, DWORD dwOption, std::uint32_t nMs) {
    if (nMs == 0) return;
    DWORD dwValue = nMs;
    ::InternetSetOptionA(hInternet, dwOption, &dwValue, sizeof dwValue);
}

void SetTimeouts(HINTERNET hInternet, const CHttpTimeouts& timeouts) {
    SetTimeoutOption(hInternet, INTERNET_OPTION_CONNECT_TIMEOUT, timeouts.nConnectMs);
    SetTimeoutOption(hInternet, INTERNET_OPTION_RECEIVE_TIMEOUT, timeouts.nIdleMs);
    SetTimeoutOption(hInternet, INTERNET_OPTION_SEND_TIMEOUT, timeouts.nIdleMs);
}

// Sends the request; false when it failed or no connection was made within
// the connect limit (the send then goes on alone and ends later).
bool SendRequest(const std::shared_ptr<CRequestHandles>& pHandles, std::uint32_t nConnectMs) {
    const std::shared_ptr<CSendState> pState = pHandles->pSend;
    HINTERNET hRequest = pHandles->request.Get();
    std::thread sender;
    try {
        sender = std::thread([pHandles, pState, hRequest] {
            const bool bSent = ::HttpSendRequestA(hRequest, kRequestHeaders, static_cast<DWORD>(-1),
                                                  nullptr, 0) != FALSE;
            {
                std::lock_guard<std::mutex> lock(pState->mutex);
                pState->bSent = bSent;
                pState->bDone = true;
                pState->bConnected = true;
            }
            pState->cv.notify_all();
        });
    } catch (...) {
        return false;
    }
    std::unique_lock<std::mutex> lock(pState->mutex);
    const bool bConnected =
        nConnectMs == 0 || pState->cv.wait_for(lock, std::chrono::milliseconds(nConnectMs),
                                               [&] { return pState->bConnected; });
    if (!bConnected) {
        lock.unlock();
        sender.detach();  // it keeps the handles and its state alive
        return false;
    }
    pState->cv.wait(lock, [&] { return pState->bDone; });
    const bool bSent = pState->bSent;
    lock.unlock();
    sender.join();
    return bSent;
}

// What a request knows; shared with its session so that a new request can
// abandon it.
struct CRequestState {
    std::shared_ptr<CRequestHandles> pHandles;
    bool bAbandoned = false;
    bool bFailed = false;
    bool bEnded = false;
    std::uint32_t nStatus = 0;
    bool bHasStatus = false;
    std::string strLength;
    bool bHasLength = false;
    unsigned long long nDeclared = 0;
    bool bHasDeclared = false;
    unsigned long long nReceived = 0;
};

class CWinInetRequest : public CHttpRequest {
public:
    explicit CWinInetRequest(std::shared_ptr<CRequestState> pState) : m_pState(std::move(pState)) {}
    ~CWinInetRequest() override { m_pState->pHandles.reset(); }

    bool QueryStatusCode(std::uint32_t& nStatus) override {
        if (!m_pState->bHasStatus) return false;
        nStatus = m_pState->nStatus;
        return true;
    }

    bool QueryContentLength(std::string& strText) override {
        if (!m_pState->bHasLength) return false;
        strText = m_pState->strLength;
        return true;
    }

    bool ReadFile(void* pBuffer, std::size_t nSize, std::size_t& nRead) override {
        nRead = 0;
        CRequestState& state = *m_pState;
        if (state.bAbandoned || state.bFailed || !state.pHandles) return false;
        if (state.bEnded) return true;
        unsigned long long nWanted = std::min(nSize, kChunkBytes);
        if (state.bHasDeclared) {
            nWanted = std::min(nWanted, state.nDeclared - state.nReceived);
            if (nWanted == 0) {
                state.bEnded = true;
                return true;
            }
        }
        HINTERNET hRequest = state.pHandles->request.Get();
        // Waits (up to the receive limit) until bytes are there, then takes
        // only those, so that a chunk is handed out as soon as it arrived.
        DWORD dwAvailable = 0;
        if (!::InternetQueryDataAvailable(hRequest, &dwAvailable, 0, 0)) {
            state.bFailed = true;
            return false;
        }
        DWORD dwRead = 0;
        if (dwAvailable > 0) {
            const DWORD dwAsk =
                static_cast<DWORD>(std::min<unsigned long long>(nWanted, dwAvailable));
            if (!::InternetReadFile(hRequest, pBuffer, dwAsk, &dwRead)) {
                state.bFailed = true;
                return false;
            }
        }
        if (dwRead == 0) {
            // The end of the connection before the announced length.
            if (state.bHasDeclared && state.nReceived < state.nDeclared) {
                state.bFailed = true;
                return false;
            }
            state.bEnded = true;
            return true;
        }
        state.nReceived += dwRead;
        nRead = dwRead;
        return true;
    }

private:
    std::shared_ptr<CRequestState> m_pState;
};

class CWinInetSession : public CHttpSession {
public:
    CWinInetSession(std::shared_ptr<CInternetHandle> pRoot, const CHttpTimeouts& timeouts)
        : m_pRoot(std::move(pRoot)), m_timeouts(timeouts) {}

    std::unique_ptr<CHttpRequest> OpenUrl(const std::string& strUrl) override {
        AbandonCurrent();
        std::string strCurrent = strUrl;
        for (int nRedirects = 0;; ++nRedirects) {
            auto pState = std::make_shared<CRequestState>();
            if (!Open(strCurrent, *pState)) return nullptr;
            std::string strNext;
            if (nRedirects < kMaxRedirects && pState->nStatus == 308 &&
                RedirectTarget(*pState, strCurrent, strNext)) {
                strCurrent = strNext;
                continue;
            }
            m_pCurrent = pState;
            return std::make_unique<CWinInetRequest>(pState);
        }
    }

private:
    bool Open(const std::string& strUrl, CRequestState& state) {
        CUrlParts parts;
        if (!CrackUrl(strUrl, parts)) return false;
        auto pHandles = std::make_shared<CRequestHandles>();
        pHandles->pRoot = m_pRoot;
        pHandles->connection.Reset(::InternetConnectA(m_pRoot->Get(), parts.strHost.c_str(),
                                                      parts.nPort, nullptr, nullptr,
                                                      INTERNET_SERVICE_HTTP, 0, 0));
        if (!pHandles->connection.Get()) return false;
        SetTimeouts(pHandles->connection.Get(), m_timeouts);
        // The context is the send's state: WinINet reports progress only to
        // requests with a context.
        pHandles->request.Reset(::HttpOpenRequestA(
            pHandles->connection.Get(), "GET", parts.strObject.c_str(), "HTTP/1.1", nullptr,
            nullptr, kRequestFlags | (parts.bSecure ? INTERNET_FLAG_SECURE : 0),
            reinterpret_cast<DWORD_PTR>(pHandles->pSend.get())));
        if (!pHandles->request.Get()) return false;
        SetTimeouts(pHandles->request.Get(), m_timeouts);
        ::InternetSetStatusCallbackA(pHandles->request.Get(), &SendStatusCallback);
        if (!SendRequest(pHandles, m_timeouts.nConnectMs)) return false;

        HINTERNET hRequest = pHandles->request.Get();
        DWORD dwStatus = 0;
        DWORD dwSize = sizeof dwStatus;
        DWORD dwIndex = 0;
        if (::HttpQueryInfoA(hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &dwStatus,
                             &dwSize, &dwIndex)) {
            state.nStatus = dwStatus;
            state.bHasStatus = true;
        }
        char szLength[kHeaderTextBytes] = {};
        dwSize = sizeof szLength - 1;
        dwIndex = 0;
        if (::HttpQueryInfoA(hRequest, HTTP_QUERY_CONTENT_LENGTH, szLength, &dwSize, &dwIndex)) {
            state.strLength.assign(szLength, std::min<DWORD>(dwSize, kHeaderTextBytes - 1));
            state.bHasLength = true;
            // Chunks, when there are any, end the body, whatever the length says.
            state.bHasDeclared =
                !IsChunked(hRequest) && ParseDeclaredLength(state.strLength, state.nDeclared);
        }
        state.pHandles = std::move(pHandles);
        return true;
    }

    static bool RedirectTarget(const CRequestState& state, const std::string& strBase,
                               std::string& strTarget) {
        std::vector<char> vecLocation(kLocationBytes, '\0');
        DWORD dwSize = kLocationBytes - 1;
        DWORD dwIndex = 0;
        if (!::HttpQueryInfoA(state.pHandles->request.Get(), HTTP_QUERY_LOCATION,
                              vecLocation.data(), &dwSize, &dwIndex) ||
            dwSize == 0) {
            return false;
        }
        std::vector<char> vecCombined(kLocationBytes * 2, '\0');
        DWORD dwCombined = static_cast<DWORD>(vecCombined.size());
        if (!::InternetCombineUrlA(strBase.c_str(), vecLocation.data(), vecCombined.data(),
                                   &dwCombined, ICU_NO_ENCODE)) {
            return false;
        }
        strTarget.assign(vecCombined.data(), dwCombined);
        return true;
    }

    void AbandonCurrent() {
        std::shared_ptr<CRequestState> pCurrent = m_pCurrent.lock();
        m_pCurrent.reset();
        if (!pCurrent) return;
        pCurrent->bAbandoned = true;
        if (pCurrent->pHandles) pCurrent->pHandles->Close();
    }

    std::shared_ptr<CInternetHandle> m_pRoot;
    CHttpTimeouts m_timeouts;
    std::weak_ptr<CRequestState> m_pCurrent;
};

}  // namespace

std::unique_ptr<CHttpSession> AfxOpenHttpSession(const std::string& strUserAgent,
                                                 const CHttpTimeouts& timeouts) {
    HINTERNET hRoot =
        ::InternetOpenA(strUserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!hRoot) return nullptr;
    auto pRoot = std::make_shared<CInternetHandle>(hRoot);
    SetTimeouts(hRoot, timeouts);
    return std::make_unique<CWinInetSession>(std::move(pRoot), timeouts);
}

void AfxSetHttpCaFile(const std::string&) {}
