// The server URL list walk and the fetch threads it produces.
//
// SwitchServer retires the current fetch thread (posts WM_QUIT to it and keeps
// it in m_RetiredThreads) and starts a new one for the next entry of the URL
// list. The index only moves forward; past the end there is no thread.
//
// Scheme: an entry that starts with "http://" or "https://" (any letter case)
// is used as it is; any other entry, including one with another scheme, gets
// "http://" in front. Nothing is trimmed.
//
// Ownership: this object owns every fetch thread it started, the current one
// included; callers keep plain pointers that are valid as long as this object
// lives. The URL list behind m_pURLs belongs to the update dialog. The
// destructor posts WM_QUIT to the current thread, waits without a time limit
// for every thread (retired ones oldest first) and frees them all, so no fetch
// thread outlives this object.
//
// Thread: everything runs on the owner's (update dialog's) thread. Nothing
// throws.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "download/FetchThread.h"
#include "framework/Afx.h"

class CRenovaURL {
public:
    CRenovaURL() = default;
    virtual ~CRenovaURL();
    CRenovaURL(const CRenovaURL&) = delete;
    CRenovaURL& operator=(const CRenovaURL&) = delete;

    // Retires the current thread and returns a new one for the next entry of
    // lstServers, with m_BaseURL and m_NotifyWnd set (m_HasAlternative is the
    // caller's). Null past the end of the list, or when no thread could be
    // started; m_pCurrent is then null too.
    CFetchThread* SwitchServer(HWND hNotifyWnd, const std::vector<std::string>& lstServers);

    // Waits, without a time limit, for every retired thread to end, oldest
    // first. Threads that have ended are passed over at once.
    void WaitForRetiredThreads();

    // The base URL for a URL list entry (scheme rule above).
    static std::string BuildBaseURL(const std::string& strEntry);

    // Position in the URL list of the most recently started thread's server.
    std::int32_t m_ServerIndex = -1;
    // The update dialog's URL list (not owned); set before the first switch.
    const std::vector<std::string>* m_pURLs = nullptr;
    // Threads told to quit, oldest first; owned, freed by the destructor.
    std::list<CFetchThread*> m_RetiredThreads;
    // The most recently started thread (owned), or null.
    CFetchThread* m_pCurrent = nullptr;
};
