/*
 * Checks that each stop signal ends a modal dialog. The dialog signals its own process when it
 * starts, the router posts command 1003 to the main window, and the dialog ends with that id.
 */
#include "framework/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "framework/Dialog.h"
#include "framework/WinApp.h"
#include "framework/views/RecordingView.h"

namespace {

const CDialogTemplate kTemplate{1, "", 10, 10, "MS Shell Dlg", 8, true, false, false, {}, -1};

// Ends with the stop command's id; sends itself each signal in turn.
class CSignalDlg : public CDialog {
public:
    explicit CSignalDlg(int nSignal) : CDialog(kTemplate), m_nSignal(nSignal) { SetView(&m_view); }
    BOOL OnInitDialog() override {
        ::kill(::getpid(), m_nSignal);
        return TRUE;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == WM_COMMAND && wParam == 1003) {
            EndDialog(1003);
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    }
    int m_nSignal;
    CRecordingView m_view;
};

TEST(StopSignals, ReachTheMainWindowAsTheStopCommand) {
    CWinApp app("probe");
    CStopSignalRouter router(1003);
    int nTaken = 0;
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        CSignalDlg dlg(nSignal);
        // The dialog is made the main window so that the router's post reaches it.
        app.m_pMainWnd = &dlg;
        EXPECT_EQ(dlg.DoModal(), 1003) << nSignal;
        app.m_pMainWnd = nullptr;
        // Exactly one signal is counted per dialog.
        EXPECT_EQ(router.SignalsTaken(), ++nTaken);
    }
    // No main window is left once the loop clears it.
    EXPECT_EQ(AfxGetMainWindowHandle(), nullptr);
}

}  // namespace
