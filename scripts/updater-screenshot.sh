#!/usr/bin/env bash
# Takes the picture of the updater's window in the middle of a download that
# the README shows (docs/updater-window.png), from a 64-bit Windows build:
#
#   scripts/updater-screenshot.sh [BUILD_DIR]     (default: build-win64)
#
# Runs the end-to-end test that stops a download halfway and saves the window
# (Wine on a virtual display), then turns the BMP into a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win64}
out=docs/updater-window.png

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bmp="$work/updater-window.bmp"
export RENOVA_SCREENSHOT="Z:${bmp//\//\\}"
xvfb-run -a -s "-screen 0 1024x768x24" scripts/wine-run.sh "$build/hostlib/hostlib_tests.exe" \
  --gtest_filter=EndToEndTest.UpdaterWindowInTheMiddleOfADownload
mkdir -p docs
python3 - "$bmp" "$out" <<'PY'
# A 24-bit bottom-up BMP to an RGB PNG, with the standard library only.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
assert bits == 24
stride = (width * 3 + 3) & ~3
rows = []
for y in range(abs(height)):
    src = height - 1 - y if height > 0 else y
    row = data[offset + src * stride: offset + src * stride + width * 3]
    rows.append(b"\0" + bytes(b for i in range(0, len(row), 3) for b in (row[i + 2], row[i + 1], row[i])))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, abs(height), 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
PY
echo "wrote $out"
