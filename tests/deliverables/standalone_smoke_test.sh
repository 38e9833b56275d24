#!/bin/sh
# Starts the built Standalone program as a user would, with a fresh HOME on the current
# X display (no sound card needed), checks that its window appears, shows the editor's
# artwork and keeps running, then asks it to quit and expects a clean exit with the
# first-run buffer-size mark saved in its settings file.
# A Windows build (a .exe) runs under Wine, in the prefix the test runner set up.
# Usage: standalone_smoke_test.sh <path to the Standalone program>
set -u

app=$1
launcher=""
windows_settings=""
case $app in
    *.exe)
        launcher=wine
        # Windows keeps the settings in a folder of the roaming application data (the prefix user's).
        windows_settings="${WINEPREFIX:-$HOME/.wine}/drive_c/users/$(id -un)/AppData/Roaming/Vantrel/Vantrel.settings"
        rm -f "$windows_settings"
        ;;
esac
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display; run under xvfb-run"; exit 1; }

home=$(mktemp -d)
pid=""
holder=""
stand_in="$(dirname "$0")/x11_window_manager_stand_in.py"
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

if [ "$launcher" = wine ]; then
    # The test prefix reads the documents folder (factory presets go there) from this variable.
    mkdir "$home/documents"
    VANTREL_TEST_DOCUMENTS=$(winepath -w "$home/documents")
    export VANTREL_TEST_DOCUMENTS
fi

fail() {
    echo "FAIL: $1"
    echo "--- program output ---"
    cat "$home/output.log"
    exit 1
}

# No window manager runs here: a stand-in makes the atoms that JUCE expects one to have made.
python3 "$stand_in" hold >"$home/holder.log" &
holder=$!
tries=0
until grep -q ready "$home/holder.log" 2>/dev/null; do
    [ "$tries" -lt 600 ] || { echo "FAIL: the window-manager stand-in did not start in 60 s"; exit 1; }
    tries=$((tries + 1))
    sleep 0.1
done

HOME=$home XDG_CONFIG_HOME=$home/.config $launcher "$app" >"$home/output.log" 2>&1 &
pid=$!

# The program's own top-level window: titled "Vantrel" and owned by our process, so a
# window of another program on a shared display cannot pass for it.
find_window() {
    for id in $(xwininfo -root -tree | awk '/"Vantrel"/ { print $1 }'); do
        if xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $pid\$" &&
           xwininfo -id "$id" | grep -q "Map State: IsViewable"; then
            echo "$id"
            return
        fi
    done
}

window=""
tries=0
while [ -z "$window" ]; do
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "exited with status $? before showing its window"; }
    [ "$tries" -lt 600 ] || fail "no window after 60 s"
    tries=$((tries + 1))
    sleep 0.1
    window=$(find_window)
done
echo "window $window is up"

sleep 3
kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "exited with status $? while idle"; }
[ -n "$(find_window)" ] || fail "window went away while idle"

# The window shows the editor: a picture of it is far from one flat colour.
import -window "$window" "$home/window.png" 2>/dev/null || fail "could not take a picture of the window"
spread=$(identify -format '%[fx:standard_deviation]' "$home/window.png")
echo "window picture: $(identify -format '%wx%h' "$home/window.png"), standard deviation $spread"
awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "the window looks blank"

# Closed as with the window's close button: the program saves its state and quits. Under Wine
# the window is Wine's, so Windows' own request (WM_CLOSE, from taskkill) asks it.
if [ -n "$launcher" ]; then
    wine taskkill /im "$(basename "$app")" >>"$home/output.log" 2>&1 || fail "taskkill found no $(basename "$app")"
else
    python3 "$stand_in" close "$window" || fail "could not ask the window to close"
fi
tries=0
while kill -0 "$pid" 2>/dev/null; do
    [ "$tries" -lt 600 ] || fail "still running 60 s after the quit request"
    tries=$((tries + 1))
    sleep 0.1
done
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "quit with status $status"
echo "closed cleanly"

# The saved state (JUCE's own base64 form: "<size>.<text>", six bits per character, least
# significant first) carries the first-run mark.
settings="$home/.config/Vantrel.settings"
[ -z "$launcher" ] || settings=$windows_settings
[ -f "$settings" ] || fail "no settings file at $settings"
python3 - "$settings" <<'EOF_PY' || fail "the saved state has no bufferSizeInitialized"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
match = re.search(r'name="filterState" val="(\d+)\.([^"]*)"', text)
if not match:
    sys.exit("no filterState in the settings")
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for i, c in enumerate(match.group(2)):
    bits |= alphabet.index(c) << (6 * i)
state = (bits & ((1 << (8 * int(match.group(1)))) - 1)).to_bytes(int(match.group(1)), "little")
sys.exit(0 if b'bufferSizeInitialized="1"' in state else "state: " + state[:400].decode("utf-8", "replace"))
EOF_PY
echo "first-run buffer size recorded"
