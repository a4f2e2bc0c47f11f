// Views that show a dialog on a text console.
//
// CPlainView writes a log: the caption once, each new status line once, the
// texts of a window without a status line, and every message box. CTerminalView
// draws the status line, the other texts and the progress bars as a block that
// it redraws in place. A message box prints its caption and text and is
// answered OK at once, because no one may be there to press it.
//
// Thread: the dialog's thread. The FILE* is not owned.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "framework/DialogView.h"

class CPlainView : public IDialogView {
public:
    explicit CPlainView(std::FILE* pOut) : m_pOut(pOut) {}

    void OnCreate(const CDialogTemplate& tmpl) override;
    void OnDestroy() override {}
    void SetCaption(const std::string& strCaption) override;
    void SetControlText(int nId, const std::string& strText) override;
    void EnableControl(int, bool) override {}
    void SetProgressRange(int, int, int) override {}
    void SetProgressPos(int, int) override {}
    int ShowMessageBox(const std::string& strCaption, const std::string& strText) override;
    bool IsMessageBoxOpen() override { return false; }

private:
    std::FILE* m_pOut;
    int m_nStatusLineId = -1;
    std::string m_strLastStatus;
};

class CTerminalView : public IDialogView {
public:
    explicit CTerminalView(std::FILE* pOut) : m_pOut(pOut) {}

    void OnCreate(const CDialogTemplate& tmpl) override;
    void OnDestroy() override;
    void SetCaption(const std::string& strCaption) override;
    void SetControlText(int nId, const std::string& strText) override;
    void EnableControl(int, bool) override {}
    void SetProgressRange(int nId, int nLower, int nUpper) override;
    void SetProgressPos(int nId, int nPos) override;
    int ShowMessageBox(const std::string& strCaption, const std::string& strText) override;
    bool IsMessageBoxOpen() override { return false; }

private:
    struct CBar {
        int nLower = 0;
        int nUpper = 100;
        int nPos = 0;
    };
    // Redraws the block when what it shows changed; bForce draws at once,
    // otherwise at most about 20 times a second.
    void Redraw(bool bForce);
    std::string Render() const;

    std::FILE* m_pOut;
    const CDialogTemplate* m_pTemplate = nullptr;
    std::map<int, std::string> m_texts;
    std::map<int, CBar> m_bars;
    std::string m_strShown;
    int m_nLinesShown = 0;
    std::uint32_t m_nLastDraw = 0;
    bool m_bPending = false;
};

// The console view for standard output: a terminal view when it is a
// terminal, a plain view otherwise.
std::unique_ptr<IDialogView> AfxMakeConsoleView();
