#!/usr/bin/env bash
# Starts the real program under a real X server of its own and drives it with X
# key events: the window titled "Seqloom" maps, Escape brings the quit question,
# No keeps the window, Escape and Yes end the program with status 0.
#   smoke_test.sh PATH/TO/seqloom
set -euo pipefail

if [ -z "${SEQLOOM_SMOKE_UNDER_X:-}" ]; then
    # The test suite may run with the offscreen platform exported; the program
    # must talk to the X server here.
    exec env -u QT_QPA_PLATFORM SEQLOOM_SMOKE_UNDER_X=1 xvfb-run -a "$0" "$@"
fi

program=$1
export QT_QPA_PLATFORM=xcb
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

fail() {
    echo "smoke test: $*" >&2
    exit 1
}

# Waits until `xdotool search` finds exactly $1 visible windows titled Seqloom.
windows() { xdotool search --onlyvisible --name '^Seqloom$' 2>/dev/null | wc -l; }
wait_windows() {
    local deadline=$((SECONDS + 20))
    until [ "$(windows)" -eq "$1" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $1 window(s)"
        [ $SECONDS -lt $deadline ] || fail "expected $1 window(s) titled Seqloom, found $(windows)"
        xdotool sleep 0.05
    done
}

main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Seqloom$' | head -n 1) ||
    fail "no window titled Seqloom mapped"
xdotool windowfocus --sync "$main"

# Escape asks; Escape on the question answers No and the window stays.
xdotool key Escape
wait_windows 2
xdotool key Escape
wait_windows 1
kill -0 "$pid" || fail "No ended the program"

# Escape again, then Return takes the default answer, Yes.
xdotool windowfocus --sync "$main"
xdotool key Escape
wait_windows 2
xdotool key Return
set +e
timeout 20 tail --pid="$pid" -f /dev/null
wait "$pid"
status=$?
set -e
trap - EXIT
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "smoke test: passed"
