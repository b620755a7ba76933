#!/usr/bin/env bash
# Replays one fuzz target's committed corpus, then fuzzes from it for a few
# seconds; any find fails.
#
#   fuzz-from-corpus.sh <fuzz program> <work folder> <corpus>[:<more corpus> ...] <seconds>
#                       <longest input> <longest input fuzzed> [libFuzzer options ...]
#
# The first corpus is the committed one; more may follow, such as inputs the
# build writes.
#
# libFuzzer cuts each input it loads to its longest input, so the corpus is
# replayed at the longest that the reader takes; the brief fuzzing may try
# shorter inputs only.
#
# libFuzzer counts its time limit from its start, corpus included, and the
# corpus takes longer on a loaded machine; so the replay is timed on its own
# and the fuzzing run is given that time more. New inputs go to
# <work folder>/inputs, never into the committed corpus; a crash, leak, timeout
# or sanitizer report ends libFuzzer with a failure and is kept in
# <work folder>/findings.
set -euo pipefail
program=$1 work=$2 seconds=$4 longest=$5 longest_fuzzed=$6
IFS=: read -ra corpora <<<"$3"
shift 6

rm -rf "$work"
mkdir -p "$work/inputs" "$work/findings"
options=(-artifact_prefix="$work/findings/" -print_final_stats=1 "$@")

echo "Replaying ${corpora[*]}"
started=$SECONDS
"$program" -runs=0 "${options[@]}" -max_len="$longest" "${corpora[@]}"
replay=$(( SECONDS - started + 1 ))

echo "Fuzzing from ${corpora[*]} for $seconds seconds after the replay"
"$program" -max_total_time=$(( replay + seconds )) "${options[@]}" -max_len="$longest_fuzzed" "$work/inputs" "${corpora[@]}"
