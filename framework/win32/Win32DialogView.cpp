// The platform view on Win32: each dialog is a real dialog box on the screen,
// built in memory from its CDialogTemplate (an extended dialog template in
// the form a resource compiler writes), with real static texts, group boxes,
// push buttons and progress bars.
//
// The box is modeless to the system; the framework's modal loop runs it. It
// is tied to the CDialog's own handle (framework/win32/Win32Windows.h), so
// its messages pass the CDialog's PreTranslateMessage. Button clicks
// (WM_COMMAND) and the close command of its caption (WM_SYSCOMMAND with
// SC_CLOSE) are posted to the CDialog's handle, where its message map takes
// them; every other system command (moving, for one) keeps its default.
//
// Message boxes are MessageBoxA with the warning icon, owned by the dialog's
// box; the system's modal loop inside MessageBoxA goes on dispatching the
// messages posted to the thread's windows.
//
// Thread: the dialog's thread. Dialogs that nest on one view stack up: the
// newest gets the changes, and the one below it is disabled meanwhile.
// clang-format off
#include "framework/win32/Win32Api.h"  // first: see its header
// clang-format on

#include <memory>
#include <vector>

#include "framework/Dialog.h"
#include "framework/DialogView.h"
#include "framework/win32/Win32DialogTemplate.h"
#include "framework/win32/Win32Windows.h"

namespace {

constexpr int kIconResource = 128;

// The module that holds this code: its dialogs are its own.
HINSTANCE ThisModule() {
    HMODULE hModule = nullptr;
    ::GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ThisModule), &hModule);
    return hModule;
}

// Icon 128 of this module, else of the program; null when neither has one.
HICON LoadWindowIcon() {
    if (HICON hIcon = ::LoadIconA(ThisModule(), MAKEINTRESOURCEA(kIconResource))) return hIcon;
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kIconResource));
}

// The framework window of the calling thread that this template's dialog
// was created for: the newest CDialog built on it.
HWND FindDialogHandle(const CDialogTemplate& tmpl) {
    const std::vector<std::pair<HWND, CWnd*>> vecWindows = Win32ThreadWindows();
    for (auto it = vecWindows.rbegin(); it != vecWindows.rend(); ++it) {
        const CDialog* pDialog = dynamic_cast<const CDialog*>(it->second);
        if (pDialog && &pDialog->GetTemplate() == &tmpl) return it->first;
    }
    return nullptr;
}

void CentreOnWorkArea(HWND hWnd) {
    RECT rcWindow;
    RECT rcWork;
    if (!::GetWindowRect(hWnd, &rcWindow) ||
        !::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcWork, 0)) {
        return;
    }
    const int cx = rcWindow.right - rcWindow.left;
    const int cy = rcWindow.bottom - rcWindow.top;
    const int x = rcWork.left + ((rcWork.right - rcWork.left) - cx) / 2;
    const int y = rcWork.top + ((rcWork.bottom - rcWork.top) - cy) / 2;
    ::SetWindowPos(hWnd, nullptr, x > rcWork.left ? x : rcWork.left,
                   y > rcWork.top ? y : rcWork.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK ViewDialogProc(HWND hDlg, UINT message, WPARAM wParam, Win32LPARAM lParam);

class CWin32DialogView : public IDialogView {
public:
    ~CWin32DialogView() override {
        while (!m_vecBoxes.empty()) OnDestroy();
    }

    void OnCreate(const CDialogTemplate& tmpl) override {
        CBox box;
        box.hOwner = FindDialogHandle(tmpl);
        const HWND hParent = m_vecBoxes.empty() ? nullptr : m_vecBoxes.back().hWnd;
        const std::vector<std::uint32_t> vecTemplate = Win32BuildDialogTemplate(tmpl);
        box.hWnd = ::CreateDialogIndirectParamA(
            ThisModule(), reinterpret_cast<LPCDLGTEMPLATEA>(vecTemplate.data()), hParent,
            &ViewDialogProc, reinterpret_cast<Win32LPARAM>(box.hOwner));
        if (!box.hWnd) {
            m_vecBoxes.push_back(box);  // keeps OnDestroy in step; changes go nowhere
            return;
        }
        if (hParent) ::EnableWindow(hParent, FALSE);
        if (box.hOwner) Win32LinkView(box.hWnd, box.hOwner);
        if (HICON hIcon = LoadWindowIcon()) {
            ::SendMessageA(box.hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<Win32LPARAM>(hIcon));
            ::SendMessageA(box.hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<Win32LPARAM>(hIcon));
        }
        CentreOnWorkArea(box.hWnd);
        if (tmpl.bVisible) {
            ::ShowWindow(box.hWnd, SW_SHOWNORMAL);
        } else {
            Win32ShowWhenIdle(box.hWnd);
        }
        m_vecBoxes.push_back(box);
    }

    void OnDestroy() override {
        if (m_vecBoxes.empty()) return;
        const CBox box = m_vecBoxes.back();
        m_vecBoxes.pop_back();
        if (!box.hWnd) return;
        const HWND hParent = m_vecBoxes.empty() ? nullptr : m_vecBoxes.back().hWnd;
        if (hParent) ::EnableWindow(hParent, TRUE);
        Win32UnlinkView(box.hWnd);
        ::DestroyWindow(box.hWnd);
    }

    void SetCaption(const std::string& strCaption) override {
        if (HWND hWnd = Top()) ::SetWindowTextA(hWnd, strCaption.c_str());
    }

    void SetControlText(int nId, const std::string& strText) override {
        if (HWND hWnd = Top()) ::SetDlgItemTextA(hWnd, nId, strText.c_str());
    }

    void EnableControl(int nId, bool bEnable) override {
        if (HWND hControl = Control(nId)) ::EnableWindow(hControl, bEnable ? TRUE : FALSE);
    }

    void SetProgressRange(int nId, int nLower, int nUpper) override {
        if (HWND hControl = Control(nId)) {
            ::SendMessageA(hControl, PBM_SETRANGE32, static_cast<WPARAM>(nLower),
                           static_cast<Win32LPARAM>(nUpper));
        }
    }

    void SetProgressPos(int nId, int nPos) override {
        if (HWND hControl = Control(nId)) {
            ::SendMessageA(hControl, PBM_SETPOS, static_cast<WPARAM>(nPos), 0);
        }
    }

    int ShowMessageBox(const std::string& strCaption, const std::string& strText) override {
        ::MessageBoxA(Top(), strText.c_str(), strCaption.c_str(), MB_OK | MB_ICONWARNING);
        return IDOK;
    }

    // MessageBoxA returns only once the box has been closed.
    bool IsMessageBoxOpen() override { return false; }

private:
    struct CBox {
        HWND hWnd = nullptr;    // the dialog box on the screen
        HWND hOwner = nullptr;  // the CDialog's own handle
    };

    HWND Top() const { return m_vecBoxes.empty() ? nullptr : m_vecBoxes.back().hWnd; }
    HWND Control(int nId) const {
        const HWND hWnd = Top();
        return hWnd ? ::GetDlgItem(hWnd, nId) : nullptr;
    }

    std::vector<CBox> m_vecBoxes;
};

INT_PTR CALLBACK ViewDialogProc(HWND hDlg, UINT message, WPARAM wParam, Win32LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
        return TRUE;
    }
    const HWND hOwner = reinterpret_cast<HWND>(::GetWindowLongPtrA(hDlg, DWLP_USER));
    if (!hOwner) return FALSE;
    if (message == WM_COMMAND) {
        AfxPostMessage(hOwner, WM_COMMAND, wParam, static_cast<LPARAM>(lParam));
        return TRUE;
    }
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        AfxPostMessage(hOwner, WM_SYSCOMMAND, wParam, static_cast<LPARAM>(lParam));
        ::SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::unique_ptr<IDialogView> AfxMakePlatformView() { return std::make_unique<CWin32DialogView>(); }
