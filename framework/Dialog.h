// A modal dialog built from a template, with data exchange to its controls.
//
// DoModal() runs a nested message loop on the calling thread until
// EndDialog() is called, then destroys the window (WM_DESTROY reaches
// OnWndMsg) and returns the end code. Everything happens on that thread.
#pragma once

#include <string>

#include "framework/Controls.h"
#include "framework/DialogTemplate.h"
#include "framework/DialogView.h"
#include "framework/Wnd.h"

class CDialog;

// The direction and target of one data exchange.
struct CDataExchange {
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // FALSE: members to controls
};

// Attaches the control member to control nId on the first exchange.
void DDX_Control(CDataExchange* pDX, int nId, CControl& control);
// Copies the member text into control nId (members to controls only; the
// dialog never reads controls back).
void DDX_Text(CDataExchange* pDX, int nId, std::string& strValue);

class CDialog : public CWnd {
public:
    // The template must outlive the dialog. A null view means the default.
    explicit CDialog(const CDialogTemplate& tmpl, CWnd* pParent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; returns the code given to EndDialog, or -1
    // when the window could not be created.
    virtual int DoModal();
    // Asks the modal loop to end once the current handler returns; the last
    // code given before the loop ends is returned, as on Win32.
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    void SetWindowText(const std::string& strText);
    void SetView(IDialogView* pView) { m_pView = pView; }
    IDialogView* GetView() const;
    const CDialogTemplate& GetTemplate() const { return m_template; }

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    const CDialogTemplate& m_template;
    IDialogView* m_pView = nullptr;
    bool m_bEndModal = false;
    int m_nModalResult = -1;
};

// The innermost dialog in a modal run on the calling thread, or null.
CDialog* AfxGetActiveDialog();

// AfxMessageBox: a modal box with one OK button and a warning icon, captioned
// with the application's title. While it is open, messages posted to the
// thread's windows keep being dispatched. Returns IDOK.
int AfxMessageBox(const std::string& strText, UINT nType = MB_OK);

// The application's title: the running executable's name without extension,
// unless a program set another.
std::string AfxGetAppTitle();
void AfxSetAppTitle(const std::string& strTitle);
