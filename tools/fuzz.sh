#!/usr/bin/env bash
# A fuzzing campaign over every reader of outside input.
#
#   bash tools/fuzz.sh [minutes per target] [targets at once] [target ...]
#
# Builds the fuzz targets in the test command's clang configuration (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, in build/asan), fuzzes each
# target for the given time (default 10 minutes, 3 targets at once), merges the
# inputs that reach new code into tests/fuzz/corpus/<target>, and keeps every
# crash, leak or sanitizer report under build/asan/findings/<target>. The
# summary gives each target's executions, coverage (cov: edges, ft: features)
# and finds.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

minutes=${1:-10}
parallel=${2:-3}
shift $(( $# > 2 ? 2 : $# ))

ensure_packages

build=$sanitizer_build
configure_sanitizer_configuration >/dev/null

# Each target's dictionary and longest input, as the tests fuzz it.
declare -A dictionary max_length
all_targets=()
while read -r target dict max_len; do
    all_targets+=("$target")
    dictionary[$target]=$dict
    max_length[$target]=$max_len
done <"$build/tests/fuzz/targets.txt"

targets=("${all_targets[@]}")
[ $# -gt 0 ] && targets=("$@")
for target in "${targets[@]}"; do
    [ -n "${dictionary[$target]:-}" ] || { echo "No fuzz target $target; there are: ${all_targets[*]}" >&2; exit 1; }
done

cmake --build "$build" -j "$(nproc)" --target $(printf 'vonta_fuzz_%s ' "${targets[@]}")

# Nothing a target reads may reach the network; see tests/fuzz/FuzzSupport.cpp.
use_local_ad_endpoints
# Added to the options the targets carry, which make every sanitizer report
# that is not suppressed a find, undefined behaviour included.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:symbolize=1"

run_target() {
    local target=$1
    local binary="$build/tests/fuzz/vonta_fuzz_$target"
    local corpus="tests/fuzz/corpus/$target"
    local work="$build/campaign/$target"
    local findings="$build/findings/$target"
    rm -rf "$work"
    mkdir -p "$work" "$findings" "$corpus"

    # Fork mode keeps fuzzing past a find, so one known crash does not end the
    # campaign; every find is kept as an artifact.
    "$binary" "$work" "$corpus" \
        -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
        -max_total_time=$(( minutes * 60 )) -timeout=25 -rss_limit_mb=2048 \
        -max_len="${max_length[$target]}" -dict="${dictionary[$target]}" \
        -artifact_prefix="$findings/" -print_final_stats=1 \
        >"$build/logs/$target.log" 2>&1 || true

    # Only the inputs that add coverage join the committed corpus.
    "$binary" -merge=1 -timeout=25 -rss_limit_mb=2048 "$corpus" "$work" \
        >"$build/logs/$target.merge.log" 2>&1 || echo "merge of $target failed, see $build/logs/$target.merge.log"
}

mkdir -p "$build/logs"
running=0
for target in "${targets[@]}"; do
    echo "Fuzzing $target for $minutes minutes"
    run_target "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

echo
printf '%-15s %14s %8s %8s %8s  %s\n' target executions cov ft corpus finds
for target in "${targets[@]}"; do
    log="$build/logs/$target.log"
    last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n1 || true)
    execs=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$last")
    cov=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<<"$last")
    files=$(find "tests/fuzz/corpus/$target" -type f | wc -l)
    finds=$(find "$build/findings/$target" -type f | wc -l)
    printf '%-15s %14s %8s %8s %8s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$files" "$finds"
done
echo
echo "Finds (crash-, leak-, timeout-, oom- files) are in $build/findings/<target>;"
echo "reproduce one with: $build/tests/fuzz/vonta_fuzz_<target> <file>"
