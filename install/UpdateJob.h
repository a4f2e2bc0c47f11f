// The nine texts of one update job, filled from the job line by the update
// dialog and held there as m_job for the length of an update run.
//
// Plain value type: copyable, no invariants, no thread affinity. Every member
// is empty text until the job line is taken apart. The work folder arrives
// twice (strWorkSubdir for the dialog, strInstallSubdir for the install step).
#pragma once

#include <string>

struct UpdateJob {
    // "UPDATE" in the updater program, empty in a check run.
    std::string strMode;
    // The host program's directory, ending in a backslash.
    std::string strHostDir;
    // The work folder, relative to the host directory; may be empty.
    std::string strWorkSubdir;
    // The same work folder, read by CPatch.
    std::string strInstallSubdir;
    // Base URL of the update server.
    std::string strServerUrl;
    // File name of the patch info file, relative to the host directory.
    std::string strPatchInfoName;
    // The host program, started again after the run.
    std::string strHostExe;
    // A result file in the temporary directory; carried, never read.
    std::string strResFile;
    // Title of the update window.
    std::string strCaption;
};
