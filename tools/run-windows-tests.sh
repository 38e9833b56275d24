#!/bin/sh
# Runs the Windows test suite (built by tools/build-windows.sh) under Wine on an Xvfb display.
#
# The tests get a Wine prefix of their own, made with a scratch HOME. Its documents folder, where
# the preset tests write, is read from the variable VANTREL_TEST_DOCUMENTS, which every test
# process points at a scratch folder of its own (tests/support/ScratchUserFolders.h): the tests
# can then run side by side. One wineserver and one idle Wine program stay up for the whole run,
# started before CTest with their output in a log: otherwise every test would start Wine's
# services anew and CTest would wait for them to close its output pipes.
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
rm -rf "$sandbox"
mkdir -p "$sandbox/home" "$sandbox/prefix"
export HOME="$sandbox/home"
export WINEPREFIX="$sandbox/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or HTML engine: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR

log=$sandbox/wine.log
keeper=""
finish() {
    [ -z "$keeper" ] || kill "$keeper" 2>/dev/null || true
    wineserver -k >>"$log" 2>&1 || true
}
trap finish EXIT

echo "Wine prefix $WINEPREFIX (log: $log)"
wineserver -p >>"$log" 2>&1
wineboot -i >>"$log" 2>&1
# Xvfb runs no window manager, yet Wine waits for one (seconds) whenever a managed top-level
# window closes, a message box for instance: the test windows are left unmanaged.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$log" 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v Personal /t REG_EXPAND_SZ /d '%VANTREL_TEST_DOCUMENTS%' /f >>"$log" 2>&1
# An idle program (a console prompt waiting for a line that never comes) keeps the prefix's
# services and desktop alive between the tests.
tail -f /dev/null | wine cmd /c "set /p idle=" >>"$log" 2>&1 &
keeper=$!
# (its pid is that of the pipeline's last command, the Wine program)

ctest --test-dir "$build" --output-on-failure "$@"
