#!/bin/sh
# Runs the GUI, processor and hosted-VST3 test binaries under load: in every round, three times
# as many copies side by side as the machine has cores, each with its own HOME and TMPDIR (under
# Wine its own temporary and documents folders, which the test programs make themselves), each
# repeated in a shuffled order. Every failure is reported with its output, and at the end the
# load the run produced. The exit status is non-zero if any copy failed.
#
# Usage: stress-tests.sh [--linux BUILD] [--windows BUILD] [--rounds N] [--copies N]
#                        [--repeat N] [--limit SECONDS]
#   --linux BUILD     Linux build tree to take the binaries from (default: build)
#   --windows BUILD   Windows build tree (tools/build-windows.sh) to run under Wine instead
#   --rounds N        rounds, one after another (default 5)
#   --copies N        copies side by side in a round (default three times the core count)
#   --repeat N        --gtest_repeat of every copy (default 3)
#   --limit SECONDS   a copy still running after this long counts as hung (default 1200)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

platform=linux
build=build
rounds=5
copies=$((3 * $(nproc)))
repeat=3
limit=1200
while [ $# -gt 0 ]; do
    case $1 in
        --linux) platform=linux build=$2; shift 2 ;;
        --windows) platform=windows build=$2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        --copies) copies=$2; shift 2 ;;
        --repeat) repeat=$2; shift 2 ;;
        --limit) limit=$2; shift 2 ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)

# One display for every copy, as under CTest.
if [ -z "${VANTREL_STRESS_DISPLAY:-}" ]; then
    VANTREL_STRESS_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$root/tools/stress-tests.sh" "--$platform" "$build" --rounds "$rounds" --copies "$copies" --repeat "$repeat" --limit "$limit"
fi

suffix=""
launcher=""
if [ "$platform" = windows ]; then
    suffix=.exe
    launcher=wine
fi

binaries=""
for program in "$build"/tests/editor/editor_*_test"$suffix" "$build"/tests/processor/*_test"$suffix" \
               "$build"/tests/deliverables/hosted_plugin_test"$suffix"; do
    [ -x "$program" ] && binaries="$binaries $program"
done
[ -n "$binaries" ] || { echo "no test binaries in $build" >&2; exit 2; }
count=$(echo $binaries | wc -w)

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-stress.XXXXXX")
sampler=""
pids=""
cleanup() {
    [ -z "$sampler" ] || kill "$sampler" 2>/dev/null || true
    # Copies still running when the script is stopped: their programs, then their shells.
    for pid in $pids; do
        pkill -TERM -P "$pid" 2>/dev/null || true
        kill "$pid" 2>/dev/null || true
    done
    [ "$platform" != windows ] || wine_finish
    rm -rf "$work"
}
if [ "$platform" = windows ]; then
    sandbox=$work/wine
    . "$root/tools/wine-test-prefix.sh"
fi
trap cleanup EXIT
trap 'exit 143' INT TERM

# The 1-minute load average every 5 s while the copies run.
(while :; do cut -d' ' -f1 /proc/loadavg; sleep 5; done) >"$work/load" &
sampler=$!

echo "stress: $count binaries, $copies copies side by side, $rounds rounds, --gtest_repeat=$repeat," \
     "$(nproc) cores, $platform"
runs=0
failures=0
started=$(date +%s)
round=1
while [ "$round" -le "$rounds" ]; do
    round_started=$(date +%s)
    pids=""
    copy=1
    while [ "$copy" -le "$copies" ]; do
        # Round-robin over the binaries, shifted every round so each meets different neighbours.
        index=$(((copy + round * 7) % count + 1))
        program=$(echo $binaries | cut -d' ' -f"$index")
        dir=$work/r$round-c$copy
        mkdir -p "$dir/home" "$dir/tmp"
        echo "$program" >"$dir/program"
        (
            cd "$dir"
            status=0
            # Under Wine HOME is the prefix's: a HOME of its own hides the prefix's documents
            # folder from the program, which makes its temporary and documents folders itself.
            if [ "$platform" = linux ]; then
                export HOME="$dir/home" TMPDIR="$dir/tmp"
            fi
            # The host-thread cases run for a set time each: the load, not their length, is the
            # point here.
            export VANTREL_HOST_THREAD_SECONDS="${VANTREL_HOST_THREAD_SECONDS:-5}"
            timeout -k 10 "$limit" $launcher "$program" \
                --gtest_repeat="$repeat" --gtest_shuffle --gtest_brief=1 >"$dir/output" 2>&1 || status=$?
            echo "$status" >"$dir/status"
        ) &
        pids="$pids $!"
        copy=$((copy + 1))
    done
    for pid in $pids; do
        wait "$pid" || true
    done

    round_failures=0
    for dir in "$work"/r"$round"-c*; do
        runs=$((runs + 1))
        status=$(cat "$dir/status" 2>/dev/null || echo "none")
        [ "$status" = 0 ] && continue
        round_failures=$((round_failures + 1))
        reason="exit status $status"
        [ "$status" = 124 ] && reason="still running after $limit s"
        echo "=== FAILED: $(cat "$dir/program") (round $round, copy ${dir##*-c}): $reason"
        tail -n 300 "$dir/output"
        echo "=== end of output"
    done
    failures=$((failures + round_failures))
    echo "round $round: $copies copies, $round_failures failed, $(($(date +%s) - round_started)) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
    rm -rf "$work"/r"$round"-c*
    round=$((round + 1))
done

load=$(awk '{ n++; sum += $1; if ($1 > max) max = $1 } END { if (n) printf "mean %.1f, peak %.1f", sum / n, max }' "$work/load")
echo "stress: $runs runs in $(($(date +%s) - started)) s on $(nproc) cores, 1-minute load average $load"
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
