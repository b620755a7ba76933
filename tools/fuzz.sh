#!/usr/bin/env bash
# A fuzzing campaign over every reader of outside input.
#
#   bash tools/fuzz.sh [minutes per target] [targets at once] [target ...]
#
# Builds the fuzz targets in the test command's clang configuration (libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, in build/asan), fuzzes each
# target for the given time (default 10 minutes, 3 targets at once), merges the
# inputs that reach new code into tests/fuzz/corpus/<target>, and keeps every
# find under build/asan/findings/<target>: a crash, leak or sanitizer report, an
# input that runs longer than the tests allow one (a hang), or one that takes
# more memory than they allow (each target has its own limits of time and
# memory for one input, as in the tests). The summary gives each target's executions,
# coverage (cov: edges, ft: features) and the finds of this campaign by kind,
# and lists them; the command fails when there is any.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$repo_root"

minutes=${1:-10}
parallel=${2:-3}
shift $(( $# > 2 ? 2 : $# ))

ensure_packages

build=$sanitizer_build
configure_sanitizer_configuration >/dev/null

# Each target's dictionary, longest input, and time and memory per input, as
# the tests fuzz it.
declare -A dictionary max_length input_seconds rss_mb malloc_mb
all_targets=()
while read -r target dict max_len seconds rss malloc; do
    all_targets+=("$target")
    dictionary[$target]=$dict
    max_length[$target]=$max_len
    input_seconds[$target]=$seconds
    rss_mb[$target]=$rss
    malloc_mb[$target]=$malloc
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
    # Inputs too long for the repository, written by the build.
    local generated=()
    [ -d "$build/tests/fuzz/generated/$target" ] && generated=("$build/tests/fuzz/generated/$target")
    local limits=(-timeout="${input_seconds[$target]}" -rss_limit_mb="${rss_mb[$target]}" -malloc_limit_mb="${malloc_mb[$target]}")
    rm -rf "$work"
    mkdir -p "$work" "$findings" "$corpus"

    # Fork mode keeps fuzzing past a find, so one known crash or hang does not
    # end the campaign; every find is kept as an artifact, a hang as a
    # timeout- file once its input has run for the time the tests allow.
    "$binary" "$work" "$corpus" "${generated[@]}" \
        -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
        -max_total_time=$(( minutes * 60 )) "${limits[@]}" \
        -max_len="${max_length[$target]}" -dict="${dictionary[$target]}" \
        -artifact_prefix="$findings/" -print_final_stats=1 \
        >"$build/logs/$target.log" 2>&1 || true

    # Only the inputs that add coverage join the committed corpus.
    "$binary" -merge=1 "${limits[@]}" -max_len="${max_length[$target]}" \
        "$corpus" "$work" \
        >"$build/logs/$target.merge.log" 2>&1 || echo "merge of $target failed, see $build/logs/$target.merge.log"
}

# The finds of this campaign, of one kind, as libFuzzer names its artifacts.
finds_of() {
    local target=$1
    shift
    local patterns=()
    for prefix in "$@"; do
        [ ${#patterns[@]} -gt 0 ] && patterns+=(-o)
        patterns+=(-name "$prefix*")
    done
    find "$build/findings/$target" -type f -newer "$campaign_start" \( "${patterns[@]}" \) | sort
}

mkdir -p "$build/logs"
# Finds of earlier campaigns stay where they are, but are not counted again.
campaign_start="$build/logs/campaign-start"
touch "$campaign_start"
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
printf '%-15s %14s %8s %8s %8s %8s %8s %8s\n' target executions cov ft corpus crashes hangs memory
found=()
for target in "${targets[@]}"; do
    log="$build/logs/$target.log"
    last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n1 || true)
    execs=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$last")
    cov=$(sed -nE 's/.* cov: ([0-9]+) .*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+) .*/\1/p' <<<"$last")
    files=$(find "tests/fuzz/corpus/$target" -type f | wc -l)
    crashes=$(finds_of "$target" crash- leak- deadly-signal- | wc -l)
    hangs=$(finds_of "$target" timeout- slow-unit- | wc -l)
    memory=$(finds_of "$target" oom- | wc -l)
    printf '%-15s %14s %8s %8s %8s %8s %8s %8s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$files" "$crashes" "$hangs" "$memory"
    while read -r find; do
        [ -n "$find" ] && found+=("$find")
    done < <(finds_of "$target" crash- leak- deadly-signal- timeout- slow-unit- oom-)
done
echo

if [ ${#found[@]} -eq 0 ]; then
    echo "No finds."
    exit 0
fi

echo "Finds (a hang is a timeout- file, or a slow-unit- one for an input that ended after 10 seconds or more):"
printf '  %s\n' "${found[@]}"
echo "Reproduce one with: $build/tests/fuzz/vonta_fuzz_<target> <file>"
exit 1
