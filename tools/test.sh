#!/usr/bin/env bash
# Builds the test configuration and runs the whole test suite under a virtual
# X display of its own.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

ensure_packages

jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON
cmake --build build/test -j "$jobs"

# The editor and the message loop need a display; Xvfb picks a free one.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600
