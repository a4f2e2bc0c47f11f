/*
 * Parses the publisher's command line into CPackSettings, runs PackRelease and prints either a
 * one-line summary to out or one message to err. Options may come before, between or after the two
 * folders until a "--", after which every argument counts as a folder. Exit code 2 means the
 * command line itself was rejected; 1 means PackRelease refused or failed.
 */
#include "tools/PackCommand.h"

#include "tools/Packer.h"

namespace {

// Prints the problem and the usage to err and returns 2, the malformed-command-line exit code, so
// each caller can return its result directly.
int Usage(std::ostream& err, const std::string& strProblem) {
    err << "TamRenovaPack: " << strProblem << "\nusage: " << kPackUsage
        << "\n  writes RELEASE's files as <name>.zgz and the patch info file (default patch.txt)"
           " into SERVER\n";
    return 2;
}

std::string MiB(std::uint64_t nBytes) {
    // Rounds to the nearest MiB by adding half a MiB before dividing: 1,572,864 bytes (1.5 MiB)
    // gives 2 MiB, while 524,287 bytes gives 0 MiB.
    return std::to_string((nBytes + 512 * 1024) / (1024 * 1024)) + " MiB";
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CPackSettings settings;
    std::vector<std::string> positional;
    bool bOptions = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& strArg = args[i];
        if (!bOptions) {
            positional.push_back(strArg);
        } else if (strArg == "--") {
            // Once false, no later argument is checked as an option, not even a second "--".
            bOptions = false;  // what follows are folders, even if they start with '-'
        } else if (strArg == "--info") {
            if (i + 1 >= args.size()) return Usage(err, "--info needs a file name");
            settings.m_strInfoName = args[++i];
        } else if (strArg.rfind("--info=", 0) == 0) {
            settings.m_strInfoName = strArg.substr(7);
        } else if (strArg.size() > 1 && strArg[0] == '-') {
            return Usage(err, "unknown option " + strArg);
        } else {
            positional.push_back(strArg);
        }
    }
    if (positional.size() != 2) return Usage(err, "expected a release folder and a server folder");
    settings.m_releaseDir = positional[0];
    settings.m_serverDir = positional[1];

    CPackSummary summary;
    std::string strError;
    if (!PackRelease(settings, summary, strError)) {
        err << "TamRenovaPack: " << strError << "\n";
        return 1;
    }
    // Removed entries are left out, so nFiles is the number of files in the release.
    const std::size_t nFiles = summary.m_nAdded + summary.m_nChanged + summary.m_nUnchanged;
    out << "Packed " << nFiles << " file" << (nFiles == 1 ? "" : "s") << " ("
        << MiB(summary.m_nReleaseBytes) << "): " << summary.m_nAdded << " added, "
        << summary.m_nChanged << " changed, " << summary.m_nUnchanged << " unchanged, "
        << summary.m_nRemoved << " removed; " << MiB(summary.m_nWrittenBytes)
        << " of .zgz written; " << settings.m_strInfoName
        << (summary.m_bInfoWritten ? " written" : " unchanged") << ".\n";
    return 0;
}
