#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs the tests.
#
# Native build and tests first; then the Windows builds with MinGW-w64: the
# 64-bit one with its tests, which run under Wine on a virtual display, and
# the 32-bit one (programs and libraries only: 32-bit Windows code does not
# run on these machines). RENOVA_WINDOWS=0 leaves the Windows part out;
# WIN64_BUILD_DIR and WIN32_BUILD_DIR name their build directories.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev zlib1g-dev libcurl4-openssl-dev
          libcpp-httplib-dev libssl-dev openssl nginx-light)
windows=${RENOVA_WINDOWS:-1}
if [ "$windows" != 0 ]; then
  packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev googletest
             wine64 xvfb xauth)
fi
. scripts/install-packages.sh
install_missing_packages "${packages[@]}"

jobs=$(nproc)
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs"
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 300)

[ "$windows" != 0 ] || exit 0

# The folders that make up the Windows deliverables and their tests.
windows_folders="framework;testsupport;catalogue;download;install;rundialog;updater;hostlib"
win64=${WIN64_BUILD_DIR:-$build-win64}
win32=${WIN32_BUILD_DIR:-$build-win32}

echo "Windows, 64-bit: build, then the tests under Wine"
cmake -S . -B "$win64" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DRENOVA_FOLDERS="$windows_folders" >/dev/null
cmake --build "$win64" -j"$jobs"
xvfb-run -a -s "-screen 0 1024x768x24" \
  scripts/wine-ctest.sh "$win64" --output-on-failure -j"$jobs" --timeout 300

echo "Windows, 32-bit: TamRenova.exe and TamRenova8.dll"
cmake -S . -B "$win32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw32.cmake -DRENOVA_FOLDERS="$windows_folders" \
  -DRENOVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$win32" -j"$jobs"
