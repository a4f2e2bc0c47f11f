#!/usr/bin/env bash
# Installs a build of the project into a temporary prefix and uses it the way
# a host program's project would: the example host with find_package, and a
# one-file program with pkg-config. Runs both against a port where nothing
# listens, so they must load the installed library and report no answer.
#
# usage: install_and_build.sh BUILD_DIR EXAMPLE_SOURCE_DIR [CMAKE]
set -euo pipefail
build_dir=$1
example_dir=$2
cmake_bin=${3:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/renova-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
export TMPDIR="$work"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$cmake_bin" --install "$build_dir" --prefix "$prefix" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}

# What a host program's build needs.
[ -f "$prefix/include/TamRenova8/RenovaHelper.h" ] || fail "header not installed"
[ -x "$prefix/bin/TamRenova" ] || fail "updater not installed"
lib=$(find "$prefix" -name 'libTamRenova8.so.8.*' -type f | head -n 1)
[ -n "$lib" ] || fail "library not installed"
libdir=$(dirname "$lib")
[ "$(readlink "$libdir/libTamRenova8.so.8")" = "$(basename "$lib")" ] || fail "no soname link"
[ -L "$libdir/libTamRenova8.so" ] || fail "no development link"
[ -f "$libdir/cmake/TamRenova8/TamRenova8Config.cmake" ] || fail "no CMake package"
[ -f "$libdir/cmake/TamRenova8/TamRenova8ConfigVersion.cmake" ] || fail "no package version file"
[ -f "$libdir/pkgconfig/TamRenova8.pc" ] || fail "no pkg-config file"
# The installed header needs nothing of the source tree.
if grep -n '#include "' "$prefix/include/TamRenova8/RenovaHelper.h"; then
  fail "the installed header includes project headers"
fi

# The example host, found through the CMake package.
"$cmake_bin" -S "$example_dir" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log" >&2
  fail "configuring the example host"
}
"$cmake_bin" --build "$work/example" >"$work/build.log" 2>&1 || {
  cat "$work/build.log" >&2
  fail "building the example host"
}
[ -x "$work/example/TamRenova" ] || fail "the example's build did not ship the updater beside it"
# Version 8 is found above; another major version must be refused.
mkdir -p "$work/v9"
cat >"$work/v9/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(V9 LANGUAGES NONE)
find_package(TamRenova8 9 REQUIRED)
CMAKE
if "$cmake_bin" -S "$work/v9" -B "$work/v9/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(TamRenova8 9) accepted version 8"
fi

closed="http://127.0.0.1:9/nothing"
out=$("$work/example/example_host" "$closed" </dev/null 2>&1) && fail "example_host found a server at $closed"
echo "$out"
grep -q "no answer from $closed" <<<"$out" || fail "example_host did not run its check"
grep -q "Fail to Download the Patch Info File" <<<"$out" || fail "the check did not tell the user"

# The same through pkg-config.
cat >"$work/use.cpp" <<'CPP'
#include <TamRenova8/RenovaHelper.h>
#include <cstdio>
int main(int argc, char** argv) {
    CRenovaHelper helper("Use", "patch.txt", "Update", argc > 1 ? argv[1] : "", nullptr, "use");
    CRenovaHelper copy(helper);
    std::printf("result %d\n", copy.CheckAvailableUpdates());
    return 0;
}
CPP
export PKG_CONFIG_PATH="$libdir/pkgconfig"
pc_version=$(pkg-config --modversion TamRenova8) || fail "pkg-config does not find TamRenova8"
[ "$pc_version" = 8.0.0 ] || fail "pkg-config version $pc_version"
[ "$(pkg-config --variable=updater TamRenova8)" -ef "$prefix/bin/TamRenova" ] || fail "pkg-config updater path"
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/use" "$work/use.cpp" $(pkg-config --cflags --libs TamRenova8) \
  -Wl,-rpath,"$(pkg-config --variable=libdir TamRenova8)" || fail "building with pkg-config"
out=$("$work/use" "$closed" </dev/null 2>&1)
echo "$out"
grep -q "result -1" <<<"$out" || fail "the pkg-config program did not run its check"
echo "Installed package works with find_package and pkg-config."
