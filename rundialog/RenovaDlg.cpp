/*
 * Runs one update as a message-driven sequence on the dialog's thread. OnInitDialog picks a server
 * thread and starts the run: phase 0 reads the local patch info, phase 1 fetches the server's info
 * and builds the update list, and phase 2 fetches each listed patch in turn. The fetch thread
 * reports back through posted WM_FETCH_* messages. FinishUpdate installs the saved patches through
 * CPatch or just reports. Each ending passes through WindDown, which stops the fetch threads and
 * deletes the staging directory and the work copy of the info file; the dialog then closes with
 * IDOK or IDCANCEL.
 */
#include "rundialog/RenovaDlg.h"

#include "catalogue/PatchFile.h"
#include "catalogue/UpdateList.h"
#include "framework/FileSystem.h"
#include "framework/MessageMap.h"
#include "framework/Text.h"
#include "install/Layout.h"
#include "install/Patch.h"
#include "install/RemoveTree.h"

// Maps a failure reason to its message box text; an unknown reason gives empty text.
const char* FailMessage(int nReason) {
    switch (nReason) {
        case FAIL_INFO_DOWNLOAD:
            return "Fail to Download the Patch Info File";
        case FAIL_INFO_READ:
            return "Fail to read the Patch Info File.";
        case FAIL_PATCH_DOWNLOAD:
            return "Fail to download patch file.";
        case FAIL_PATCH_SAVE:
            return "Fail to save patch file.";
        case FAIL_PATCH_UPDATE:
            return "Fail to update patch file.";
        case FAIL_STOPPED:
            return "Stopped the program.";
        default:
            return "";
    }
}

// A null host directory becomes empty text, so every path built from it is relative.
CRenovaDlg::CRenovaDlg(const char* pszHostDir, const CDialogTemplate& tmpl)
    : CDialog(tmpl), m_strHostDir(pszHostDir ? pszHostDir : "") {}

CRenovaDlg::~CRenovaDlg() = default;

BOOL CRenovaDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    // Built once on the first message and shared by every dialog; messages it does not handle fall
    // through to CDialog.
    static const CMessageMap<CRenovaDlg> map =
        CMessageMap<CRenovaDlg>()
            .Command(IDC_UPDATE, &CRenovaDlg::OnBnClickedUpdate)
            .Command(IDC_CLOSE, &CRenovaDlg::OnBnClickedClose)
            .Command(IDC_STOP, &CRenovaDlg::OnBnClickedStop)
            .Message(WM_DESTROY, &CRenovaDlg::OnDestroy)
            .Message(WM_TIMER, &CRenovaDlg::OnTimer)
            .Message(WM_FETCH_DONE, &CRenovaDlg::OnFetchDone)
            .Message(WM_FETCH_LENGTH, &CRenovaDlg::OnFetchLength)
            .Message(WM_FETCH_PROGRESS, &CRenovaDlg::OnFetchProgress)
            .Message(WM_SYSCOMMAND, &CRenovaDlg::OnSysCommand)
            .Message(WM_PAINT, &CRenovaDlg::OnPaint)
            .Message(WM_QUERYDRAGICON, &CRenovaDlg::OnQueryDragIcon);
    if (map.Dispatch(*this, message, wParam, lParam, pResult)) return TRUE;
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- Display -------------------------------------------------------------

BOOL CRenovaDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strTitle);
    // The window icon (resource 128) is the Win32 backend's; nothing to set here.

    m_url.m_pURLs = &m_lstServers;
    // A null result is caught by StartInfoFetch, which fails the run with FAIL_INFO_DOWNLOAD.
    m_pFetch = m_url.SwitchServer(m_hWnd, m_lstServers);

    if (!m_bCheckMode) {
        m_strProgram = "Program : Ready";
        m_ctrlDownload.SetRange32(0, 100);
        m_ctrlDownload.SetPos(0);
        m_ctrlTotal.SetRange32(0, 100);
        m_ctrlTotal.SetPos(0);
        m_strDownload.clear();
        UpdateData(FALSE);
        m_btnStop.EnableWindow(FALSE);
    }
    // The run starts at once, without waiting for a click.
    OnBnClickedUpdate();
    return TRUE;
}

void CRenovaDlg::DoDataExchange(CDataExchange* pDX) {
    // Check mode binds no control, which is why every control access elsewhere is guarded by
    // m_bCheckMode.
    if (m_bCheckMode) return;  // the check window has none of these controls
    DDX_Control(pDX, IDC_STOP, m_btnStop);
    DDX_Control(pDX, IDC_CLOSE, m_btnClose);
    DDX_Control(pDX, IDC_UPDATE, m_btnUpdate);
    DDX_Control(pDX, IDC_DOWNLOAD_BAR, m_ctrlDownload);
    DDX_Control(pDX, IDC_TOTAL_BAR, m_ctrlTotal);
    DDX_Text(pDX, IDC_DOWNLOAD_TEXT, m_strDownload);
    DDX_Text(pDX, IDC_PROGRAM_TEXT, m_strProgram);
}

void CRenovaDlg::ShowStatus(const std::string& strText) {
    m_strProgram = strText;
    UpdateData(FALSE);
}

// wParam points to the file name and lParam gives the file's length, which becomes the bar's
// range.
LRESULT CRenovaDlg::OnFetchLength(WPARAM wParam, LPARAM lParam) {
    const char* pszName = reinterpret_cast<const char*>(wParam);
    const std::string strText = AfxFormat("Download : %s", pszName ? pszName : "");
    if (!m_bCheckMode) {
        m_ctrlDownload.SetRange32(0, static_cast<int>(lParam));
        m_ctrlDownload.SetPos(0);
        m_strDownload = strText;
        UpdateData(FALSE);
    }
    return 0;
}

// lParam is the amount received so far; with a length of 2048, a progress of 512 puts the bar at a
// quarter.
LRESULT CRenovaDlg::OnFetchProgress(WPARAM wParam, LPARAM lParam) {
    const char* pszName = reinterpret_cast<const char*>(wParam);
    const std::string strText =
        AfxFormat("Download : %s, %d", pszName ? pszName : "", static_cast<int>(lParam));
    if (!m_bCheckMode) {
        m_ctrlDownload.SetPos(static_cast<int>(lParam));
        m_strDownload = strText;
        UpdateData(FALSE);
    }
    return 0;
}

BOOL CRenovaDlg::PreTranslateMessage(MSG* pMsg) {
    // Neither Escape nor Enter may end the run.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN)) {
        return TRUE;
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CRenovaDlg::OnSysCommand(WPARAM nId) {
    // The low four bits of a system command are used by the system, so they are masked before the
    // comparison.
    if ((nId & 0xFFF0) == SC_CLOSE) return;  // the window cannot be closed from its caption
    DefWindowProc(WM_SYSCOMMAND, nId, 0);
}

// A text console has no minimised window to paint an icon into.
void CRenovaDlg::OnPaint() {}

LRESULT CRenovaDlg::OnQueryDragIcon() { return reinterpret_cast<LRESULT>(m_hIcon); }

// ---- Workflow ------------------------------------------------------------

void CRenovaDlg::OnBnClickedUpdate() {
    IFileSystem& fs = AfxGetFileSystem();
    // The staging directory exists before any patch is saved into it; WindDown removes it again.
    fs.CreateDirectory(MakeStagingDirectory(m_strHostDir, m_job.strWorkSubdir));

    std::vector<unsigned char> bytes;
    // The local info file is optional: when it cannot be read, m_localList stays empty.
    if (AfxReadWholeFile(m_strHostDir + m_job.strPatchInfoName, bytes)) {
        // Phase 0 makes ParsePatchInfo show the local-file text.
        m_nPhase = 0;
        ParsePatchInfo(*this, bytes, m_localList);
    }
    StartInfoFetch();
}

void CRenovaDlg::StartInfoFetch() {
    m_nPhase = 1;
    if (!m_bCheckMode) {
        m_strProgram = "Program : Initialize...";
        m_ctrlDownload.SetPos(0);
        UpdateData(FALSE);
    }
    if (!m_pFetch) {
        // No fetch thread could be had for this server.
        FailUpdate(FAIL_INFO_DOWNLOAD);
        return;
    }
    // With three servers, index 1 has an alternative (2 < 3) and index 2 has none, so the
    // fail-over timer is only armed while another server remains.
    const bool bAlternative =
        m_url.m_ServerIndex >= 0 &&
        static_cast<std::size_t>(m_url.m_ServerIndex) + 1 < m_lstServers.size();
    m_pFetch->m_HasAlternative = bAlternative ? 1 : 0;
    m_pFetch->StartFetch(m_job.strPatchInfoName, 0);
    if (bAlternative) SetTimer(ID_TEMP_TIMER, kFailOverElapse);
    if (!m_bCheckMode) {
        m_btnUpdate.EnableWindow(FALSE);
        m_btnClose.EnableWindow(FALSE);
        m_btnStop.EnableWindow(TRUE);
    }
}

// Fires once per fetch attempt; if the fetch has not answered, the next server gets a new attempt,
// which arms the timer again only while servers remain.
void CRenovaDlg::OnTimer(WPARAM nIdEvent) {
    if (nIdEvent != ID_TEMP_TIMER) {
        DefWindowProc(WM_TIMER, nIdEvent, 0);
        return;
    }
    KillTimer(ID_TEMP_TIMER);
    if (!m_pFetch) {
        EndDialog(IDCANCEL);
        return;
    }
    if (m_pFetch->m_State.load() == 0) return;  // answered in time
    // The abandoned fetch is marked with state 1 before m_url hands out the next server's thread.
    m_pFetch->m_State.store(1);
    m_pFetch = m_url.SwitchServer(m_hWnd, m_lstServers);
    StartInfoFetch();
}

LRESULT CRenovaDlg::OnFetchDone(WPARAM wParam, LPARAM) {
    // A zero wParam reports a failed fetch; the phase decides which reason is shown.
    if (wParam == 0) {
        if (m_nPhase == 1) {
            FailUpdate(FAIL_INFO_DOWNLOAD);
        } else if (m_nPhase == 2) {
            FailUpdate(FAIL_PATCH_DOWNLOAD);
        }
        return 0;
    }
    // Results arriving after the run was stopped, or with no fetch thread, are dropped.
    if (m_bStopped || !m_pFetch) return 0;

    std::string strName;
    std::vector<unsigned char> bytes;
    m_pFetch->TakeResult(strName, bytes);

    if (m_nPhase == 1) {
        // A reply for any other file than the requested info file ends the run.
        if (strName != m_job.strPatchInfoName) {
            FailUpdate(FAIL_INFO_READ);
            return 0;
        }
        if (!m_bCheckMode) m_ctrlDownload.SetPos(0);
        ParsePatchInfo(*this, bytes, m_serverList);
        // The work copy is written from the full server list before BuildUpdateList turns
        // m_serverList into the update list.
        WritePatchInfo(*this, strName, m_serverList);
        BuildUpdateList(m_serverList, m_localList);
        if (m_bCheckMode) {
            // The result is the number of entries in the update list; above zero, the check
            // reports an available update.
            m_nResult = static_cast<std::int32_t>(m_serverList.size());
            FinishUpdate();
        } else if (!m_serverList.empty()) {
            StartPatchFetch();
        } else {
            FinishUpdate();
        }
    } else if (m_nPhase == 2) {
        // The reply must be for the file currently requested, and the index must still be in the
        // list.
        if (m_nCurFile >= m_serverList.size() || strName != m_vecServerNames[m_nCurFile]) {
            FailUpdate(FAIL_PATCH_DOWNLOAD);
            return 0;
        }
        // The patch is saved with the checksum listed for it on the server.
        if (!SavePatchFile(*this, strName, bytes, m_vecServerCrcs[m_nCurFile])) {
            FailUpdate(FAIL_PATCH_SAVE);
            return 0;
        }
        // With three patches, the third save makes m_nCurFile 3, which ends the loop and fills the
        // total bar to 3 of 3.
        ++m_nCurFile;
        if (m_nCurFile < m_serverList.size()) {
            FetchNextPatch();
        } else {
            if (!m_bCheckMode) {
                const int nCount = static_cast<int>(m_serverList.size());
                m_ctrlTotal.SetRange32(0, nCount);
                m_ctrlTotal.SetPos(nCount);
            }
            FinishUpdate();
        }
    }
    return 0;
}

void CRenovaDlg::StartPatchFetch() {
    m_nPhase = 2;
    m_nCurFile = 0;
    if (!m_bCheckMode) {
        m_strProgram = "Program : Downloading...";
        m_ctrlTotal.SetRange32(0, static_cast<int>(m_serverList.size()));
        m_ctrlTotal.SetPos(0);
        UpdateData(FALSE);
    }
    // Marks that patches were requested, so FinishUpdate installs them; FailUpdate clears it
    // again.
    m_bInstall = TRUE;
    m_pFetch->StartFetch(m_vecServerNames[0], 1);
}

void CRenovaDlg::FetchNextPatch() {
    if (m_nPhase == 2 && !m_bCheckMode) {
        m_ctrlTotal.SetRange32(0, static_cast<int>(m_serverList.size()));
        m_ctrlTotal.SetPos(static_cast<int>(m_nCurFile));
    }
    // Callers keep m_nCurFile below the list size before this call.
    m_pFetch->StartFetch(m_vecServerNames[m_nCurFile], 1);
}

void CRenovaDlg::WindDown() {
    // Idempotent: FailUpdate, the close button and FinishUpdate call it, and OnDestroy calls it
    // again when the dialog ends.
    if (m_bStopped) return;
    m_bStopped = TRUE;
    KillTimer(ID_TEMP_TIMER);
    if (m_pFetch) {
        // The staging tree and the work copy are deleted only after the current fetch thread and
        // the ones switched away from have ended, and only when a fetch thread was set.
        AfxPostThreadMessage(m_pFetch->m_nThreadID, WM_QUIT, 0, 0);
        m_pFetch->WaitForThread();
        m_url.WaitForRetiredThreads();
        RemoveTree(MakeStagingDirectory(m_strHostDir, m_job.strWorkSubdir));
        AfxGetFileSystem().DeleteFile(
            MakeWorkCopyPath(m_strHostDir, m_job.strWorkSubdir, m_job.strPatchInfoName));
    }
    // Later handlers see no thread and do nothing.
    m_pFetch = nullptr;
}

void CRenovaDlg::FailUpdate(int nReason) {
    // Status, wind-down and the cleared install flag come before the message box, so the run is
    // already stopped while the box is shown.
    ShowStatus("Program : Failed");
    WindDown();
    m_bInstall = FALSE;
    AfxMessageBox(FailMessage(nReason), MB_OK);
    EndDialog(IDCANCEL);
}

void CRenovaDlg::OnBnClickedStop() { FailUpdate(FAIL_STOPPED); }

void CRenovaDlg::OnBnClickedClose() {
    WindDown();
    EndDialog(IDCANCEL);
}

void CRenovaDlg::OnDestroy() {
    // Default handling runs first; winding down here stops the threads however the window goes
    // away.
    DefWindowProc(WM_DESTROY, 0, 0);
    WindDown();
}

// ---- Finish step ----------------------------------------------------------

void CRenovaDlg::FinishUpdate() {
    if (!m_bCheckMode) {
        // Both bars jump to full, 100 of 100.
        for (CProgressCtrl* pBar : {&m_ctrlDownload, &m_ctrlTotal}) {
            pBar->SendMessage(PBM_SETRANGE32, 0, 100);
            pBar->SendMessage(PBM_SETPOS, 100, 0);
        }
    }
    if (m_bInstall) {
        ShowStatus("Program : Updating...");
        bool bInstalled = false;
        {
            // Prepares the directories, collects the patch files against the host and rest
            // directories, installs them, restores on failure and cleans up; if collecting fails,
            // nothing is installed and the run fails with FAIL_PATCH_UPDATE.
            CPatch patch(m_job);
            patch.PrepareDirectories(m_strHostDir);
            if (patch.CollectFiles(patch.PatchDir(), patch.HostDir(), patch.RestDir())) {
                bInstalled = patch.InstallFiles();
                if (!bInstalled) patch.RestoreFiles();
                patch.CleanUp();
                // Winds down while the patch object is still alive, before its destructor runs.
                WindDown();
            }
            if (bInstalled) {
                ShowStatus("Program : Done");
                AfxMessageBox("Update Done", MB_OK);
                EndDialog(IDOK);
            } else {
                FailUpdate(FAIL_PATCH_UPDATE);
            }
        }  // the patch's destructor cleans up whatever is left
        return;
    }
    WindDown();
    // Without an install, check mode reports by m_nResult and update mode found nothing to update.
    if (m_bCheckMode) {
        AfxMessageBox(m_nResult > 0 ? "Update is available.\n\nSoftware will be restarted."
                                    : "This program was already updated!",
                      MB_OK);
    } else {
        ShowStatus("Program : Done");
        AfxMessageBox("This program was already updated!", MB_OK);
    }
    EndDialog(IDOK);
}

// ---- Catalogue operations bound to the dialog ---------------------------

void ParsePatchInfo(CRenovaDlg& dlg, const std::vector<unsigned char>& bytes, PatchList& target) {
    if (!dlg.m_bCheckMode) {
        // Phase 0 means the local file is being parsed, any later phase the server's.
        dlg.m_strDownload = dlg.m_nPhase == 0 ? "Checking the Local Patch Info File..."
                                              : "Checking the Patch Info File...";
        dlg.UpdateData(FALSE);
    }
    ParsePatchInfoBytes(bytes, target);
}

void WritePatchInfo(CRenovaDlg& dlg, const std::string& strFileName, const PatchList& list) {
    // The work copy's path is built from the host directory, the work folder and the file name.
    WritePatchInfoFile(MakeWorkCopyPath(dlg.m_strHostDir, dlg.m_job.strWorkSubdir, strFileName),
                       list);
}

bool SavePatchFile(CRenovaDlg& dlg, const std::string& name,
                   const std::vector<unsigned char>& bytes, std::int32_t crc) {
    // Forwards to the path-based overload with the dialog's host directory and work folder.
    return SavePatchFile(dlg.m_strHostDir, dlg.m_job.strWorkSubdir, name, bytes, crc);
}
