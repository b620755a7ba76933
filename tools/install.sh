#!/usr/bin/env bash
# Installs the Debian packages, builds the plug-in in Release and installs the
# VST3 into ~/.vst3, the LV2 into ~/.lv2 and the Standalone program into ~/.local/bin.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

ensure_packages

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release

artefacts=build/release/VontaZira_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/VontaZira.vst3" "$HOME/.lv2/VontaZira.lv2"
cp -R "$artefacts/VST3/VontaZira.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/VontaZira.lv2" "$HOME/.lv2/"
install -m 755 "$artefacts/Standalone/VontaZira" "$HOME/.local/bin/VontaZira"

echo "VST3:       $HOME/.vst3/VontaZira.vst3"
echo "LV2:        $HOME/.lv2/VontaZira.lv2"
echo "Standalone: $HOME/.local/bin/VontaZira"
