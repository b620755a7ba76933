# Shared by the install and test scripts. Sourced, not run.

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs whatever listed Debian package is missing; apt is only called when needed.
ensure_packages() {
    local wanted missing=()
    wanted=$(grep -v '^\s*#' "$repo_root/tools/debian-packages.txt" | grep -v '^\s*$')
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

export CCACHE_BASEDIR="$repo_root"

# Test builds send their ad requests here unless a test starts a server of its
# own: a closed port on this machine, so nothing leaves it.
use_local_ad_endpoints() {
    export VONTA_TEST_AD_ENDPOINT="http://127.0.0.1:9/ad"
    export VONTA_TEST_VIEW_ENDPOINT="http://127.0.0.1:9/view"
}

# The Debug configuration with the test programs and their seams, and the
# benchmarks, which the suite runs briefly so that they keep building and running.
build_test_configuration() {
    cmake -S "$repo_root" -B "$repo_root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON -DVONTA_BUILD_BENCH=ON
    cmake --build "$repo_root/build/test" -j "$(nproc)"
}

# One clang build for AddressSanitizer and UndefinedBehaviorSanitizer with
# libFuzzer's coverage: tools/test.sh runs the whole suite in it, the fuzz
# targets' brief runs among them, and tools/fuzz.sh runs its campaigns with the
# same fuzz programs.
sanitizer_build="$repo_root/build/asan"
configure_sanitizer_configuration() {
    cmake -S "$repo_root" -B "$sanitizer_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVONTA_FUZZ=ON -DVONTA_BUILD_TESTS=ON -DVONTA_TEST_HOOKS=ON
}

# The sanitizer options need no exporting: every test program and fuzz target
# of a sanitizer build carries its own (tools/sanitizers/SanitizerOptions.cpp),
# so that any report that is not suppressed fails it however it is run. What is
# suppressed, and why, is in tools/sanitizers/.

# The editor and the message loop need a display: starts an Xvfb of our own on
# a free display, exports DISPLAY and stops the server when the script exits.
start_xvfb() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    xvfb_display_file=$display_file
    trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_display_file"' EXIT
    for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
    [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$display_file")"
}
