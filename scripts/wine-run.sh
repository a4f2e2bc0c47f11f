#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine: the emulator of the MinGW builds.
#
#   scripts/wine-run.sh program.exe [arguments...]
#
# Uses Wine's 64-bit loader directly (never the `wine` wrapper, which may pick
# a 32-bit loader). The Wine prefix is a folder of its own under the temporary
# directory, made once (under a lock, so that parallel tests share it) and
# reused; RENOVA_WINEPREFIX names another one. Wine's debug output is off, its
# Mono and Gecko installers are never offered, and it frames its windows
# itself instead of waiting for a window manager. The program's exit code is
# passed through.
set -euo pipefail

loader=${RENOVA_WINE64:-/usr/lib/wine/wine64}
if [ ! -x "$loader" ]; then
  echo "wine-run.sh: Wine's 64-bit loader $loader is missing (install wine64)" >&2
  exit 127
fi

export WINEPREFIX=${RENOVA_WINEPREFIX:-${TMPDIR:-/tmp}/renova-wineprefix-$(id -u)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock -w 300 9 || { echo "wine-run.sh: no lock on $WINEPREFIX.lock" >&2; exit 1; }
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      timeout 300 "$loader" wineboot --init >/dev/null 2>&1 || true
      # Windows that Wine places and frames itself: without a window manager
      # (Xvfb has none) Wine would otherwise wait for one at every new window.
      timeout 60 "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        >/dev/null 2>&1 || true
      timeout 120 "$(dirname "$loader")/wineserver" -w 2>/dev/null || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi

exec "$loader" "$@"
