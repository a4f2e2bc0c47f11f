// The writer's side of the job line: the one argument with which the host
// library starts the updater.
//
//   UPDATE;<host dir>;<work folder>;<server URL>;<patch info name>;<host exe>;<result
//   file>;<caption>
//
// Nothing is escaped, trimmed or refused: a ';' inside a text splits it into
// two fields for the updater, and an empty caption leaves the line ending in
// ';' (seven fields). The second server URL is never part of the line: an
// update run of the updater has one server only.
//
// Pure functions of their arguments (plus the host and temporary
// directories); any thread; nothing throws but std::bad_alloc.
#pragma once

#include <string>

class CRenovaHelper;

// The mode word that makes the updater run.
inline const char* const kJobModeUpdate = "UPDATE";
// The result file's name in the temporary directory; carried, never read.
inline const char* const kResultFileName = "TamRenovaRes.tmp";

// "UPDATE", then ';' and each text, in the order given.
std::string BuildJobLine(const std::string& strHostDir, const std::string& strWorkSubdir,
                         const std::string& strServerUrl, const std::string& strPatchInfoName,
                         const std::string& strHostExe, const std::string& strResFile,
                         const std::string& strCaption);

// The job line that LaunchUpdateApp passes for this helper: the host
// directory, the helper's texts and GetTempDirectory() + "TamRenovaRes.tmp".
std::string MakeLaunchJobLine(const CRenovaHelper& helper);
