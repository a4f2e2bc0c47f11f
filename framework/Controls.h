// Controls of a dialog, as a model: each change goes to the dialog's view.
//
// A control member is attached to its control by the first data exchange
// (DDX_Control); before that, calls on it do nothing.
#pragma once

#include "framework/Afx.h"

class CDialog;

class CControl {
public:
    void Attach(CDialog* pOwner, int nId) {
        m_pOwner = pOwner;
        m_nId = nId;
    }
    bool IsAttached() const { return m_pOwner != nullptr; }
    int GetDlgCtrlID() const { return m_nId; }

protected:
    CDialog* m_pOwner = nullptr;
    int m_nId = 0;
};

class CButton : public CControl {
public:
    BOOL EnableWindow(BOOL bEnable = TRUE);
};

class CProgressCtrl : public CControl {
public:
    // PBM_SETRANGE32 (wParam lower, lParam upper) and PBM_SETPOS (wParam pos);
    // other messages are ignored.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void SetRange32(int nLower, int nUpper) {
        SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
    }
    int SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos))); }
};
