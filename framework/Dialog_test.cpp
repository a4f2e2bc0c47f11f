/*
 * Tests CDialog's modal run against a recording view. CProbeDlg posts itself a message from
 * OnInitDialog and shows a message box from that handler. It arranges for a second message to be
 * posted when the box is answered, which checks that the box keeps dispatching and that DoModal
 * returns EndDialog's code after the destroy. CQuietDlg posts one keyboard or system message to
 * itself, with a timer as a backstop, to check each default's end code. The last test shows a
 * message box outside any dialog, through the default view and title.
 */
#include "framework/Dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/MessageMap.h"
#include "framework/views/RecordingView.h"

namespace {

// Controls 5 to 7 are the ones the probe's DDX addresses, and 5 is also the status line; the id 77
// and the caption come back in the Create event.
const CDialogTemplate kTemplate{77, "Probe", 100, 50, "MS Shell Dlg", 8, true, false, false,
                                {{5, EControlKind::StaticText, "Label", 0, 0, 10, 10},
                                 {6, EControlKind::ProgressBar, "", 0, 10, 10, 10},
                                 {7, EControlKind::PushButton, "Go", 0, 20, 10, 10}},
                                5};

class CProbeDlg : public CDialog {
public:
    CProbeDlg() : CDialog(kTemplate) { SetView(&m_view); }

    // Calls the base first so that DDX attaches m_bar and m_btn; the range, position and enable
    // calls after it reach the view as the Range, Pos and Enable events.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_vecLog.push_back("init");
        m_bar.SetRange32(0, 10);
        m_bar.SetPos(4);
        m_btn.EnableWindow(FALSE);
        // Posted, not handled at once, so OnFirst runs from the modal loop after initialisation
        // has finished.
        PostMessage(WM_USER + 1);
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, 6, m_bar);
        DDX_Control(pDX, 7, m_btn);
        DDX_Text(pDX, 5, m_strLabel);
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        static const CMessageMap<CProbeDlg> map = CMessageMap<CProbeDlg>()
                                                      .Message(WM_USER + 1, &CProbeDlg::OnFirst)
                                                      .Message(WM_USER + 2, &CProbeDlg::OnSecond)
                                                      .Command(7, &CProbeDlg::OnGo)
                                                      .Message(WM_DESTROY, &CProbeDlg::OnDestroy);
        if (map.Dispatch(*this, message, wParam, lParam, pResult)) return TRUE;
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    }
    LRESULT OnFirst(WPARAM, LPARAM) {
        m_vecLog.push_back("first");
        // The box is answered after the second message was dispatched.
        m_view.OnNextMessageBox([this](const std::string&) { PostMessage(WM_USER + 2, 42); });
        // The expected log order shows OnSecond running while this call is still open, so "second
        // 42" comes before "box closed".
        AfxMessageBox("Hello");
        m_vecLog.push_back("box closed");
        // The code 5 is what DoModal returns; WM_DESTROY then reaches OnDestroy through the map
        // and logs "destroy".
        EndDialog(5);
        return 0;
    }
    LRESULT OnSecond(WPARAM wParam, LPARAM) {
        m_vecLog.push_back("second " + std::to_string(wParam));
        return 0;
    }
    void OnGo() { m_vecLog.push_back("go"); }
    void OnDestroy() { m_vecLog.push_back("destroy"); }

    CRecordingView m_view;
    CProgressCtrl m_bar;
    CButton m_btn;
    std::string m_strLabel = "Ready";
    std::vector<std::string> m_vecLog;
};

TEST(Dialog, ModalRunReturnsTheEndCodeAndTheMessageBoxKeepsDispatching) {
    CProbeDlg dlg;
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.m_vecLog,
              (std::vector<std::string>{"init", "first", "second 42", "box closed", "destroy"}));
    // DDX_Text produces the Text event before the control calls in OnInitDialog, and Enable
    // carries 0 for FALSE.
    const std::vector<CViewEvent> expected = {
        {CViewEvent::Create, 77, "Probe"},
        {CViewEvent::Text, 5, "Ready"},
        {CViewEvent::Range, 6, "", 0, 10},
        {CViewEvent::Pos, 6, "", 4},
        {CViewEvent::Enable, 7, "", 0},
        {CViewEvent::MessageBox, 0, "Hello"},
        {CViewEvent::Destroy, 0, ""},
    };
    EXPECT_EQ(dlg.m_view.Events(), expected);
    // DoModal leaves the handle null once it has destroyed the window.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

// Keyboard and system commands reach the base dialog's defaults.
class CQuietDlg : public CDialog {
public:
    explicit CQuietDlg(MSG msg) : CDialog(kTemplate), m_msg(msg) { SetView(&m_view); }
    BOOL OnInitDialog() override {
        // The handle exists only once DoModal has created it, so the target is filled in here;
        // PreTranslateMessage takes keys only for this handle.
        m_msg.hwnd = m_hWnd;
        AfxPostMessage(m_hWnd, m_msg.message, m_msg.wParam, m_msg.lParam);
        // If the posted message triggers no default, as for the 'A' key, the 1 ms timer ends the
        // run with 99.
        SetTimer(1, 1);  // ends the run if the message did not
        return TRUE;
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        if (message == WM_TIMER) {
            KillTimer(1);
            EndDialog(99);
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    }
    MSG m_msg;
    CRecordingView m_view;
};

TEST(Dialog, DefaultKeyboardAndSystemCommands) {
    struct Case {
        UINT message;
        WPARAM wParam;
        int nExpected;
    } cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, IDCANCEL}, {WM_KEYDOWN, VK_RETURN, IDOK},
        {WM_SYSCOMMAND, SC_CLOSE, IDCANCEL}, {WM_COMMAND, IDCANCEL, IDCANCEL},
        {WM_KEYDOWN, 'A', 99},
    };
    // SC_CLOSE ends through a posted WM_CLOSE and then OnCancel; WM_COMMAND with IDCANCEL cancels
    // directly. Each case gets a fresh dialog.
    for (const Case& c : cases) {
        CQuietDlg dlg(MSG{nullptr, c.message, c.wParam, 0});
        EXPECT_EQ(dlg.DoModal(), c.nExpected) << c.message << " " << c.wParam;
    }
}

TEST(Dialog, MessageBoxOutsideADialogUsesTheDefaultView) {
    CRecordingView view;
    AfxSetDefaultView(&view);
    AfxSetAppTitle("Probe App");
    EXPECT_EQ(AfxMessageBox("Outside"), IDOK);
    // The globals are reset before the checks, so the default pointer does not outlive the local
    // view.
    AfxSetDefaultView(nullptr);
    AfxSetAppTitle("");
    EXPECT_EQ(view.MessageBoxes(), std::vector<std::string>{"Outside"});
    EXPECT_EQ(view.m_strMessageBoxCaption, "Probe App");
}

}  // namespace
