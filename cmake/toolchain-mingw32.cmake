# Cross-compiling for 32-bit Windows with MinGW-w64 (the -posix variant).
# Programs and libraries are linked with a static runtime. Nothing built here
# is run on the build machine: it has no 32-bit Wine.
set(RENOVA_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/MinGWCommon.cmake)
