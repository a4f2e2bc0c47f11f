#include "updater/RenovaApp.h"

#include "framework/Process.h"
#include "framework/StopSignals.h"
#include "rundialog/RenovaDlg.h"
#include "updater/JobLine.h"

BOOL CRenovaApp::InitInstance() {
    AfxInitCommonControls(8, ICC_WIN95_CLASSES);
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen) return FALSE;

    const std::vector<std::string> vecFields = SplitJobLine(cmdInfo.m_strFileName);
    if (vecFields.size() < kMinJobFields) return FALSE;

    // Interrupts and termination requests reach the dialog as its Stop
    // button, so that a run is never cut off halfway. Made before the dialog
    // starts any thread, so that every thread leaves the signals to it.
    CStopSignalRouter stopSignals(IDC_STOP);

    CRenovaDlg dlg(vecFields[1].c_str());
    dlg.m_job = MakeUpdateJob(vecFields);
    if (dlg.m_job.strMode != "UPDATE") return FALSE;

    m_pMainWnd = &dlg;
    dlg.m_strTitle = dlg.m_job.strCaption;
    dlg.m_lstServers.push_back(dlg.m_job.strServerUrl);
    if (dlg.m_strHostDir.empty()) {
        m_pMainWnd = nullptr;
        return FALSE;
    }

    dlg.DoModal();

    AfxStartProcess(dlg.m_strHostDir + dlg.m_job.strHostExe, {}, true);
    m_pMainWnd = nullptr;
    return FALSE;
}

int CRenovaApp::ExitInstance() {
    CWinApp::ExitInstance();
    return 0;
}
