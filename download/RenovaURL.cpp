#include "download/RenovaURL.h"

#include <exception>
#include <utility>

#include "framework/Messaging.h"
#include "framework/Text.h"
#include "framework/WinThread.h"

namespace {

const char kHttp[] = "http://";
const char kHttps[] = "https://";

bool StartsWithNoCase(const std::string& strText, const std::string& strPrefix) {
    return AfxCompareNoCaseN(strText, strPrefix, strPrefix.size()) == 0;
}

}  // namespace

CRenovaURL::~CRenovaURL() {
    // Let the current thread wind down while the retired ones are waited for.
    if (m_pCurrent) AfxPostThreadMessage(m_pCurrent->m_nThreadID, WM_QUIT, 0, 0);
    WaitForRetiredThreads();
    for (CFetchThread* pThread : m_RetiredThreads) delete pThread;
    m_RetiredThreads.clear();
    if (m_pCurrent) {
        m_pCurrent->WaitForThread();
        delete m_pCurrent;
        m_pCurrent = nullptr;
    }
}

void CRenovaURL::WaitForRetiredThreads() {
    for (CFetchThread* pThread : m_RetiredThreads) pThread->WaitForThread();
}

std::string CRenovaURL::BuildBaseURL(const std::string& strEntry) {
    if (StartsWithNoCase(strEntry, kHttp) || StartsWithNoCase(strEntry, kHttps)) return strEntry;
    return kHttp + strEntry;
}

CFetchThread* CRenovaURL::SwitchServer(HWND hNotifyWnd,
                                       const std::vector<std::string>& lstServers) {
    if (m_pCurrent) {
        CFetchThread* pOld = m_pCurrent;
        m_pCurrent = nullptr;
        AfxPostThreadMessage(pOld->m_nThreadID, WM_QUIT, 0, 0);
        try {
            m_RetiredThreads.push_back(pOld);
        } catch (const std::exception&) {
            // No room to keep it: wait for it now instead of later.
            pOld->WaitForThread();
            delete pOld;
        }
    }
    ++m_ServerIndex;
    if (m_ServerIndex < 0 || static_cast<std::size_t>(m_ServerIndex) >= lstServers.size()) {
        return nullptr;
    }
    try {
        std::string strBaseURL = BuildBaseURL(lstServers[m_ServerIndex]);
        m_pCurrent = AfxBeginThread<CFetchThread>();
        if (!m_pCurrent) return nullptr;
        // Read by the thread only after its first WM_FETCH_START.
        m_pCurrent->m_BaseURL = std::move(strBaseURL);
        m_pCurrent->m_NotifyWnd = hNotifyWnd;
    } catch (const std::exception&) {
        // Out of memory before the thread existed.
        m_pCurrent = nullptr;
    }
    return m_pCurrent;
}
