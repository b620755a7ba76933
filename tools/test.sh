#!/usr/bin/env bash
# Builds the test configuration and runs the whole test suite under a virtual
# X display of its own.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

ensure_packages

jobs=$(nproc)

# Test builds send their ad requests here unless a test starts a server of its
# own: a closed port on this machine, so nothing leaves it.
export VONTA_TEST_AD_ENDPOINT="http://127.0.0.1:9/ad"
export VONTA_TEST_VIEW_ENDPOINT="http://127.0.0.1:9/view"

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

# The processor and its state are reached from host threads, the audio thread
# and the message thread at once, so their tests also run under
# ThreadSanitizer. Only the shared code and those test programs are built here;
# any report fails the run.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVONTA_SANITIZER=thread -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON
cmake --build build/tsan -j "$jobs" --target vonta_state_tests vonta_core_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build/tsan -L 'state|core' -j "$jobs" --output-on-failure --timeout 600

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer:
# the shared code, the VST3 and LV2 bundles (loaded by the host tests' own
# instrumented host) and every test program, the fuzz corpora's replays among
# them. Any report fails the run; what is suppressed, and why, is in
# tools/sanitizers/.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVONTA_SANITIZER=address,undefined \
    -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON
cmake --build build/asan -j "$jobs"
sanitizer_files="$repo_root/tools/sanitizers"
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$sanitizer_files/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$sanitizer_files/ubsan.supp"

# jalv and lv2info are not instrumented and cannot load an instrumented
# bundle; they ran against the plain one above.
ctest --test-dir build/asan -j "$jobs" --output-on-failure --timeout 900 \
    -L 'adpanel|ads|core|dialogs|editor|engine|fuzz|host|infobar|pictures|presets|state' \
    -E '^(Lv2InfoFindsTheInstalledBundle|JalvPassesAudioUnchangedAtTheDefaultRate)$'
