// A window: the target of posted messages and timers.
//
// A CWnd belongs to the thread that created it. Handlers run on that thread,
// from its message loop. The object does not own its view or children.
#pragma once

#include <string>

#include "framework/Afx.h"
#include "framework/Messaging.h"

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }

    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return AfxPostMessage(m_hWnd, message, wParam, lParam);
    }
    UINT_PTR SetTimer(UINT_PTR nIdEvent, UINT nElapse) { return AfxSetTimer(m_hWnd, nIdEvent, nElapse); }
    BOOL KillTimer(UINT_PTR nIdEvent) { return AfxKillTimer(m_hWnd, nIdEvent); }

    // Sees every message taken for this window before it is dispatched;
    // TRUE means handled (not dispatched).
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Routes a message to its handler; TRUE when a handler took it.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    HWND m_hWnd = nullptr;

protected:
    // Makes the window exist (registers its handle on the calling thread).
    void CreateHandle();
    // Ends the window: WM_DESTROY is handled, then the handle goes away.
    void DestroyHandle();
    // Default processing of a message nothing else took.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
};
