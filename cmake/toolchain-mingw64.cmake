# Cross-compiling for 64-bit Windows with MinGW-w64 (the -posix variant, which
# has std::thread and std::mutex). Programs and libraries are linked with a
# static runtime, so they need no DLL besides those of Windows itself. Test
# programs run under Wine through scripts/wine-run.sh.
set(RENOVA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWCommon.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
