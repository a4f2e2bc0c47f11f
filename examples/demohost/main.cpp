// The demo host program: a program that keeps itself up to date with
// TamRenova8. It reads its version from the file "version.txt" that it ships,
// so the version it reports is whatever the last update installed.
//
// Files in its directory (the host directory):
//   version.txt   its version, part of every release
//   server.txt    the update server's URL, written when it was installed
//   patch.txt     the local patch info file, part of the installation
//   Update/       the work folder of update runs
//   TamRenova     the updater program
//   demohost.log  one line per run, for whoever watches the demo
//
// A run: check the server; when files need updating, start the updater and
// leave (the updater starts the program again when it is done); otherwise
// say that nothing more needs updating. Exit code 0 unless the check or the
// launch failed. It starts the updater at most three times in its life, so a
// broken release cannot make it loop.
#include <TamRenova8/RenovaHelper.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kExeName = "DemoHost";
const int kMaxLaunches = 3;

std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string strLine;
    std::getline(in, strLine);
    while (!strLine.empty() && (strLine.back() == '\r' || strLine.back() == ' '))
        strLine.pop_back();
    return strLine;
}

int CountLaunches(const fs::path& log) {
    std::ifstream in(log);
    int nLaunches = 0;
    for (std::string strLine; std::getline(in, strLine);) {
        if (strLine.find("action=launched") != std::string::npos) ++nLaunches;
    }
    return nLaunches;
}

void AppendLog(const fs::path& log, const std::string& strVersion, int nResult,
               const std::string& strAction) {
    std::ofstream(log, std::ios::app)
        << "version=" << strVersion << " result=" << nResult << " action=" << strAction << "\n";
}

int Run() {
    std::error_code ec;
    const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec) {
        std::cerr << "[demo host] cannot find my own folder\n";
        return 1;
    }
    const fs::path log = dir / "demohost.log";
    const std::string strVersion = ReadFirstLine(dir / "version.txt");
    const std::string strServer = ReadFirstLine(dir / "server.txt");
    std::cout << "[demo host] I am version " << strVersion << ", running from " << dir.string()
              << ".\n[demo host] Asking " << strServer << " for updates..." << std::endl;

    CRenovaHelper helper("Demo Host", "patch.txt", "Update", strServer.c_str(), nullptr, kExeName);
    const int nResult = helper.CheckAvailableUpdates();
    if (nResult < 0) {
        std::cout << "[demo host] Version " << strVersion << ": the update server gave no answer."
                  << std::endl;
        AppendLog(log, strVersion, nResult, "failed");
        return 1;
    }
    if (nResult == 0) {
        std::cout << "[demo host] I am version " << strVersion
                  << " and nothing more needs updating." << std::endl;
        AppendLog(log, strVersion, nResult, "up-to-date");
        return 0;
    }
    std::cout << "[demo host] Version " << strVersion << ": " << nResult
              << (nResult == 1 ? " file needs" : " files need") << " updating." << std::endl;
    if (CountLaunches(log) >= kMaxLaunches) {
        std::cout << "[demo host] The updater ran " << kMaxLaunches
                  << " times already; not starting it again." << std::endl;
        AppendLog(log, strVersion, nResult, "gave-up");
        return 1;
    }
    if (!helper.LaunchUpdateApp()) {
        std::cout << "[demo host] Could not start the updater." << std::endl;
        AppendLog(log, strVersion, nResult, "launch-failed");
        return 1;
    }
    std::cout << "[demo host] Started the updater; leaving so that it can replace my files."
              << std::endl;
    AppendLog(log, strVersion, nResult, "launched");
    return 0;
}

}  // namespace

int main() {
    try {
        return Run();
    } catch (const std::exception& e) {
        std::cerr << "[demo host] " << e.what() << "\n";
        return 1;
    }
}
