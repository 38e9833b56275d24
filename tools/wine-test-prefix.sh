# Sourced by the scripts that run the Windows tests under Wine (run-windows-tests.sh,
# stress-tests.sh): sets up a Wine prefix of their own in "$sandbox", made with a scratch HOME.
# Its documents folder, where the preset tests write, is read from the variable
# VANTREL_TEST_DOCUMENTS, which every test process points at a scratch folder of its own
# (tests/support/ScratchUserFolders.h): the tests can then run side by side. One wineserver and
# one idle Wine program stay up until the caller exits, with their output in a log: otherwise
# every test would start Wine's services anew and a caller reading the tests' output would wait
# for them to close its pipes.
#
# Needs: $sandbox (a folder to make the prefix in) and an X display. Sets an EXIT trap.

rm -rf "$sandbox"
mkdir -p "$sandbox/home" "$sandbox/prefix"
export HOME="$sandbox/home"
export WINEPREFIX="$sandbox/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No .NET or HTML engine: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR

wine_log=$sandbox/wine.log
wine_keeper=""
wine_finish() {
    [ -z "$wine_keeper" ] || kill "$wine_keeper" 2>/dev/null || true
    wineserver -k >>"$wine_log" 2>&1 || true
}
trap wine_finish EXIT

echo "Wine prefix $WINEPREFIX (log: $wine_log)"
wineserver -p >>"$wine_log" 2>&1
wineboot -i >>"$wine_log" 2>&1
# Xvfb runs no window manager, yet Wine waits for one (seconds) whenever a managed top-level
# window closes, a message box for instance: the test windows are left unmanaged.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >>"$wine_log" 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v Personal /t REG_EXPAND_SZ /d '%VANTREL_TEST_DOCUMENTS%' /f >>"$wine_log" 2>&1
# An idle program (a console prompt waiting for a line that never comes) keeps the prefix's
# services and desktop alive between the tests.
tail -f /dev/null | wine cmd /c "set /p idle=" >>"$wine_log" 2>&1 &
wine_keeper=$!
# (its pid is that of the pipeline's last command, the Wine program)
