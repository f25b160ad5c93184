#!/usr/bin/env bash
# Start-up of the desktop program under Xvfb: the time from starting seqloom to
# the first painted frame of its window (the program reports it when
# SEQLOOM_STARTUP_PROBE is set), median of RUNS starts, and the resident memory
# of the idle window on the About page.
#
#   bench/startup_bench.sh [RUNS=10]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
runs=${1:-10}

if [ -z "${SEQLOOM_BENCH_UNDER_X:-}" ]; then
    exec env -u QT_QPA_PLATFORM SEQLOOM_BENCH_UNDER_X=1 xvfb-run -a "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

times=()
rss=()
for ((i = 0; i < runs; ++i)); do
    out=$work/run$i
    : >"$out"
    start=$(date +%s%N)
    SEQLOOM_STARTUP_PROBE=1 "$bin/seqloom" >"$out" 2>/dev/null &
    pid=$!
    deadline=$((SECONDS + 30))
    until grep -q '^first-paint ' "$out"; do
        [ $SECONDS -lt $deadline ] || { echo "no first frame within 30 s" >&2; kill $pid; exit 1; }
        sleep 0.01
    done
    painted=$(awk '/^first-paint/ {print $2}' "$out")
    times+=("$(((painted - start) / 1000))")
    # Let the window settle into idle before reading its memory.
    sleep 1
    rss+=("$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
sorted_times=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
printf 'first painted frame: %.3f s median of %d (us: %s)\n' "$(echo "$(median "${times[@]}") / 1000000" | bc -l)" \
    "$runs" "$sorted_times"
printf 'idle window resident memory: %.1f MB median\n' "$(echo "$(median "${rss[@]}") / 1024" | bc -l)"
