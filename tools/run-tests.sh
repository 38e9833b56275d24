#!/bin/sh
# Installs the dependencies, builds and runs the whole test suite through CTest.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
jobs=$(nproc)

started=$(date +%s)
pass_done() {
    now=$(date +%s)
    echo "=== $1: $((now - started)) s"
    started=$now
}

# The engine and the blocks again under AddressSanitizer and UBSan: bad model files and
# hostile WAV files must be proven not to read out of bounds.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=OFF -DVANTREL_SANITIZE=address,undefined
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"
pass_done "AddressSanitizer and UBSan pass"

# Cross-thread code under ThreadSanitizer: the hand-off between the message thread and the audio
# thread, and the resampler kernel tables that two instances may build at once.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=OFF -DVANTREL_SANITIZE=thread
cmake --build build-tsan --target handoff_slot_test test_dsp_kernel_tables
ctest --test-dir build-tsan --output-on-failure -R '^(HandOffSlot|WindowedSincResampler)\.'
pass_done "ThreadSanitizer pass"

# The whole suite, Release. GUI and host tests need a display: Xvfb provides one.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
xvfb-run -a ctest --test-dir build --output-on-failure -j "$jobs"
pass_done "Linux Release pass"

# The Windows x64 deliverables and the whole suite built for Windows, run under Wine + Xvfb.
./tools/build-windows.sh build-windows
./tools/run-windows-tests.sh build-windows -j "$jobs"
pass_done "Windows pass"
