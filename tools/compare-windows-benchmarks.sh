#!/bin/sh
# Measures the engine and the whole processing chain built for Linux and built for Windows (run
# under Wine) side by side in one run, alternating the two so that both see the same machine
# load, and prints the Windows cost per sample against the Linux one.
#
# Needs both builds with benchmarks:
#   cmake -S . -B build -DVANTREL_BUILD_BENCHMARKS=ON && cmake --build build
#   VANTREL_BUILD_BENCHMARKS=ON ./tools/build-windows.sh
# Usage: compare-windows-benchmarks.sh [linux build] [windows build] [rounds]
set -eu
cd "$(dirname "$0")/.."
linux=$(cd "${1:-build}" && pwd)
windows=$(cd "${2:-build-windows}" && pwd)
rounds=${3:-3}

if [ -z "${VANTREL_WINE_DISPLAY:-}" ]; then
    VANTREL_WINE_DISPLAY=1 exec xvfb-run -a "$0" "$linux" "$windows" "$rounds"
fi

out=$windows/bench-comparison
rm -rf "$out"
mkdir -p "$out/home" "$out/prefix"
export WINEPREFIX="$out/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
export HOME="$out/home"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineserver -p >"$out/wine.log" 2>&1
wineboot -i >>"$out/wine.log" 2>&1
# The benchmarks put the user's folders in scratch folders of their own, the documents folder
# through this variable (as in tools/run-windows-tests.sh).
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
    /v Personal /t REG_EXPAND_SZ /d '%VANTREL_TEST_DOCUMENTS%' /f >>"$out/wine.log" 2>&1

engine_filter='^BM_WaveNetBlock/(128|512)$'
chain_filter='^ProcessBlock/48000Hz/128/(mono|stereo)/steady'

run() { # <label> <program...>: one JSON file per run
    label=$1
    shift
    "$@" --benchmark_out="$out/$label.json" --benchmark_out_format=json >"$out/$label.log" 2>&1
}

round=1
while [ "$round" -le "$rounds" ]; do
    echo "round $round of $rounds"
    run "linux-engine-$round" "$linux/bench/bench_amp_model" --benchmark_filter="$engine_filter"
    run "windows-engine-$round" wine "$windows/bench/bench_amp_model.exe" --benchmark_filter="$engine_filter"
    run "linux-chain-$round" "$linux/bench/bench_processor" --benchmark_filter="$chain_filter"
    run "windows-chain-$round" wine "$windows/bench/bench_processor.exe" --benchmark_filter="$chain_filter"
    round=$((round + 1))
done

python3 - "$out" <<'EOF'
import glob, json, os, sys

out = sys.argv[1]
best = {}  # (platform, case) -> lowest cost per sample over the rounds
for path in glob.glob(os.path.join(out, "*.json")):
    platform, kind = os.path.basename(path).split("-")[:2]
    with open(path) as f:
        report = json.load(f)
    for row in report["benchmarks"]:
        cost = row.get("ns_per_sample", row.get("ns_per_frame"))
        if cost is None:
            continue
        case = kind + " " + row["name"].split("/min_time")[0]
        key = (platform, case)
        best[key] = min(best.get(key, cost), cost)

print("%-48s %12s %12s %9s" % ("case (ns per sample; chain: per frame)", "Linux", "Windows", "Win/Linux"))
worst = 0.0
for case in sorted({c for _, c in best}):
    l, w = best.get(("linux", case)), best.get(("windows", case))
    if l is None or w is None:
        print("%-48s %12s %12s" % (case, l, w))
        continue
    ratio = w / l
    worst = max(worst, abs(ratio - 1.0))
    print("%-48s %12.2f %12.2f %9.3f" % (case, l, w, ratio))
print("largest difference: %.1f %% (target: within 15 %%)" % (100.0 * worst))
EOF
