#!/usr/bin/env bash
# Runs CTest in a Windows build directory, all tests in one Wine session.
#
#   scripts/wine-ctest.sh BUILD_DIR [ctest arguments...]
#
# Run it with a display (xvfb-run). The session has a Wine prefix of its own
# in BUILD_DIR/wine-prefix (made on first use), so that runs in other build
# directories do not share its server. Starting Wine costs seconds when its
# server and background programs are not running yet, and those programs
# would inherit the output pipes of the first test that starts them; so the
# server is started here and kept running for the whole run, and the
# background programs are started with their output going nowhere. The
# session ends with the run. The exit code is CTest's.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: wine-ctest.sh BUILD_DIR [ctest arguments...]}" && pwd)"
shift

loader=${RENOVA_WINE64:-/usr/lib/wine/wine64}
server="$(dirname "$loader")/wineserver"
export RENOVA_WINEPREFIX="$build/wine-prefix"
export WINEPREFIX="$RENOVA_WINEPREFIX"
export WINEDEBUG=${WINEDEBUG:--all}

# The prefix (made by the first start), then a server that stays.
"$here/wine-run.sh" cmd /c exit >/dev/null 2>&1 </dev/null
"$server" -w
"$server" -p
"$here/wine-run.sh" wineboot >/dev/null 2>&1 </dev/null

rc=0
(cd "$build" && ctest "$@") || rc=$?
"$server" -k
exit $rc
