#!/bin/sh
# Runs the Windows test suite (built by tools/build-windows.sh) under Wine on an Xvfb display,
# in a Wine prefix of its own (tools/wine-test-prefix.sh) in which every test process has its
# own documents folder, so the tests can run side by side.
#
# Usage: run-windows-tests.sh [build dir] [ctest arguments...]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-windows}
[ $# -gt 0 ] && shift
build=$(cd "$build" && pwd)

if [ -z "${VANTREL_WINE_DISPLAY:-}" ]; then
    VANTREL_WINE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$@"
fi

sandbox=$build/wine
. ./tools/wine-test-prefix.sh

ctest --test-dir "$build" --output-on-failure "$@"
