// A dialog's window template as data: what a resource template holds.
//
// The Win32 backend builds the real dialog from it; the POSIX views read the
// caption and the control texts from it.
#pragma once

#include <string>
#include <vector>

#include "framework/Afx.h"

enum class EControlKind { StaticText, GroupBox, PushButton, ProgressBar };

struct CControlTemplate {
    int nId;             // -1 for a control nobody addresses
    EControlKind kind;
    std::string strText;
    int x, y, cx, cy;    // dialog units
    DWORD dwStyle = 0;   // extra Win32 styles beyond the kind's usual ones
};

struct CDialogTemplate {
    UINT nId;
    std::string strCaption;
    int cx, cy;          // dialog units
    std::string strFont;
    int nPointSize;
    bool bVisible;       // WS_VISIBLE
    bool bSystemMenu;    // WS_SYSMENU
    bool bAppWindow;     // WS_EX_APPWINDOW: a taskbar button of its own
    std::vector<CControlTemplate> vecControls;
    // The control that carries the dialog's status line, for views that log
    // only what matters; -1 when there is none.
    int nStatusLineId = -1;

    const CControlTemplate* FindControl(int nControlId) const {
        for (const CControlTemplate& c : vecControls) {
            if (c.nId == nControlId) return &c;
        }
        return nullptr;
    }
};
