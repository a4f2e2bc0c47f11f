// An example host program: how a program uses the installed TamRenova8.
//
//   example_host [SERVER_URL]
//
// It asks the update server whether files of its folder are out of date and,
// when some are, starts the updater and leaves; the updater replaces the files
// and starts the program again (without arguments, so a real program keeps
// its server URL built in, as this one does by default). Ship TamRenova beside
// the program (this example's build copies it there) and create the work
// folder "Update" when installing.
#include <TamRenova8/RenovaHelper.h>

#include <iostream>

int main(int argc, char** argv) {
    const char* pszServer = argc > 1 ? argv[1] : "http://127.0.0.1:8080/example";

    // Caption, patch info file, work folder, server, second server, executable.
    CRenovaHelper helper("Example Host", "patch.txt", "Update", pszServer, nullptr, "example_host");
    const int nFiles = helper.CheckAvailableUpdates();
    if (nFiles < 0) {
        std::cout << "example_host: no answer from " << pszServer << "\n";
        return 1;
    }
    if (nFiles == 0) {
        std::cout << "example_host: up to date\n";
        return 0;
    }
    std::cout << "example_host: " << nFiles << " file(s) to update\n";
    if (!helper.LaunchUpdateApp()) {
        std::cout << "example_host: could not start the updater\n";
        return 1;
    }
    return 0;  // leave, so that the updater can replace our files
}
