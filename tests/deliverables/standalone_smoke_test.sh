#!/bin/sh
# Starts the built Standalone program as a user would, with a fresh HOME on the current
# X display (no sound card needed), checks that its window appears and that it keeps
# running, then asks it to quit and expects a clean exit.
# A Windows build (a .exe) runs under Wine, in the prefix the test runner set up.
# Usage: standalone_smoke_test.sh <path to the Standalone program>
set -u

app=$1
launcher=""
case $app in
    *.exe) launcher=wine ;;
esac
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no X display; run under xvfb-run"; exit 1; }

home=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $1"
    echo "--- program output ---"
    cat "$home/output.log"
    exit 1
}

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

# The program's quit request, so that its shutdown path runs. On Linux that is SIGINT (its
# message loop turns it into a normal quit); Wine ignores SIGINT, so there the window is asked
# to close (WM_CLOSE), as a user closing it would.
if [ -n "$launcher" ]; then
    wine taskkill /im "$(basename "$app")" >>"$home/output.log" 2>&1 || fail "taskkill found no $(basename "$app")"
else
    kill -INT "$pid"
fi
tries=0
while kill -0 "$pid" 2>/dev/null; do
    [ "$tries" -lt 300 ] || fail "still running 30 s after the quit request"
    tries=$((tries + 1))
    sleep 0.1
done
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "quit with status $status"
echo "closed cleanly"
