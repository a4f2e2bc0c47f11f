/*
 * Runs one HTTP download at a time on a worker thread. WM_FETCH_START reaches OnFetchStart through
 * the message map, OpenRequest opens the URL, times the open and checks status and length, and
 * ReadBody appends chunks to m_Stream while posting progress. Notify drops every message once
 * m_State is 1, which either side can set, and SetStateUnlessAbandoned keeps an owner's 1 from
 * being overwritten. The time-outs are process-wide atomics read when a session is opened.
 */
#include "download/FetchThread.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

#include "framework/Clock.h"
#include "framework/Messaging.h"
#include "framework/Text.h"

char g_FetchFileName[kFetchFileNameSize] = {};

namespace {

std::atomic<std::uint32_t> g_nConnectTimeoutMs{CFetchThread::kConnectTimeoutMs};
std::atomic<std::uint32_t> g_nIdleTimeoutMs{CFetchThread::kIdleTimeoutMs};

// Lengths and totals travel in messages as signed 32-bit numbers.
LPARAM ToMessageLength(std::int64_t nValue) {
    const std::int64_t nMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t nMin = std::numeric_limits<std::int32_t>::min();
    // Example: a Content-Length of 4294967296 goes out as 2147483647, and anything below the int32
    // minimum as that minimum.
    return static_cast<LPARAM>(std::clamp(nValue, nMin, nMax));
}

bool IsUnreserved(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

}  // namespace

CFetchThread::~CFetchThread() {
    // The base class would join only after this object's members are gone.
    if (IsRunning()) {
        // WaitForThread blocks until the loop has returned, so the members are still alive for as
        // long as the thread runs.
        AfxPostThreadMessage(m_nThreadID, WM_QUIT, 0, 0);
        WaitForThread();
    }
}

const CMessageMap<CFetchThread>& CFetchThread::GetMessageMap() {
    static const CMessageMap<CFetchThread> map =
        CMessageMap<CFetchThread>().ThreadMessage(WM_FETCH_START, &CFetchThread::OnFetchStart);
    return map;
}

BOOL CFetchThread::OnThreadMessage(const MSG& msg) {
    LRESULT result = 0;
    return GetMessageMap().Dispatch(*this, msg.message, msg.wParam, msg.lParam, &result) ? TRUE
                                                                                         : FALSE;
}

void CFetchThread::SetTimeouts(const CHttpTimeouts& timeouts) {
    g_nConnectTimeoutMs = timeouts.nConnectMs;
    g_nIdleTimeoutMs = timeouts.nIdleMs;
}

void CFetchThread::ResetTimeouts() {
    g_nConnectTimeoutMs = kConnectTimeoutMs;
    g_nIdleTimeoutMs = kIdleTimeoutMs;
}

CHttpTimeouts CFetchThread::GetTimeouts() {
    CHttpTimeouts timeouts;
    timeouts.nConnectMs = g_nConnectTimeoutMs;
    timeouts.nIdleMs = g_nIdleTimeoutMs;
    return timeouts;
}

std::string CFetchThread::BuildFetchUrl(const std::string& strBase, const std::string& strName,
                                        bool bCompressed) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string strPath = strName;
    // Double-byte aware: a trail byte that happens to be a backslash stays.
    AfxReplaceChar(strPath, '\\', '/');

    std::string strUrl = strBase;
    // Room for the base, the slash, every name byte escaped to three characters and the
    // four-character suffix, so appending never reallocates.
    strUrl.reserve(strBase.size() + 1 + 3 * strPath.size() + 4);
    strUrl += '/';
    for (const char c : strPath) {
        const unsigned char ch = static_cast<unsigned char>(c);
        // Example: ' ' becomes %20 and '#' %23 (high nibble, then low), so "my file#1.txt" gives
        // "my%20file%231.txt".
        if (IsUnreserved(ch) || ch == '/') {
            strUrl += c;
        } else {
            strUrl += '%';
            strUrl += kHex[ch >> 4];
            strUrl += kHex[ch & 0x0F];
        }
    }
    if (bCompressed) strUrl += kCompressedSuffix;
    return strUrl;
}

std::int64_t CFetchThread::ParseContentLength(const std::string& strText) {
    std::size_t i = 0;
    while (i < strText.size() && (strText[i] == ' ' || (strText[i] >= '\t' && strText[i] <= '\r')))
        ++i;
    bool bNegative = false;
    if (i < strText.size() && (strText[i] == '+' || strText[i] == '-')) {
        bNegative = strText[i] == '-';
        ++i;
    }
    const std::int64_t nLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t nValue = 0;
    for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i) {
        const int nDigit = strText[i] - '0';
        // Tests nValue * 10 + nDigit > nLimit without computing it: for "99999999999999999999999"
        // the nineteenth digit trips this and the result stays at the int64 maximum.
        if (nValue > (nLimit - nDigit) / 10) {
            nValue = nLimit;
            break;
        }
        nValue = nValue * 10 + nDigit;
    }
    return bNegative ? -nValue : nValue;
}

void CFetchThread::StartFetch(const std::string& strFileName, int bCompressed) {
    m_FileName = strFileName;
    AfxPostThreadMessage(m_nThreadID, WM_FETCH_START, bCompressed ? 1 : 0, 0);
}

void CFetchThread::TakeResult(std::string& strName, std::vector<unsigned char>& bytes) {
    strName = m_FileName;
    // Without a body, as before any download or after an earlier take, bytes is left alone;
    // strName is set regardless.
    if (!m_Stream) return;
    bytes = std::move(*m_Stream);
    m_Stream.reset();
}

BOOL CFetchThread::InitInstance() {
    try {
        m_Internet = AfxOpenHttpSession(kUserAgent, GetTimeouts());
    } catch (const std::exception&) {
        m_Internet.reset();
    }
    return m_Internet ? TRUE : FALSE;
}

int CFetchThread::ExitInstance() {
    // The request goes before the session it was opened from, and the body is freed, so a result
    // not taken by now is lost.
    m_Request.reset();
    m_Internet.reset();
    m_Stream.reset();
    return CWinThread::ExitInstance();
}

void CFetchThread::OnFetchStart(WPARAM wParam, LPARAM) {
    bool bOk = false;
    try {
        std::int64_t nAnnounced = 0;
        bOk = OpenRequest(wParam != 0 ? 1 : 0, nAnnounced);
        if (bOk) bOk = ReadBody(nAnnounced);
    } catch (const std::exception&) {
        // Out of memory while building the URL or storing the body.
        bOk = false;
    }
    m_Request.reset();
    Notify(WM_FETCH_DONE, bOk ? 1 : 0, 0);
}

bool CFetchThread::SetStateUnlessAbandoned(std::int32_t nState) {
    std::int32_t nOld = m_State.load();
    // compare_exchange_weak reloads nOld on failure, so a spurious failure retries and a
    // concurrent 1 from the owner ends the loop with false.
    while (nOld != 1) {
        if (m_State.compare_exchange_weak(nOld, nState)) return true;
    }
    return false;
}

void CFetchThread::Notify(UINT message, WPARAM wParam, LPARAM lParam) {
    // Checked on every post, so an owner setting 1 mid-download silences the rest, WM_FETCH_DONE
    // included.
    if (m_NotifyWnd == nullptr || m_State.load() == 1) return;
    AfxPostMessage(m_NotifyWnd, message, wParam, lParam);
}

bool CFetchThread::OpenRequest(int bCompressed, std::int64_t& nAnnounced) {
    // Example: a 700-byte name copies 511 bytes and the terminator goes in slot 511.
    const std::size_t nCopy = std::min(m_FileName.size(), kFetchFileNameSize - 1);
    std::memcpy(g_FetchFileName, m_FileName.data(), nCopy);
    g_FetchFileName[nCopy] = '\0';

    // Dropping the last body first means a download that fails before the status check leaves
    // m_Stream null.
    m_Stream.reset();

    const std::string strUrl = BuildFetchUrl(m_BaseURL, m_FileName, bCompressed != 0);

    const std::uint32_t t0 = AfxGetTickCount();
    m_Request = m_Internet->OpenUrl(strUrl);
    const std::uint32_t t1 = AfxGetTickCount();
    const std::uint32_t nElapsed = AfxElapsedTicks(t0, t1);

    // The open handle, if any, is closed by OnFetchStart.
    if ((nElapsed > kSlowOpenMs && m_HasAlternative != 0) || m_State.load() == 1) {
        // A slow open with an alternative abandons even when the request succeeded; an owner's
        // earlier 1 is simply written again.
        m_State = 1;
        return false;
    }
    // A failed open abandons only with an alternative; otherwise -1 or 0 becomes 0 and the thread
    // stays usable.
    if (!m_Request) {
        if (m_HasAlternative != 0) {
            m_State = 1;
        } else {
            SetStateUnlessAbandoned(0);
        }
        return false;
    }
    // The owner may have abandoned the thread while the open was pending.
    if (!SetStateUnlessAbandoned(0)) return false;

    std::uint32_t nStatus = 0;
    if (!m_Request->QueryStatusCode(nStatus) || nStatus != kExpectedStatus) return false;

    // From here on a failure leaves an empty, non-null m_Stream.
    m_Stream = std::make_unique<std::vector<unsigned char>>();

    std::string strLength;
    if (!m_Request->QueryContentLength(strLength)) return false;
    nAnnounced = ParseContentLength(strLength);

    // The whole body is kept in memory: take its room at once rather than
    // growing chunk by chunk. A length that cannot be had fails here.
    if (nAnnounced > 0) {
        // Checked before reserve because a parsed length can be near the int64 maximum; reserve
        // may still throw, which fails the download too.
        if (static_cast<std::uint64_t>(nAnnounced) > m_Stream->max_size()) return false;
        try {
            m_Stream->reserve(static_cast<std::size_t>(nAnnounced));
        } catch (const std::exception&) {
            return false;
        }
    }

    // The receiver reads the shared buffer at dispatch, by which time a later start on any fetch
    // thread may have rewritten it.
    Notify(WM_FETCH_LENGTH, reinterpret_cast<WPARAM>(g_FetchFileName), ToMessageLength(nAnnounced));
    return true;
}

bool CFetchThread::ReadBody(std::int64_t nAnnounced) {
    std::array<unsigned char, kChunkBytes> chunk;
    std::int64_t nTotal = 0;
    for (;;) {
        std::size_t nRead = 0;
        if (!m_Request->ReadFile(chunk.data(), chunk.size(), nRead)) return false;

        std::uint32_t nStatus = 0;
        if (!m_Request->QueryStatusCode(nStatus) || nStatus != kExpectedStatus) return false;

        if (nRead == 0) break;
        nRead = std::min(nRead, chunk.size());
        m_Stream->insert(m_Stream->end(), chunk.data(), chunk.data() + nRead);
        nTotal += static_cast<std::int64_t>(nRead);
        Notify(WM_FETCH_PROGRESS, reinterpret_cast<WPARAM>(m_FileName.c_str()),
               ToMessageLength(nTotal));
        // More than announced: failed already, and nothing to keep reading for.
        if (nTotal > nAnnounced) return false;
    }
    // The closing progress repeats the last total; for an empty body it is the only one, with 0.
    Notify(WM_FETCH_PROGRESS, reinterpret_cast<WPARAM>(m_FileName.c_str()),
           ToMessageLength(nTotal));
    // A body shorter or longer than announced is a failed transfer.
    return nTotal == nAnnounced;
}
