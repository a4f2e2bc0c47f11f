#include "hostlib/UpdateCheck.h"

#include <memory>

#include "TamRenova8/RenovaHelper.h"
#include "framework/DialogView.h"
#include "hostlib/HostPaths.h"
#include "rundialog/RenovaDlg.h"

int RunUpdateCheck(const CRenovaHelper& helper) {
    // Made before the dialog, so that it outlives every use the dialog makes of it.
    std::unique_ptr<IDialogView> pConsoleView;

    CRenovaDlg dlg(GetHostDirectory().c_str(), CheckDialogTemplate());
    dlg.m_job.strHostDir = GetHostDirectory();
    dlg.m_job.strWorkSubdir = helper.m_strWorkSubdir;
    dlg.m_job.strInstallSubdir = dlg.m_job.strWorkSubdir;
    dlg.m_job.strServerUrl = helper.m_strServerUrl;
    dlg.m_job.strPatchInfoName = helper.m_strPatchInfoName;
    dlg.m_job.strCaption = helper.m_strCaption;
    dlg.m_strTitle = helper.m_strCaption;

    // The second server is a fail-over for the main one; an empty main URL
    // has none. An empty second URL is kept: failing over to it fails.
    dlg.m_lstServers.push_back(helper.m_strServerUrl);
    if (!helper.m_strServerUrl.empty()) dlg.m_lstServers.push_back(helper.m_strServerUrl2);
    dlg.m_bCheckMode = TRUE;

    if (dlg.m_strHostDir.empty()) return -1;

    // A host program of its own dialog framework has installed the view it
    // wants; any other gets the platform's (the console on POSIX, the check
    // window on Win32) for the length of this check.
    if (!AfxGetDefaultView()) {
        pConsoleView = AfxMakePlatformView();
        dlg.SetView(pConsoleView.get());
    }
    dlg.DoModal();
    return dlg.m_nResult;
}
