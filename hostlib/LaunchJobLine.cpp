/*
 * Joins the update mode word and seven texts with ';' into the updater's job line. The host
 * directory and result file come from HostPaths; the other texts come from the helper's members.
 */
#include "hostlib/LaunchJobLine.h"

#include "TamRenova8/RenovaHelper.h"
#include "hostlib/HostPaths.h"

std::string BuildJobLine(const std::string& strHostDir, const std::string& strWorkSubdir,
                         const std::string& strServerUrl, const std::string& strPatchInfoName,
                         const std::string& strHostExe, const std::string& strResFile,
                         const std::string& strCaption) {
    std::string strLine = kJobModeUpdate;
    // The fields go in this fixed order with nothing escaped, because the updater reads them by
    // position. Seven empty texts give UPDATE;;;;;;;.
    for (const std::string* pstrField :
         {&strHostDir, &strWorkSubdir, &strServerUrl, &strPatchInfoName, &strHostExe, &strResFile,
          &strCaption}) {
        strLine += ';';
        strLine += *pstrField;
    }
    return strLine;
}

std::string MakeLaunchJobLine(const CRenovaHelper& helper) {
    const std::string strResFile = GetTempDirectory() + kResultFileName;
    const std::string strHostDir = GetHostDirectory();
    return BuildJobLine(strHostDir, helper.m_strWorkSubdir, helper.m_strServerUrl,
                        helper.m_strPatchInfoName, helper.m_strHostExe, strResFile,
                        helper.m_strCaption);
}
