/*
 * Default window behaviour: a message nothing handles goes to DefWindowProc, which returns 0. The
 * handle is registered once and unregistered on destroy or deletion.
 */
#include "framework/Wnd.h"

CWnd::~CWnd() {
    if (m_hWnd) AfxUnregisterWindow(m_hWnd);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    *pResult = DefWindowProc(message, wParam, lParam);
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

void CWnd::CreateHandle() {
    if (!m_hWnd) m_hWnd = AfxRegisterWindow(this);
}

void CWnd::DestroyHandle() {
    if (!m_hWnd) return;
    LRESULT result = 0;
    // WM_DESTROY is handled while the handle is still registered, so its handler can still post to
    // the window and kill its timers.
    OnWndMsg(WM_DESTROY, 0, 0, &result);
    AfxUnregisterWindow(m_hWnd);
    m_hWnd = nullptr;
}
