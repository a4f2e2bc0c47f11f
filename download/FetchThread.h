// A fetch thread: a worker with its own message queue that downloads one HTTP
// URL at a time into memory and reports to a window by posted messages.
//
// Protocol (all window messages are posted to m_NotifyWnd, only when it is
// set; the result of posting is ignored):
//   WM_FETCH_START  (thread message, to the fetch thread) wParam 1: fetch the
//                   name + ".zgz", 0: the name as it is. Posted by StartFetch.
//   WM_FETCH_LENGTH wParam: address of g_FetchFileName; lParam: the announced
//                   Content-Length (atol rules, 32-bit). Once per download,
//                   before any body byte is read.
//   WM_FETCH_PROGRESS wParam: address of m_FileName's text; lParam: running
//                   total. After each chunk (at most 4096 bytes) and once more
//                   at the end of the body with the same total.
//   WM_FETCH_DONE   wParam 1: the whole body is in m_Stream; 0: failed.
//                   Once per download, unless m_State is 1: then nothing.
//   WM_QUIT         (thread message) ends the loop once the download in
//                   progress has ended.
//
// A download succeeds only with status 200, a Content-Length header and a
// body of exactly the announced length.
//
// m_State: -1 no download answered yet; 0 the last open succeeded in time;
// 1 abandoned (final): every later download ends without any message. An open
// that takes more than 2000 ms, or fails, while m_HasAlternative is set
// abandons the thread.
//
// Ownership: the creator (CRenovaURL) owns the object, posts WM_QUIT, waits
// for the thread (WaitForThread) and then deletes it. The thread owns its HTTP
// session, its request and the body buffer (m_Stream).
//
// Threads: StartFetch, TakeResult and the settings of m_BaseURL, m_NotifyWnd
// and m_HasAlternative are for the owner's thread, made before the
// WM_FETCH_START they apply to; the rest runs on the fetch thread. m_State is
// the one value both sides write. No exception leaves the thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/HttpTransport.h"
#include "framework/Afx.h"
#include "framework/MessageMap.h"
#include "framework/WinThread.h"

// NUL-terminated copy of the file name of the most recent download start by
// any fetch thread of the process; its address is WM_FETCH_LENGTH's wParam.
// Names of 512 bytes or more are cut to the first 511 bytes.
constexpr std::size_t kFetchFileNameSize = 512;
extern char g_FetchFileName[kFetchFileNameSize];

class CFetchThread : public CWinThread {
public:
    static constexpr const char* kUserAgent = "Quarn_Folim_ZVT";
    static constexpr std::size_t kChunkBytes = 4096;
    // An open slower than this abandons a thread that has an alternative.
    static constexpr std::uint32_t kSlowOpenMs = 2000;
    static constexpr std::uint32_t kExpectedStatus = 200;
    static constexpr const char* kCompressedSuffix = ".zgz";
    // Longest wait for a connection, and longest time without a byte.
    static constexpr std::uint32_t kConnectTimeoutMs = 60000;
    static constexpr std::uint32_t kIdleTimeoutMs = 30000;

    CFetchThread() = default;
    // Stops and waits for a thread its owner forgot to wait for.
    ~CFetchThread() override;

    // Owner's thread: stores the name and posts WM_FETCH_START (wParam 1 when
    // bCompressed is non-zero). A failed post goes unnoticed.
    void StartFetch(const std::string& strFileName, int bCompressed);
    // Owner's thread, after WM_FETCH_DONE with 1: strName gets m_FileName and
    // bytes gets the body. The body is moved out, not copied: m_Stream is
    // released, and a second call leaves bytes as it is (like a call before
    // any download).
    void TakeResult(std::string& strName, std::vector<unsigned char>& bytes);

    // Fetch thread.
    BOOL InitInstance() override;
    int ExitInstance() override;
    BOOL OnThreadMessage(const MSG& msg) override;
    void OnFetchStart(WPARAM wParam, LPARAM lParam);

    static const CMessageMap<CFetchThread>& GetMessageMap();

    // The URL of a download: strBase + "/" + the escaped name (+ ".zgz").
    // Backslashes in the name become '/', and every byte of the name other
    // than A-Z a-z 0-9 - . _ ~ and '/' is percent-encoded; strBase stays as
    // given (a base ending in '/' gives a double slash).
    static std::string BuildFetchUrl(const std::string& strBase, const std::string& strName,
                                     bool bCompressed);
    // A Content-Length text as atol reads it (leading blanks, optional sign,
    // digits up to the first other character; 0 without digits), saturated
    // instead of overflowing.
    static std::int64_t ParseContentLength(const std::string& strText);

    // The time-outs of sessions opened from now on (tests shorten them);
    // Reset restores kConnectTimeoutMs and kIdleTimeoutMs. Any thread.
    static void SetTimeouts(const CHttpTimeouts& timeouts);
    static void ResetTimeouts();
    static CHttpTimeouts GetTimeouts();

    std::unique_ptr<CHttpSession> m_Internet;
    std::unique_ptr<CHttpRequest> m_Request;
    HWND m_NotifyWnd = nullptr;
    std::string m_BaseURL;
    std::string m_FileName;
    // The body of the last download; null when there is none.
    std::unique_ptr<std::vector<unsigned char>> m_Stream;
    std::int32_t m_HasAlternative = 0;
    std::atomic<std::int32_t> m_State{-1};

private:
    // Opens the URL and checks status and length; nAnnounced gets the
    // announced length. False on any failure or when abandoned.
    bool OpenRequest(int bCompressed, std::int64_t& nAnnounced);
    // Reads the body into m_Stream; false on a failed read, a status other
    // than 200 or a body whose length differs from nAnnounced.
    bool ReadBody(std::int64_t nAnnounced);
    // Sets m_State to nState unless it is 1 already; false when it was 1.
    bool SetStateUnlessAbandoned(std::int32_t nState);
    // Posts to m_NotifyWnd when it is set and the thread is not abandoned.
    void Notify(UINT message, WPARAM wParam, LPARAM lParam);
};
