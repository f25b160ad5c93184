#!/usr/bin/env bash
# The wizard's Files step scanning the generated 2,000-marker folder: the
# longest stall of the interface thread and the scan's time against
# seqloom-cli read of the same folder.
#
#   bench/files_step_bench.sh [MARKERS=2000] [SAMPLES=300] [ROUNDS=3]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
source "$here/bench/bench_helpers.sh"
make_data files_step_bench "${1:-2000}" "${2:-300}"
QT_QPA_PLATFORM=offscreen "$bin/bench_files_step" "$work/in" "${3:-3}"
