// The update dialog's display: construction, keyboard and system commands,
// the fetch progress handlers in update and check mode.
#include "rundialog/RenovaDlg.h"

#include <gtest/gtest.h>

#include "framework/views/RecordingView.h"

namespace {

TEST(RenovaDlg, ConstructionGivesTheInitialValues) {
    CRenovaDlg dlg(nullptr);
    EXPECT_EQ(dlg.m_strHostDir, "");
    EXPECT_EQ(dlg.m_strProgram, "Program :");
    EXPECT_EQ(dlg.m_strDownload, "Download :");
    EXPECT_EQ(dlg.m_nResult, -1);
    EXPECT_EQ(dlg.m_nCurFile, 0u);
    EXPECT_EQ(dlg.m_pFetch, nullptr);
    EXPECT_FALSE(dlg.m_bStopped || dlg.m_bInstall || dlg.m_bCheckMode);
    EXPECT_EQ(dlg.GetTemplate().nId, 5961u);
    CRenovaDlg other("C:\\App\\");
    EXPECT_EQ(other.m_strHostDir, "C:\\App\\");
}

// Runs a dialog whose update run cannot reach its server (nothing listens on
// port 1), with a hook that acts when the run has started.
struct CDisplayRun {
    explicit CDisplayRun(bool bCheckMode) : dlg("\\nonexistent\\host\\") {
        dlg.SetView(&view);
        dlg.m_bCheckMode = bCheckMode;
        dlg.m_job.strPatchInfoName = "patch.txt";
        dlg.m_lstServers = {"http://127.0.0.1:1"};
    }
    CRenovaDlg dlg;
    CRecordingView view;
};

TEST(RenovaDlg, KeysAndTheCloseCommandLeaveTheDialogOpen) {
    CDisplayRun run(false);
    // Before the run fails, Escape, Enter and Alt+F4 arrive; the run then
    // ends only through its own failure path.
    run.view.m_onEvent = [&](const CViewEvent& e) {
        if (e.kind == CViewEvent::Text && e.strText == "Program : Initialize...") {
            HWND hWnd = run.dlg.m_hWnd;
            AfxPostMessage(hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
            AfxPostMessage(hWnd, WM_KEYDOWN, VK_RETURN, 0);
            AfxPostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            AfxPostMessage(hWnd, WM_FETCH_LENGTH, reinterpret_cast<WPARAM>("x.bin"), 0);
            AfxPostMessage(hWnd, WM_FETCH_PROGRESS, reinterpret_cast<WPARAM>("x.bin"), 4096);
        }
    };
    EXPECT_EQ(run.dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(run.view.MessageBoxes(),
              std::vector<std::string>{"Fail to Download the Patch Info File"});
    // The progress messages were shown: a length of 0 gives the range 0 to 0.
    bool bZeroRange = false;
    for (const CViewEvent& e : run.view.Events()) {
        if (e.kind == CViewEvent::Range && e.nId == IDC_DOWNLOAD_BAR && e.nA == 0 && e.nB == 0)
            bZeroRange = true;
    }
    EXPECT_TRUE(bZeroRange);
    const std::vector<std::string> vecTexts = run.view.Texts(IDC_DOWNLOAD_TEXT);
    EXPECT_NE(std::find(vecTexts.begin(), vecTexts.end(), "Download : x.bin"), vecTexts.end());
    EXPECT_NE(std::find(vecTexts.begin(), vecTexts.end(), "Download : x.bin, 4096"),
              vecTexts.end());
}

TEST(RenovaDlg, CheckModeAssignsMembersButTouchesNoControl) {
    CDisplayRun run(true);
    run.view.m_onEvent = [&](const CViewEvent& e) {
        if (e.kind == CViewEvent::Caption) {
            AfxPostMessage(run.dlg.m_hWnd, WM_FETCH_LENGTH, reinterpret_cast<WPARAM>("y.bin"), 10);
        }
    };
    run.dlg.m_strTitle = "Checker";
    EXPECT_EQ(run.dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(run.view.ControlChanges(), 0u);
    EXPECT_EQ(run.dlg.m_nResult, -1);
    EXPECT_EQ(run.dlg.m_strProgram, "Program : Failed");
}

}  // namespace
