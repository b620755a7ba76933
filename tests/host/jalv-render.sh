#!/usr/bin/env bash
# Runs the installed LV2 bundle in jalv on a dummy JACK server of this test's
# own and plays a known signal through it: at the default rate it must come
# out unchanged.
#   jalv-render.sh BUNDLE URI PROBE
set -euo pipefail
bundle=$1
uri=$2
probe=$3

work=$(mktemp -d)
jackd_pid=""
jalv_pid=""
# Stops a process of ours: politely, then for good.
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
}
cleanup() {
    # jalv leaves at the end of its input; the server goes after its client.
    exec 3>&- || true
    if [ -n "$jalv_pid" ]; then
        for _ in $(seq 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
        stop "$jalv_pid"
    fi
    stop "$jackd_pid"
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# A timeout's signal must still stop the server and jalv.
trap 'exit 1' INT TERM

mkdir -p "$work/home/.lv2"
ln -s "$(cd "$bundle" && pwd)" "$work/home/.lv2/$(basename "$bundle")"
export HOME="$work/home" LV2_PATH="$work/home/.lv2"

# A server name of our own, so that tests running side by side do not meet.
# In synchronous mode every cycle waits for the whole graph, so that a busy
# machine delays the render instead of dropping a block from it.
export JACK_DEFAULT_SERVER="vonta-$$-$RANDOM"
jackd -n "$JACK_DEFAULT_SERVER" --no-realtime --sync --timeout 10000 -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 600); do
    jack_lsp >/dev/null 2>&1 && break
    kill -0 "$jackd_pid" 2>/dev/null || { cat "$work/jackd.log"; echo "FAILED: jackd stopped" >&2; exit 1; }
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || { cat "$work/jackd.log"; echo "FAILED: jackd did not start" >&2; exit 1; }

# jalv's console quits at the end of its standard input: it reads a pipe that
# stays open until the render is over.
mkfifo "$work/stdin"
jalv -x -n vonta-jalv "$uri" <"$work/stdin" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/stdin"

status=0
"$probe" vonta-jalv 2 || status=$?

exec 3>&-
for _ in $(seq 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
cat "$work/jalv.log"
[ "$status" -eq 0 ] || { echo "FAILED: the render through jalv" >&2; exit 1; }
echo "jalv passed the signal unchanged"
