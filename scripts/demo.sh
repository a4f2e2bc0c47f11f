#!/usr/bin/env bash
# Shows one whole update cycle on a fresh Debian 12 machine: installs what the
# build needs with apt-get, builds, installs version 1 of a small demo host
# program into a temporary folder, packs version 2 with TamRenovaPack, serves
# it on 127.0.0.1 with TamRenovaPack serve, and lets the demo host check,
# start the updater and come back as version 2. Exits non-zero unless the
# host ended at version 2. Nothing is left behind but the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config zlib1g-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
          libgtest-dev)
. scripts/install-packages.sh
install_missing_packages "${packages[@]}"

build=${BUILD_DIR:-build}
mkdir -p "$build"
echo "Building the library, the updater, the publisher tool and the demo host in $build ..."
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j"$(nproc)" --target renova_demohost TamRenova TamRenovaPack; } \
     >"$build/demo-build.log" 2>&1; then
  tail -n 40 "$build/demo-build.log"
  echo "The build failed; the whole log is $build/demo-build.log"
  exit 1
fi

exec bash examples/demohost/run_cycle.sh "$build/examples/demohost/cycle.env" serve
