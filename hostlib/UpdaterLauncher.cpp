#include "hostlib/UpdaterLauncher.h"

#include "framework/FileSystem.h"
#include "framework/Process.h"
#include "hostlib/HostPaths.h"

bool StartUpdater(const std::string& strJobLine) {
    // Without the host directory the source would be looked up in the current
    // directory, and the updater would end at once anyway: start nothing.
    const std::string strHostDir = GetHostDirectory();
    if (strHostDir.empty()) return false;
    const std::string strPrivateDir = AfxGetPrivateTempPath();
    if (strPrivateDir.empty()) return false;

    const std::string strSource = strHostDir + kUpdaterExeName;
    const std::string strTarget = strPrivateDir + kUpdaterExeName;
    // Copy under another name and rename over the target: an older copy that
    // is still running cannot be written to, but it can be replaced.
    const std::string strPartial = strTarget + ".partial";
    IFileSystem& fs = AfxGetFileSystem();
    if (!fs.CopyFile(strSource, strPartial) || !AfxMakeExecutable(strPartial) ||
        !fs.ReplaceFile(strPartial, strTarget)) {
        fs.DeleteFile(strPartial);
        return false;
    }
    return AfxStartProcess(strTarget, {strJobLine}, false);
}
