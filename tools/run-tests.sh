#!/bin/sh
# Installs the dependencies, builds and runs the whole test suite through CTest.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
jobs=$(nproc)
# The GUI and host tests run with more jobs than cores: every run then shows that they wait for
# what they need, not for a time that an idle machine happens to meet.
gui_jobs=$((2 * jobs))

started=$(date +%s)
pass_done() {
    now=$(date +%s)
    echo "=== $1: $((now - started)) s"
    started=$now
}

# The engine and the blocks again under AddressSanitizer and UBSan: bad model files and
# hostile WAV files must be proven not to read out of bounds.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=OFF -DVANTREL_SANITIZE=address,undefined -DVANTREL_WERROR=ON
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"
pass_done "AddressSanitizer and UBSan pass"

# The readers of outside input under libFuzzer (clang, AddressSanitizer, UBSan): every regression
# and seed input once, then a bounded run of each target.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=OFF -DVANTREL_BUILD_TESTS=OFF -DVANTREL_BUILD_FUZZERS=ON \
      -DVANTREL_SANITIZE=address,undefined -DVANTREL_WERROR=ON
cmake --build build-fuzz
./tools/run-fuzzers.sh build-fuzz "${VANTREL_FUZZ_SECONDS:-60}"
pass_done "fuzzing pass"

# Cross-thread code under ThreadSanitizer, JUCE and the processor included: the hand-off to the
# audio thread, the resampler kernel tables that two instances may build at once, the store of
# models shared by every instance, and the processor while hosts restore and read its state,
# automate, change the rate and open and close instances on threads of their own beside the
# audio thread and the message loop. Any report fails the test that made it.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=ON -DVANTREL_SANITIZE=thread -DVANTREL_WERROR=ON
cmake --build build-tsan --target handoff_slot_test test_dsp_kernel_tables shared_model_store_test \
      processor_host_threads_test
TSAN_OPTIONS=history_size=7 xvfb-run -a ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
      -R '^(HandOffSlot|WindowedSincResampler|SharedModelStore|SharedModelLoader|HostThreadsTest|ClosingOnAHostThread|HostCallbacks)\.'
pass_done "ThreadSanitizer pass"

# The whole suite, Release. GUI and host tests need a display: Xvfb provides one.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_WERROR=ON
cmake --build build
xvfb-run -a ctest --test-dir build --output-on-failure -j "$gui_jobs"

# The engine and the blocks once more on an emulated processor without AVX (qemu runs them about
# 20 times slower, hence a focused subset): the baseline kernels, and all the code around them,
# must not execute an instruction that processor lacks.
for program in tests/dsp/test_kernel_levels tests/dsp/test_dsp_real_fft tests/dsp/test_dsp_effects; do
    VANTREL_EXPECT_KERNEL_LEVEL=x86-64 qemu-x86_64 -cpu Nehalem "build/$program" --gtest_brief=1
done

# Every processor test builds its own processor: they must pass alone, in any order and repeated.
# The binaries run side by side on one display.
xvfb-run -a sh -c 'printf "build/tests/processor/%s\n" processor_frame_test processor_callback_test \
                      processor_model_stage_test processor_host_state_test processor_catalogue_test \
                      preset_manager_test factory_installation_test |
                   xargs -P "$1" -I {} env {} --gtest_shuffle --gtest_repeat=3 --gtest_brief=1' \
    shuffled "$gui_jobs"
pass_done "Linux Release pass"

# The Windows x64 deliverables and the whole suite built for Windows, run under Wine + Xvfb.
VANTREL_WERROR=ON ./tools/build-windows.sh build-windows
./tools/run-windows-tests.sh build-windows -j "$gui_jobs"

pass_done "Windows pass"
