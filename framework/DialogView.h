// What a dialog shows: the views that render its controls.
//
// A dialog reports every change of its window and controls to its view, on
// the dialog's thread. The POSIX views print to the terminal or to a log, or
// record the changes for tests; the Win32 backend drives real controls.
#pragma once

#include <memory>
#include <string>

#include "framework/Afx.h"
#include "framework/DialogTemplate.h"

class IDialogView {
public:
    virtual ~IDialogView() = default;

    // The window was created from the template / is being destroyed.
    virtual void OnCreate(const CDialogTemplate& tmpl) = 0;
    virtual void OnDestroy() = 0;
    virtual void SetCaption(const std::string& strCaption) = 0;
    virtual void SetControlText(int nId, const std::string& strText) = 0;
    virtual void EnableControl(int nId, bool bEnable) = 0;
    // PBM_SETRANGE32 / PBM_SETPOS.
    virtual void SetProgressRange(int nId, int nLower, int nUpper) = 0;
    virtual void SetProgressPos(int nId, int nPos) = 0;
    // Shows a modal message box with one OK button. Returns once the box is
    // shown; the caller keeps dispatching messages until IsMessageBoxOpen()
    // turns false. Returns the answer (IDOK).
    virtual int ShowMessageBox(const std::string& strCaption, const std::string& strText) = 0;
    virtual bool IsMessageBoxOpen() = 0;
};

// The platform's own view for a program's dialogs: on POSIX the console view
// of standard output (views/ConsoleView.h), on Win32 the real windows.
std::unique_ptr<IDialogView> AfxMakePlatformView();

// The view used by dialogs that were given none: installed by the program
// (a terminal or plain view on POSIX). Null means a silent view.
IDialogView* AfxGetDefaultView();
void AfxSetDefaultView(IDialogView* pView);
