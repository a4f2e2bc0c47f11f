/*
 * Implements the modal dialog, its data exchange and the message box on top of the thread's
 * message queue. DoModal creates the window, reports it to the view, pushes the dialog on a
 * per-thread stack and runs a nested loop until EndDialog sets the end flag. In that loop the
 * target window may pre-translate each message before it is dispatched. AfxMessageBox takes the
 * view of the innermost dialog on that stack and pumps the same queue while the box stays open.
 * Controls and DDX forward every change to the owning dialog's view, which falls back to the
 * installed default view and then to a silent one.
 */
#include "framework/Dialog.h"

#include <vector>

#include "framework/Process.h"
#include "framework/WinApp.h"

namespace {

// Does nothing for every change, and answers every message box at once with IDOK and as already
// closed, so a dialog without any view runs with no output and the message-box loop never waits.
class CSilentView : public IDialogView {
public:
    void OnCreate(const CDialogTemplate&) override {}
    void OnDestroy() override {}
    void SetCaption(const std::string&) override {}
    void SetControlText(int, const std::string&) override {}
    void EnableControl(int, bool) override {}
    void SetProgressRange(int, int, int) override {}
    void SetProgressPos(int, int) override {}
    int ShowMessageBox(const std::string&, const std::string&) override { return IDOK; }
    bool IsMessageBoxOpen() override { return false; }
};

CSilentView g_silentView;
IDialogView* g_pDefaultView = nullptr;
std::string g_strAppTitle;

// A stack of the dialogs now inside DoModal on this thread; nested runs push on top, so the back
// is the innermost one.
thread_local std::vector<CDialog*> t_vecModalDialogs;

}  // namespace

IDialogView* AfxGetDefaultView() { return g_pDefaultView; }
void AfxSetDefaultView(IDialogView* pView) { g_pDefaultView = pView; }

// Attaches only on the first exchange, so later UpdateData calls keep the first owner and id.
void DDX_Control(CDataExchange* pDX, int nId, CControl& control) {
    if (!control.IsAttached()) control.Attach(pDX->m_pDlgWnd, nId);
}

// Only the members-to-controls direction writes; a save-and-validate exchange leaves both the
// member and the control unchanged.
void DDX_Text(CDataExchange* pDX, int nId, std::string& strValue) {
    if (!pDX->m_bSaveAndValidate) pDX->m_pDlgWnd->GetView()->SetControlText(nId, strValue);
}

BOOL CButton::EnableWindow(BOOL bEnable) {
    if (m_pOwner) m_pOwner->GetView()->EnableControl(m_nId, bEnable != FALSE);
    return TRUE;
}

// An unattached control returns 0 with no effect; the casts narrow wParam and lParam back to int,
// so SetRange32(0, 10) reaches the view as range 0 to 10.
LRESULT CProgressCtrl::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_pOwner) return 0;
    if (message == PBM_SETRANGE32) {
        m_pOwner->GetView()->SetProgressRange(m_nId, static_cast<int>(wParam), static_cast<int>(lParam));
    } else if (message == PBM_SETPOS) {
        m_pOwner->GetView()->SetProgressPos(m_nId, static_cast<int>(wParam));
    }
    return 0;
}

CDialog::CDialog(const CDialogTemplate& tmpl, CWnd*) : m_template(tmpl) {}

CDialog::~CDialog() = default;

// Own view first, then the installed default, then the silent view; this is resolved on each call,
// so a default installed later reaches dialogs that have no view of their own.
IDialogView* CDialog::GetView() const {
    if (m_pView) return m_pView;
    return g_pDefaultView ? g_pDefaultView : &g_silentView;
}

int CDialog::DoModal() {
    m_bEndModal = false;
    m_nModalResult = -1;
    CreateHandle();
    // Only the application's main window publishes its handle, and it clears it again after the
    // loop, before the handle is destroyed.
    const bool bMainWindow = AfxGetApp() && AfxGetApp()->m_pMainWnd == this;
    if (bMainWindow) AfxSetMainWindowHandle(m_hWnd);
    GetView()->OnCreate(m_template);
    // Pushed before OnInitDialog, so a message box shown from OnInitDialog already counts as
    // inside this dialog.
    t_vecModalDialogs.push_back(this);
    OnInitDialog();
    MSG msg;
    while (!m_bEndModal) {
        if (!AfxGetMessage(&msg)) {
            // WM_QUIT ends the modal loop and is left for the outer loop.
            AfxPostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // A message with no window, or with an unknown handle, skips pre-translation; a TRUE from
        // PreTranslateMessage swallows the message, which is how Escape and Enter end the dialog.
        CWnd* pTarget = msg.hwnd ? AfxWindowFromHandle(msg.hwnd) : nullptr;
        if (pTarget && pTarget->PreTranslateMessage(&msg)) continue;
        AfxDispatchMessage(&msg);
    }
    // Popped before the handle is destroyed, so AfxGetActiveDialog no longer returns this dialog
    // during destruction; the view is told of OnDestroy last.
    t_vecModalDialogs.pop_back();
    if (bMainWindow) AfxSetMainWindowHandle(nullptr);
    DestroyHandle();
    GetView()->OnDestroy();
    return m_nModalResult;
}

// Only records the code; the loop checks the flag after the current dispatch returns, so a second
// EndDialog made before then overwrites the code.
void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEndModal = true;
}

// UpdateData(FALSE) is also the first exchange that attaches DDX_Control members, so an override
// must call this before it uses its controls.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx{this, bSaveAndValidate};
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::SetWindowText(const std::string& strText) { GetView()->SetCaption(strText); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
    // Dialog keyboard handling: Escape cancels, Enter accepts.
    if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
        if (pMsg->wParam == VK_ESCAPE) {
            OnCancel();
            return TRUE;
        }
        if (pMsg->wParam == VK_RETURN) {
            OnOK();
            return TRUE;
        }
    }
    return FALSE;
}

// The base handles nothing itself: it runs the defaults and returns FALSE, so derived message maps
// fall back to it.
BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    *pResult = DefWindowProc(message, wParam, lParam);
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    // The low four bits of a system command are masked as on Win32. SC_CLOSE posts WM_CLOSE
    // instead of ending the dialog, so the close passes through OnWndMsg again. For WM_COMMAND
    // only the low word, the command id, is compared.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        PostMessage(WM_CLOSE);
    } else if (message == WM_CLOSE) {
        OnCancel();
    } else if (message == WM_COMMAND && (wParam & 0xFFFF) == static_cast<WPARAM>(IDCANCEL)) {
        OnCancel();
    } else if (message == WM_COMMAND && (wParam & 0xFFFF) == static_cast<WPARAM>(IDOK)) {
        OnOK();
    }
    return 0;
}

CDialog* AfxGetActiveDialog() { return t_vecModalDialogs.empty() ? nullptr : t_vecModalDialogs.back(); }

// The style nType is ignored. The view is that of the innermost dialog on this thread, otherwise
// the default, otherwise the silent one.
int AfxMessageBox(const std::string& strText, UINT) {
    CDialog* pDialog = AfxGetActiveDialog();
    IDialogView* pView = pDialog ? pDialog->GetView() : (g_pDefaultView ? g_pDefaultView : &g_silentView);
    const int nAnswer = pView->ShowMessageBox(AfxGetAppTitle(), strText);
    // The box is modal: the thread's posted messages go on being dispatched.
    AfxPumpReadyMessages();
    MSG msg;
    // Same loop as in DoModal, but here any message that PreTranslateMessage does not take is
    // dispatched. On WM_QUIT the message is posted again and the box's answer is still returned.
    while (pView->IsMessageBoxOpen()) {
        if (!AfxGetMessage(&msg)) {
            AfxPostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        CWnd* pTarget = msg.hwnd ? AfxWindowFromHandle(msg.hwnd) : nullptr;
        if (!pTarget || !pTarget->PreTranslateMessage(&msg)) AfxDispatchMessage(&msg);
    }
    return nAnswer;
}

// Without a set title, it cuts everything up to the last backslash and from the last dot onward; a
// dot at position 0 is kept. For example "C:\app\Demo.exe" gives "Demo", and ".cfg" stays whole.
std::string AfxGetAppTitle() {
    if (!g_strAppTitle.empty()) return g_strAppTitle;
    std::string strPath = AfxGetModuleFileName();
    const std::size_t nSlash = strPath.find_last_of('\\');
    if (nSlash != std::string::npos) strPath.erase(0, nSlash + 1);
    const std::size_t nDot = strPath.find_last_of('.');
    if (nDot != std::string::npos && nDot > 0) strPath.erase(nDot);
    return strPath;
}

void AfxSetAppTitle(const std::string& strTitle) { g_strAppTitle = strTitle; }
