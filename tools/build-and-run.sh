#!/bin/sh
# Installs the dependencies, builds the Standalone program and the VST3 plug-in, installs the
# plug-in into ~/.vst3 and starts the Standalone program.
set -eu
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Vantrel_Standalone Vantrel_VST3

artefacts=build/deliverables/Vantrel_artefacts/Release
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Vantrel.vst3"
cp -R "$artefacts/VST3/Vantrel.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Vantrel.vst3"

[ "${VANTREL_NO_RUN:-}" = "1" ] || exec "$artefacts/Standalone/Vantrel"
