#!/bin/sh
# Runs the libFuzzer targets of a fuzz build (see tests/fuzz): first every regression input and
# every seed once, then each target for a bounded time, its new inputs kept in the build folder.
# The targets run side by side, so the pass takes the bounded time once, not once per target.
#   tools/run-fuzzers.sh <fuzz build folder> [seconds per target, default 60]
set -eu
cd "$(dirname "$0")/.."
build=$1
seconds=${2:-60}
mkdir -p "$build/fuzz-artifacts"

run() {
    name=$1
    shift
    binary="$build/tests/fuzz/${name}_fuzzer"
    regression="tests/fuzz/regression/$name"

    # Regression: each file once, as it stands (a folder would be read as a corpus and cut to length).
    find "$regression" "$@" -type f | sort | xargs "$binary" -artifact_prefix="$build/fuzz-artifacts/$name-" \
        -timeout=30 -rss_limit_mb=2048 2>"$build/fuzz-$name-regression.log" \
        || { echo "$name: a regression or seed input failed"; tail -n 40 "$build/fuzz-$name-regression.log"; return 1; }

    corpus="$build/fuzz-corpus/$name"
    mkdir -p "$corpus"
    "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$name-" "$corpus" "$@" 2>"$build/fuzz-$name.log" \
        || { echo "$name: the fuzzer found a failing input"; tail -n 40 "$build/fuzz-$name.log"; return 1; }
    echo "$name: $(grep -h '^stat::number_of_executed_units' "$build/fuzz-$name.log" | awk '{print $2}') executions in $seconds s," \
         "$(grep -h '^stat::new_units_added' "$build/fuzz-$name.log" | awk '{print $2}') new inputs"
}

run wav_reader tests/data/dsp/wav &
wav_reader=$!
run model_factory tests/fuzz/seeds/model_factory &
model_factory=$!
run state_reader tests/fuzz/seeds/state_reader resources/presets &
state_reader=$!

failed=0
for target in $wav_reader $model_factory $state_reader; do
    wait "$target" || failed=1
done
exit "$failed"
