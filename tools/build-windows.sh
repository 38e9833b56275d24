#!/bin/sh
# Builds the Windows x64 deliverables and the Windows test suite on Debian 12 with mingw-w64:
#   build-windows/deliverables/Vantrel_artefacts/Release/Standalone/Vantrel.exe
#   build-windows/deliverables/Vantrel_artefacts/Release/VST3/Vantrel.vst3   (the bundle)
# Static zlib, libpng and libjpeg come from Debian's source packages (tools/build-windows-deps.sh,
# cached outside the build tree). tools/run-windows-tests.sh runs the tests under Wine.
#
# Usage: build-windows.sh [build dir]   (VANTREL_BUILD_BENCHMARKS=ON adds the benchmarks,
#                                        VANTREL_WERROR=ON makes warnings in our code errors)
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-windows}
benchmarks=${VANTREL_BUILD_BENCHMARKS:-OFF}
werror=${VANTREL_WERROR:-OFF}

if [ "$benchmarks" = "ON" ]; then
    prefix=$(./tools/build-windows-deps.sh --benchmark)
    benchmark_dir=$(echo "$prefix"/benchmark-*/lib/cmake/benchmark)
    set -- -Dbenchmark_DIR="$benchmark_dir"
else
    prefix=$(./tools/build-windows-deps.sh)
    set --
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/toolchains/mingw-w64-x86_64.cmake" \
      -DVANTREL_WINDOWS_DEPS_PREFIX="$prefix" -DVANTREL_BUILD_BENCHMARKS="$benchmarks" \
      -DVANTREL_WERROR="$werror" \
      "$@"
cmake --build "$build"

echo "Windows Standalone: $build/deliverables/Vantrel_artefacts/Release/Standalone/Vantrel.exe"
echo "Windows VST3:       $build/deliverables/Vantrel_artefacts/Release/VST3/Vantrel.vst3"
