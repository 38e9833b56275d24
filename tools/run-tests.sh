#!/bin/sh
# Installs the dependencies, builds and runs the whole test suite through CTest.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
jobs=$(nproc)

# The engine and the blocks again under AddressSanitizer and UBSan: bad model files and
# hostile WAV files must be proven not to read out of bounds.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=OFF -DVANTREL_SANITIZE=address,undefined
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Cross-thread code under ThreadSanitizer: the hand-off between the message thread and the audio
# thread, and the resampler kernel tables that two instances may build at once.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVANTREL_WITH_JUCE=OFF -DVANTREL_SANITIZE=thread
cmake --build build-tsan --target handoff_slot_test test_dsp_kernel_tables
ctest --test-dir build-tsan --output-on-failure -R '^(HandOffSlot|WindowedSincResampler)\.'

# The whole suite, Release. GUI and host tests need a display: Xvfb provides one.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_WERROR=ON
cmake --build build
xvfb-run -a ctest --test-dir build --output-on-failure -j "$jobs"

# Every processor test builds its own processor: they must pass alone, in any order and repeated.
for test in processor_frame_test processor_callback_test processor_model_stage_test \
            processor_host_state_test processor_catalogue_test preset_manager_test factory_installation_test
do
    xvfb-run -a "build/tests/processor/$test" --gtest_shuffle --gtest_repeat=3 --gtest_brief=1
done
