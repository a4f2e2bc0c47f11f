// A host program for the end-to-end test on Windows. It links TamRenova8.dll
// and does at each start what a host program does: it asks the update server
// named in the file "server.txt" of its own directory how many of its files
// are out of date, starts the updater when some are, and ends. Each start
// appends "check=N launch=R" to the file "runs.txt" beside it.
// clang-format off
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format on

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "TamRenova8/RenovaHelper.h"

int main() {
    char szPath[MAX_PATH * 2] = {};
    const DWORD dwLength = ::GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    std::string strDir(szPath, dwLength);
    strDir.erase(strDir.find_last_of('\\') + 1);

    std::ifstream in(strDir + "server.txt");
    std::string strServer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!strServer.empty() && (strServer.back() == '\n' || strServer.back() == '\r')) {
        strServer.pop_back();
    }

    CRenovaHelper helper("Demo", "patch.txt", "Upd", strServer.c_str(), nullptr, "host.exe");
    const int nCount = helper.CheckAvailableUpdates();
    const int nLaunched = nCount > 0 ? helper.LaunchUpdateApp() : 0;
    if (FILE* pFile = std::fopen((strDir + "runs.txt").c_str(), "ab")) {
        std::fprintf(pFile, "check=%d launch=%d\n", nCount, nLaunched);
        std::fclose(pFile);
    }
    return 0;
}
