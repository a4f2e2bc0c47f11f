/*
 * Splits the job line at ';' and copies the fields by position into an UpdateJob.
 */
#include "updater/JobLine.h"

#include "framework/Text.h"

std::vector<std::string> SplitJobLine(const std::string& strLine) {
    std::vector<std::string> vecFields;
    std::size_t nPos = 0;
    // The loop ends once nPos reaches the end, so "a;b;" stops after "b" and an empty line yields
    // no field.
    while (nPos < strLine.size()) {
        const std::size_t nSep = AfxFindChar(strLine, ';', nPos);
        if (nSep == std::string::npos) {
            vecFields.push_back(strLine.substr(nPos));
            break;
        }
        vecFields.push_back(strLine.substr(nPos, nSep - nPos));
        nPos = nSep + 1;
    }
    return vecFields;
}

UpdateJob MakeUpdateJob(const std::vector<std::string>& vecFields) {
    // Indices past the split read as empty, so seven fields leave strCaption empty.
    auto field = [&](std::size_t i) { return i < vecFields.size() ? vecFields[i] : std::string(); };
    UpdateJob job;
    job.strMode = field(0);
    job.strHostDir = field(1);
    job.strWorkSubdir = field(2);
    job.strInstallSubdir = field(2);
    job.strServerUrl = field(3);
    job.strPatchInfoName = field(4);
    job.strHostExe = field(5);
    job.strResFile = field(6);
    job.strCaption = field(7);
    return job;
}
