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
# JACK allows only a few servers on one machine at a time; when suites run side
# by side, this one waits for a free place rather than failing.
server_deadline=$((SECONDS + 120))
while :; do
    jackd -n "$JACK_DEFAULT_SERVER" --no-realtime --sync --timeout 10000 -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    answered=0
    while kill -0 "$jackd_pid" 2>/dev/null && [ "$SECONDS" -lt "$server_deadline" ]; do
        if jack_lsp >/dev/null 2>&1; then answered=1; break; fi
        sleep 0.1
    done
    [ "$answered" -eq 1 ] && break
    if kill -0 "$jackd_pid" 2>/dev/null; then
        cat "$work/jackd.log"; echo "FAILED: jackd did not answer within 120 s" >&2; exit 1
    fi
    wait "$jackd_pid" 2>/dev/null || true
    jackd_pid=""
    if ! grep -q "Too many servers already active" "$work/jackd.log" || [ "$SECONDS" -ge "$server_deadline" ]; then
        cat "$work/jackd.log"; echo "FAILED: jackd stopped (no free JACK server place within 120 s)" >&2; exit 1
    fi
    sleep 0.5
done

# jalv's console quits at the end of its standard input: it reads a pipe that
# stays open until the render is over.
mkfifo "$work/stdin"
# With many JACK servers on the machine, a fresh one may turn a client away;
# jalv then quits before it shows its ports and is started again.
jalv_deadline=$((SECONDS + 120))
while :; do
    jalv -x -n vonta-jalv "$uri" <"$work/stdin" >"$work/jalv.log" 2>&1 &
    jalv_pid=$!
    exec 3>"$work/stdin"
    while kill -0 "$jalv_pid" 2>/dev/null && ! jack_lsp 2>/dev/null | grep -q '^vonta-jalv:' && [ "$SECONDS" -lt "$jalv_deadline" ]; do
        sleep 0.1
    done
    kill -0 "$jalv_pid" 2>/dev/null && break
    exec 3>&-
    wait "$jalv_pid" 2>/dev/null || true
    jalv_pid=""
    if ! grep -q "Cannot open vonta-jalv client" "$work/jalv.log" || [ "$SECONDS" -ge "$jalv_deadline" ]; then
        cat "$work/jalv.log"; echo "FAILED: jalv quit before it showed its ports" >&2; exit 1
    fi
    sleep 0.5
done

status=0
"$probe" vonta-jalv 2 || status=$?

exec 3>&-
for _ in $(seq 50); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
cat "$work/jalv.log"
[ "$status" -eq 0 ] || { echo "FAILED: the render through jalv" >&2; exit 1; }
echo "jalv passed the signal unchanged"
