#!/usr/bin/env bash
# Regenerates the reference pictures in docs/pictures/: builds the test
# configuration and runs every test labelled "pictures" under a virtual X
# display of its own, with the pictures written straight into that folder.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

ensure_packages

export VONTA_TEST_AD_ENDPOINT="http://127.0.0.1:9/ad"
export VONTA_TEST_VIEW_ENDPOINT="http://127.0.0.1:9/view"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON
cmake --build build/test -j "$(nproc)"

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

mkdir -p docs/pictures
VONTA_PICTURE_DIR="$repo_root/docs/pictures" \
    ctest --test-dir build/test -L pictures --output-on-failure --timeout 600

echo "Pictures written to docs/pictures/:"
ls -1 docs/pictures
