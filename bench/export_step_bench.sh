#!/usr/bin/env bash
# The wizard's Export step exporting the generated 2,000-marker folder with
# validation on: the longest stall of the interface thread and the export's
# time against seqloom-cli export with the same scheme and validation.
#
#   bench/export_step_bench.sh [MARKERS=2000] [SAMPLES=300] [ROUNDS=3]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
source "$here/bench/bench_helpers.sh"
make_data export_step_bench "${1:-2000}" "${2:-300}"
QT_QPA_PLATFORM=offscreen "$bin/bench_export_step" "$work/in" "${3:-3}" 2> >(grep -v '^seqloom.files' >&2)
