#!/usr/bin/env bash
# Builds the test configuration and runs the whole test suite under a virtual
# X display of its own.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

ensure_packages

jobs=$(nproc)

use_local_ad_endpoints
build_test_configuration
start_xvfb

ctest --test-dir build/test -j "$jobs" --output-on-failure --timeout 600

# The processor and its state are reached from host threads, the audio thread
# and the message thread at once, so their tests also run under
# ThreadSanitizer. Only the shared code and those test programs are built here;
# any report fails the run (the programs carry their own options).
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVONTA_SANITIZER=thread -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON
cmake --build build/tsan -j "$jobs" --target vonta_state_tests vonta_core_tests
ctest --test-dir build/tsan -L 'state|core' -j "$jobs" --output-on-failure --timeout 600

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# built by clang with libFuzzer's coverage: the shared code, the VST3 and LV2
# bundles (loaded by the host tests' own instrumented host), every test program
# and the fuzz targets, which replay their corpora and then fuzz from them for
# a few seconds each, so that tools/fuzz.sh builds and runs as it is.
configure_sanitizer_configuration
cmake --build "$sanitizer_build" -j "$jobs"

# jalv and lv2info are not instrumented and cannot load an instrumented
# bundle; they ran against the plain one above.
ctest --test-dir "$sanitizer_build" -j "$jobs" --output-on-failure --timeout 900 \
    -L 'adpanel|ads|core|dialogs|editor|engine|fuzz|host|infobar|pictures|presets|standalone|state' \
    -E '^(Lv2InfoFindsTheInstalledBundle|JalvPassesAudioUnchangedAtTheDefaultRate)$'
