// The platform view on Win32: real dialog boxes on a (virtual) screen, built
// from the templates, driven by the framework, and answering clicks, keys and
// the close command through the CDialog. Every wait is bounded.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/Dialog.h"
#include "framework/MessageMap.h"
#include "framework/win32/Win32DialogTemplate.h"
#include "testsupport/win32/ProgramDriver.h"

namespace {

// Control ids shared by the template, the data exchange and the message map. The template's two
// other controls take -1, and the first test expects GetDlgCtrlID to read them back as 0xFFFF.
constexpr int kLabel = 5;
constexpr int kBar = 6;
constexpr int kGo = 7;
// OnInitDialog posts this so that each test's step starts from inside the running modal loop.
constexpr UINT WM_PROBE = WM_USER + 1;

// Every test builds its box from this template, and only bVisible changes between them. The last
// test uses the invisible case. Geometry is in dialog units, and the controls are listed in the
// order the first test expects to find them as child windows.
CDialogTemplate ProbeTemplate(bool bVisible) {
    return CDialogTemplate{77,
                           "Probe",
                           200,
                           80,
                           "MS Shell Dlg",
                           8,
                           bVisible,
                           false,
                           true,
                           {{kLabel, EControlKind::StaticText, "Label", 10, 10, 100, 8},
                            {kBar, EControlKind::ProgressBar, "", 10, 22, 120, 14},
                            {kGo, EControlKind::PushButton, "Go", 140, 8, 50, 15},
                            {-1, EControlKind::GroupBox, "", 5, 40, 150, 30},
                            {-1, EControlKind::StaticText, "Centred", 10, 50, 100, 8, SS_CENTER}},
                           kLabel};
}

// The calling thread's dialog box on the screen (class "#32770"), or null.
HWND FindBox() {
    // The callback fills this through lParam. It stays null when no window of the calling thread
    // has the dialog class.
    HWND hFound = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hWnd, Win32LPARAM lParam) -> BOOL {
            // The dialog class name is six characters, so 32 bytes is enough to compare it in
            // full.
            char szClass[32] = {};
            ::GetClassNameA(hWnd, szClass, sizeof szClass);
            if (std::string(szClass) != "#32770") return TRUE;
            *reinterpret_cast<HWND*>(lParam) = hWnd;
            // Returning FALSE stops the enumeration at the first matching window.
            return FALSE;
        },
        reinterpret_cast<Win32LPARAM>(&hFound));
    return hFound;
}

// These are fixed buffers, so the API truncates any longer class name or window text to fit.
std::string ClassOf(HWND hWnd) {
    char szClass[64] = {};
    ::GetClassNameA(hWnd, szClass, sizeof szClass);
    return szClass;
}

std::string TextOf(HWND hWnd) {
    char szText[256] = {};
    ::GetWindowTextA(hWnd, szText, sizeof szText);
    return szText;
}

// A dialog on the platform view that runs a test step once it is shown and
// records what reaches it.
class CProbeDlg : public CDialog {
public:
    // m_pView owns the view, and SetView only gets its raw pointer, so the view lives exactly as
    // long as the dialog.
    explicit CProbeDlg(const CDialogTemplate& tmpl)
        : CDialog(tmpl), m_pView(AfxMakePlatformView()) {
        SetView(m_pView.get());
    }

    BOOL OnInitDialog() override {
        // The caption set after the base's initialisation is the one the message box test later
        // finds as its owner's caption.
        CDialog::OnInitDialog();
        SetWindowText("Probe caption");
        // This runs inside initialisation, before the posted probe. The invisible-template test
        // uses it to look at the box before it is shown.
        if (m_onInit) m_onInit(*this);
        // Posting instead of calling the hook directly defers the step until the modal loop is
        // pumping. Clicks, posted keys, message boxes and timers then behave as they would for a
        // user.
        PostMessage(WM_PROBE);
        SetTimer(1, 10000);  // ends a run that nothing else ends
        return TRUE;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kBar, m_bar);
        DDX_Control(pDX, kGo, m_btn);
        DDX_Text(pDX, kLabel, m_strLabel);
    }
    BOOL PreTranslateMessage(MSG* pMsg) override {
        // Only key presses that travel through the queue and the pumping loop land here. The
        // escape and enter rows post theirs for that reason, while the click is sent and leaves
        // this empty.
        if (pMsg->message == WM_KEYDOWN) m_vecKeys.push_back(pMsg->wParam);
        return CDialog::PreTranslateMessage(pMsg);
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
        // Commands are logged before any handler runs. This way the ones the map handles (Go) and
        // the ones it leaves to the base (IDOK, IDCANCEL, SC_CLOSE) are all seen.
        if (message == WM_SYSCOMMAND || message == WM_COMMAND) {
            m_vecCommands.push_back(MSG{m_hWnd, message, wParam, lParam});
        }
        // A function-local static: it is built once, on the first message, and shared by every
        // CProbeDlg.
        static const CMessageMap<CProbeDlg> map = CMessageMap<CProbeDlg>()
                                                      .Message(WM_PROBE, &CProbeDlg::OnProbe)
                                                      .Command(kGo, &CProbeDlg::OnGo)
                                                      .Message(WM_TIMER, &CProbeDlg::OnTimer);
        if (map.Dispatch(*this, message, wParam, lParam, pResult)) return TRUE;
        return CDialog::OnWndMsg(message, wParam, lParam, pResult);
    }
    LRESULT OnProbe(WPARAM, LPARAM) {
        if (m_onProbe) m_onProbe(*this);
        return 0;
    }
    // Ends the run with kGo, which the click row expects as DoModal's result.
    void OnGo() {
        m_vecLog.push_back("go");
        EndDialog(kGo);
    }
    // With no hook, every timer, the ten-second guard included, ends the run with -2. No test
    // expects that result, so a step that never ends the dialog fails instead of hanging.
    void OnTimer(WPARAM nId) {
        if (m_onTimer) {
            m_onTimer(*this, nId);
        } else {
            EndDialog(-2);
        }
    }

    std::unique_ptr<IDialogView> m_pView;
    CProgressCtrl m_bar;
    CButton m_btn;
    std::string m_strLabel = "Ready";
    // Optional test hooks: m_onInit runs during OnInitDialog, m_onProbe on WM_PROBE, and m_onTimer
    // replaces the default ending for every timer.
    std::function<void(CProbeDlg&)> m_onInit;
    std::function<void(CProbeDlg&)> m_onProbe;
    std::function<void(CProbeDlg&, WPARAM)> m_onTimer;
    std::vector<std::string> m_vecLog;
    std::vector<WPARAM> m_vecKeys;
    std::vector<MSG> m_vecCommands;
};

// What the first test records about each child window while the box is alive. rc is in the box's
// client coordinates.
struct CControlFacts {
    int nId;
    std::string strClass;
    std::string strText;
    Win32DWORD dwStyle;
    RECT rc;
};

TEST(Win32DialogView, TheBoxIsBuiltFromTheTemplate) {
    const CDialogTemplate tmpl = ProbeTemplate(true);
    CProbeDlg dlg(tmpl);
    HWND hBox = nullptr;
    Win32DWORD dwStyle = 0, dwExStyle = 0;
    RECT rcClient = {}, rcExpected = {};
    LOGFONTA font = {};
    std::vector<CControlFacts> vecControls;
    std::vector<RECT> vecExpected;
    // Everything is read inside the probe, because the box and its children are destroyed once
    // DoModal returns. The checks below then work on the copies.
    dlg.m_onProbe = [&](CProbeDlg& d) {
        hBox = FindBox();
        ASSERT_NE(hBox, nullptr);
        dwStyle = static_cast<Win32DWORD>(::GetWindowLongA(hBox, GWL_STYLE));
        dwExStyle = static_cast<Win32DWORD>(::GetWindowLongA(hBox, GWL_EXSTYLE));
        ::GetClientRect(hBox, &rcClient);
        // MapDialogRect turns the template's 200 by 80 dialog units into pixels using the box's
        // own font, so the client size is compared in pixels at any screen DPI.
        rcExpected = RECT{0, 0, tmpl.cx, tmpl.cy};
        ::MapDialogRect(hBox, &rcExpected);
        // WM_GETFONT returns the font the box actually uses. The checks below compare its height
        // with the template's 8-point size.
        HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(hBox, WM_GETFONT, 0, 0));
        ::GetObjectA(hFont, sizeof font, &font);
        // Children are walked in window order and compared with the template by index below, so
        // the controls must be created in template order.
        for (HWND hChild = ::GetWindow(hBox, GW_CHILD); hChild;
             hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
            // GetWindowRect gives screen coordinates. MapWindowPoints with two points converts
            // both corners into the box's client space, the same space MapDialogRect yields.
            CControlFacts facts{::GetDlgCtrlID(hChild),
                                ClassOf(hChild),
                                TextOf(hChild),
                                static_cast<Win32DWORD>(::GetWindowLongA(hChild, GWL_STYLE)),
                                {}};
            ::GetWindowRect(hChild, &facts.rc);
            ::MapWindowPoints(nullptr, hBox, reinterpret_cast<POINT*>(&facts.rc), 2);
            vecControls.push_back(facts);
        }
        for (const CControlTemplate& c : tmpl.vecControls) {
            // The template gives a size, so the far edges are added here. For example, the bar's
            // 10, 22, 120, 14 becomes left 10, top 22, right 130, bottom 36 before mapping to
            // pixels.
            RECT rc{c.x, c.y, c.x + c.cx, c.y + c.cy};
            ::MapDialogRect(hBox, &rc);
            vecExpected.push_back(rc);
        }
        // Result 1 lets DoModal's return value show that this step ended the run, not the guard
        // timer.
        d.EndDialog(1);
    };
    EXPECT_EQ(dlg.DoModal(), 1);

    EXPECT_EQ(dwStyle & (WS_POPUP | WS_CAPTION | WS_VISIBLE),
              static_cast<Win32DWORD>(WS_POPUP | WS_CAPTION | WS_VISIBLE));
    EXPECT_EQ(dwStyle & WS_SYSMENU, 0u);
    EXPECT_NE(dwStyle & DS_MODALFRAME, 0u);
    EXPECT_NE(dwExStyle & WS_EX_APPWINDOW, 0u);
    EXPECT_EQ(rcClient.right, rcExpected.right);
    EXPECT_EQ(rcClient.bottom, rcExpected.bottom);
    HDC hdc = ::GetDC(nullptr);
    const int nPixelsPerInch = ::GetDeviceCaps(hdc, LOGPIXELSY);
    ::ReleaseDC(nullptr, hdc);
    // A point size becomes a negative pixel height. At 96 pixels per inch, MulDiv(8, 96, 72)
    // rounds 10.67 to 11, so lfHeight must be -11.
    EXPECT_EQ(font.lfHeight, -::MulDiv(8, nPixelsPerInch, 72));
    EXPECT_EQ(font.lfWeight, 400);

    // dwMust holds the style bits that must all be set. The rows follow template order.
    const struct {
        int nId;
        const char* pszClass;
        const char* pszText;
        Win32DWORD dwMust;
    } kExpected[] = {
        {kLabel, "Static", "Ready", SS_LEFT},  // the data exchange set the text
        {kBar, "msctls_progress32", "", PBS_SMOOTH},
        {kGo, "Button", "Go", BS_PUSHBUTTON | WS_TABSTOP},
        {0xFFFF, "Button", "", BS_GROUPBOX},
        {0xFFFF, "Static", "Centred", SS_CENTER},
    };
    // An ASSERT, so that the indexed loop never reads past either array.
    ASSERT_EQ(vecControls.size(), std::size(kExpected));
    for (std::size_t i = 0; i < vecControls.size(); ++i) {
        SCOPED_TRACE(i);
        const CControlFacts& c = vecControls[i];
        EXPECT_EQ(c.nId, kExpected[i].nId);
        EXPECT_EQ(c.strClass, kExpected[i].pszClass);
        EXPECT_EQ(c.strText, kExpected[i].pszText);
        EXPECT_EQ(c.dwStyle & kExpected[i].dwMust, kExpected[i].dwMust);
        EXPECT_NE(c.dwStyle & WS_VISIBLE, 0u);
        EXPECT_EQ(c.rc.left, vecExpected[i].left);
        EXPECT_EQ(c.rc.top, vecExpected[i].top);
        EXPECT_EQ(c.rc.right, vecExpected[i].right);
        EXPECT_EQ(c.rc.bottom, vecExpected[i].bottom);
    }
    // BS_PUSHBUTTON is zero, so the masked check in the loop holds for any button kind. Comparing
    // the type bits pins the kind down.
    EXPECT_EQ(vecControls[2].dwStyle & BS_TYPEMASK, static_cast<Win32DWORD>(BS_PUSHBUTTON));
    // The bar's WS_BORDER is the template's (see Win32DialogTemplate_test.cpp):
    // the dialog manager and the control turn it into an edge of their own.
    // The box goes with the dialog.
    EXPECT_FALSE(::IsWindow(hBox));
    // This also shows that no other dialog of the thread outlived the run.
    EXPECT_EQ(FindBox(), nullptr);
}

TEST(Win32DialogView, ChangesReachTheControls) {
    const CDialogTemplate tmpl = ProbeTemplate(true);
    CProbeDlg dlg(tmpl);
    std::string strCaption, strLabel;
    BOOL bEnabled = TRUE;
    PBRANGE range = {};
    int nPos = -1;
    // Each change goes through the CDialog's wrappers, then is read back from the real controls
    // with the raw API while the box is still alive.
    dlg.m_onProbe = [&](CProbeDlg& d) {
        d.m_strLabel = "Download : a.bin, 4096";
        // FALSE pushes members out to the controls, so DDX_Text writes m_strLabel into the label.
        d.UpdateData(FALSE);
        d.m_btn.EnableWindow(FALSE);
        d.m_bar.SetRange32(0, 10000);
        d.m_bar.SetPos(4096);
        HWND hBox = FindBox();
        strCaption = TextOf(hBox);
        strLabel = TextOf(::GetDlgItem(hBox, kLabel));
        bEnabled = ::IsWindowEnabled(::GetDlgItem(hBox, kGo));
        HWND hBar = ::GetDlgItem(hBox, kBar);
        ::SendMessageA(hBar, PBM_GETRANGE, FALSE, reinterpret_cast<Win32LPARAM>(&range));
        nPos = static_cast<int>(::SendMessageA(hBar, PBM_GETPOS, 0, 0));
        d.EndDialog(1);
    };
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_EQ(strCaption, "Probe caption");
    EXPECT_EQ(strLabel, "Download : a.bin, 4096");
    EXPECT_FALSE(bEnabled);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 10000);
    EXPECT_EQ(nPos, 4096);
}

// What the user does to the box reaches the CDialog: a click as the button's
// command, keys through its PreTranslateMessage (and the dialog keys: Escape
// cancels, Enter accepts), and the caption's close command as WM_SYSCOMMAND.
TEST(Win32DialogView, ClicksKeysAndTheCloseCommandReachTheDialog) {
    // Each row acts on the live box. It then gives DoModal's expected result, the keys the
    // dialog's PreTranslateMessage must have seen, and the first command message it must have
    // received.
    const struct {
        const char* pszName;
        std::function<void(HWND hBox)> act;
        int nResult;
        std::vector<WPARAM> vecKeys;
        UINT nCommand;  // the first command message seen
        WPARAM nCommandParam;
    } kTable[] = {
        {"click",
         [](HWND hBox) { ::SendMessageA(::GetDlgItem(hBox, kGo), BM_CLICK, 0, 0); },
         kGo,
         {},
         WM_COMMAND,
         static_cast<WPARAM>(kGo)},
        {"escape",
         [](HWND hBox) { ::PostMessageA(::GetDlgItem(hBox, kGo), 0x0100, VK_ESCAPE, 0); },
         IDCANCEL,
         {VK_ESCAPE},
         WM_COMMAND,
         static_cast<WPARAM>(IDCANCEL)},
        {"enter",
         [](HWND hBox) { ::PostMessageA(::GetDlgItem(hBox, kGo), 0x0100, VK_RETURN, 0); },
         IDOK,
         {VK_RETURN},
         WM_COMMAND,
         static_cast<WPARAM>(IDOK)},
        {"close command",
         [](HWND hBox) { ::SendMessageA(hBox, 0x0112, SC_CLOSE, 0); },
         IDCANCEL,
         {},
         WM_SYSCOMMAND,
         SC_CLOSE},
    };
    // A fresh template and dialog for each row, so logs and boxes cannot carry over from one row
    // to the next.
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.pszName);
        const CDialogTemplate tmpl = ProbeTemplate(true);
        CProbeDlg dlg(tmpl);
        // row is captured by reference, which holds because kTable outlives every DoModal call in
        // the loop.
        dlg.m_onProbe = [&](CProbeDlg&) { row.act(FindBox()); };
        EXPECT_EQ(dlg.DoModal(), row.nResult);
        EXPECT_EQ(dlg.m_vecKeys, row.vecKeys);
        ASSERT_FALSE(dlg.m_vecCommands.empty());
        EXPECT_EQ(dlg.m_vecCommands[0].message, row.nCommand);
        // WM_COMMAND's high word carries a notification code, so only the low word, the id, is
        // compared. SC_CLOSE fits entirely within the low word.
        EXPECT_EQ(dlg.m_vecCommands[0].wParam & 0xFFFF, row.nCommandParam);
    }
}

TEST(Win32DialogView, MessageBoxIsOwnedWarnsAndKeepsTheDialogRunning) {
    const CDialogTemplate tmpl = ProbeTemplate(true);
    CProbeDlg dlg(tmpl);
    // Answers the message boxes of this process and records each box's text, caption, owner
    // caption and icon.
    CMessageBoxAnswerer answerer(BoxesOfProcess(::GetCurrentProcessId()));
    // AfxMessageBox blocks inside the probe. The log entries on either side of it show that it
    // returned and the step went on.
    dlg.m_onProbe = [&](CProbeDlg& d) {
        d.m_vecLog.push_back("box");
        AfxMessageBox("Update Done");
        d.m_vecLog.push_back("box closed");
        d.EndDialog(1);
    };
    // A timer ending the run gives -2, so a box left unanswered fails the expected result of 1
    // once the guard fires.
    dlg.m_onTimer = [&](CProbeDlg& d, WPARAM) { d.EndDialog(-2); };
    // The message box's caption comes from this title, which is checked as strCaption below.
    AfxSetAppTitle("Probe App");
    EXPECT_EQ(dlg.DoModal(), 1);
    AfxSetAppTitle("");
    const std::vector<CAnsweredBox> boxes = answerer.Answered();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].strText, "Update Done");
    EXPECT_EQ(boxes[0].strCaption, "Probe App");
    // This is the caption OnInitDialog set, so the box was owned by this dialog.
    EXPECT_EQ(boxes[0].strOwnerCaption, "Probe caption");
    EXPECT_TRUE(boxes[0].bWarningIcon);
    EXPECT_EQ(dlg.m_vecLog, (std::vector<std::string>{"box", "box closed"}));
}

TEST(Win32DialogView, MessagesPostedWhileTheBoxIsOpenAreDispatched) {
    const CDialogTemplate tmpl = ProbeTemplate(true);
    CProbeDlg dlg(tmpl);
    // Answers only the boxes of this process, whatever their text.
    CMessageBoxAnswerer answerer([](unsigned long nProcessId, const std::string&) {
        return nProcessId == ::GetCurrentProcessId();
    });
    bool bSecondSeen = false;
    bool bSecondBeforeClose = false;
    dlg.m_onProbe = [&](CProbeDlg& d) {
        // A 1 ms timer set just before the box opens, so it can only fire while the box's own loop
        // is running.
        d.SetTimer(2, 1);  // fires inside the box's own loop
        AfxMessageBox("Wait");
        // Read right after the box returns: it is true only if the box's loop dispatched the
        // dialog's timer.
        bSecondBeforeClose = bSecondSeen;
        d.EndDialog(1);
    };
    // Ignores the guard timer's id 1. Timer 2 is killed on its first firing, so it counts only
    // once.
    dlg.m_onTimer = [&](CProbeDlg& d, WPARAM nId) {
        if (nId == 2) {
            d.KillTimer(2);
            bSecondSeen = true;
        }
    };
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_TRUE(bSecondBeforeClose);
    EXPECT_EQ(answerer.Texts(), std::vector<std::string>{"Wait"});
}

TEST(Win32DialogView, AnInvisibleTemplateIsShownWhenTheLoopIsIdle) {
    // false makes a template that is not visible when created.
    const CDialogTemplate tmpl = ProbeTemplate(false);
    CProbeDlg dlg(tmpl);
    BOOL bVisibleAtInit = TRUE;
    BOOL bVisibleLater = FALSE;
    // During initialisation the box already exists but must not be visible yet.
    dlg.m_onInit = [&](CProbeDlg&) { bVisibleAtInit = ::IsWindowVisible(FindBox()); };
    // Fifty milliseconds later the loop has had time to go idle, so the box should be on screen by
    // the time timer 3 fires.
    dlg.m_onProbe = [&](CProbeDlg& d) { d.SetTimer(3, 50); };
    dlg.m_onTimer = [&](CProbeDlg& d, WPARAM nId) {
        if (nId != 3) return;
        bVisibleLater = ::IsWindowVisible(FindBox());
        d.EndDialog(1);
    };
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_FALSE(bVisibleAtInit);
    EXPECT_TRUE(bVisibleLater);
}

}  // namespace
