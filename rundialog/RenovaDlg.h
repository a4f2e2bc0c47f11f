// The update dialog: owns one update run, in update mode (the updater
// program) or in check mode (the host library).
//
// The caller constructs it with the host directory, fills m_job, m_strTitle
// and m_lstServers (and m_bCheckMode for a check), runs DoModal() and, after a
// check, reads m_nResult. Everything runs on the calling thread; the fetch
// threads talk to it only through posted messages. No fetch thread outlives
// the modal run: the window's destruction winds the run down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/PatchInfo.h"
#include "download/FetchThread.h"
#include "download/RenovaURL.h"
#include "framework/Dialog.h"
#include "install/UpdateJob.h"

// Controls of the update window.
constexpr int IDC_UPDATE = 1002;
constexpr int IDC_STOP = 1003;
constexpr int IDC_CLOSE = 1016;
constexpr int IDC_TOTAL_LABEL = 1031;
constexpr int IDC_DOWNLOAD_BAR = 1035;
constexpr int IDC_DOWNLOAD_TEXT = 1071;
constexpr int IDC_TOTAL_BAR = 1099;
constexpr int IDC_PROGRAM_TEXT = 1112;

// The fail-over timer.
constexpr UINT_PTR ID_TEMP_TIMER = 1024;
constexpr UINT kFailOverElapse = 4800;

// Reasons of the single failure path, with their messages.
enum EFailReason {
    FAIL_INFO_DOWNLOAD = 16,
    FAIL_INFO_READ = 17,
    FAIL_PATCH_DOWNLOAD = 18,
    FAIL_PATCH_SAVE = 19,
    FAIL_PATCH_UPDATE = 20,
    FAIL_STOPPED = 21,
};
const char* FailMessage(int nReason);

// The updater's window (template 5961).
const CDialogTemplate& UpdateDialogTemplate();

using HICON = void*;

class CRenovaDlg : public CDialog {
public:
    // pszHostDir may be null (empty). The template is the deliverable's window.
    explicit CRenovaDlg(const char* pszHostDir,
                        const CDialogTemplate& tmpl = UpdateDialogTemplate());
    ~CRenovaDlg() override;

    // Sets the status line and refreshes the two text lines.
    void ShowStatus(const std::string& strText);

    // Workflow.
    void OnBnClickedUpdate();
    void OnBnClickedStop();
    void OnBnClickedClose();
    void OnDestroy();
    void OnTimer(WPARAM nIdEvent);
    LRESULT OnFetchDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnFetchLength(WPARAM wParam, LPARAM lParam);
    LRESULT OnFetchProgress(WPARAM wParam, LPARAM lParam);
    void OnSysCommand(WPARAM nId);
    void OnPaint();
    LRESULT OnQueryDragIcon();

    void StartInfoFetch();
    void StartPatchFetch();
    void FetchNextPatch();
    void WindDown();
    void FailUpdate(int nReason);
    void FinishUpdate();

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    std::string m_strTitle;
    std::string m_strHostDir;
    std::vector<std::string> m_lstServers;
    PatchList m_localList;   // the local list, read from the local patch info file
    PatchList m_serverList;  // the server list; after the comparison, the update list
    std::vector<std::string>& m_vecLocalNames = m_localList.names;
    std::vector<std::int32_t>& m_vecLocalCrcs = m_localList.crcs;
    std::vector<std::int32_t>& m_vecLocalAux = m_localList.aux;
    std::vector<std::string>& m_vecServerNames = m_serverList.names;
    std::vector<std::int32_t>& m_vecServerCrcs = m_serverList.crcs;
    std::vector<std::int32_t>& m_vecServerAux = m_serverList.aux;
    std::uint32_t m_nCurFile = 0;
    std::int32_t m_nPhase = 0;
    CFetchThread* m_pFetch = nullptr;
    BOOL m_bStopped = FALSE;
    BOOL m_bInstall = FALSE;
    BOOL m_bCheckMode = FALSE;
    std::int32_t m_nResult = -1;
    CRenovaURL m_url;
    CButton m_btnStop;
    CButton m_btnClose;
    CButton m_btnUpdate;
    CProgressCtrl m_ctrlDownload;
    CProgressCtrl m_ctrlTotal;
    std::string m_strDownload = "Download :";
    std::string m_strProgram = "Program :";
    UpdateJob m_job;
    HICON m_hIcon = nullptr;
};

// The catalogue operations as the update run calls them: they show their
// status on the dialog and build their paths from its job.
void ParsePatchInfo(CRenovaDlg& dlg, const std::vector<unsigned char>& bytes, PatchList& target);
void WritePatchInfo(CRenovaDlg& dlg, const std::string& strFileName, const PatchList& list);
bool SavePatchFile(CRenovaDlg& dlg, const std::string& name,
                   const std::vector<unsigned char>& bytes, std::int32_t crc);
