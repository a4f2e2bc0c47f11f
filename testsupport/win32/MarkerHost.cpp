// A stand-in for a host program in Windows tests: when started, it appends a
// line "started" and then each of its arguments, one per line, to the file
// "started" in its own directory, takes its first message (so that a starter
// waiting until it is ready for input goes on) and ends with exit code 0.
// clang-format off
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// clang-format on

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    char szPath[MAX_PATH * 2] = {};
    const DWORD dwLength = ::GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    std::string strDir(szPath, dwLength);
    strDir.erase(strDir.find_last_of('\\') + 1);
    if (FILE* pFile = std::fopen((strDir + "started").c_str(), "ab")) {
        std::fputs("started\n", pFile);
        for (int i = 1; i < argc; ++i) {
            std::fputs(argv[i], pFile);
            std::fputs("\n", pFile);
        }
        std::fclose(pFile);
    }
    MSG msg;
    ::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    return 0;
}
