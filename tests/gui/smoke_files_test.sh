#!/usr/bin/env bash
# Starts the real program under a real X server of its own with two file
# arguments: it opens on the Files page and loads both, in order; Escape and
# Yes then end it with status 0.
#   smoke_files_test.sh PATH/TO/seqloom FILE FILE
set -euo pipefail

if [ -z "${SEQLOOM_SMOKE_UNDER_X:-}" ]; then
    exec env -u QT_QPA_PLATFORM SEQLOOM_SMOKE_UNDER_X=1 xvfb-run -a "$0" "$@"
fi

program=$1
first=$2
second=$3
export QT_QPA_PLATFORM=xcb
log=$(mktemp)
"$program" "$first" "$second" 2> "$log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$log"' EXIT

fail() {
    echo "smoke test: $*" >&2
    cat "$log" >&2
    exit 1
}

deadline=$((SECONDS + 30))
# Each file taken in is told on standard error, after the logging category.
loaded() { grep -o 'Loaded .*' "$log" || true; }
until [ "$(loaded | wc -l)" -ge 2 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before loading its files"
    [ $SECONDS -lt $deadline ] || fail "the two files were not loaded"
    sleep 0.1
done
[ "$(loaded)" = "Loaded $first
Loaded $second" ] || fail "the files were not loaded in the order given"

main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Seqloom$' | head -n 1) ||
    fail "no window titled Seqloom mapped"
xdotool windowfocus --sync "$main"
xdotool key Escape
until [ "$(xdotool search --onlyvisible --name '^Seqloom$' 2>/dev/null | wc -l)" -eq 2 ]; do
    [ $SECONDS -lt $((deadline + 20)) ] || fail "no quit question"
    xdotool sleep 0.05
done
xdotool key Return
set +e
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
status=$?
set -e
trap 'rm -f "$log"' EXIT
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "smoke test: both files loaded"
