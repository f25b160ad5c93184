#!/usr/bin/env bash
# What validation adds to an export: seqloom-cli export with and without
# --report (statistics, disjoint groups, unconnected pairs) on the generated
# 2,000-marker data set (bench/gen_markers), for several schemes, in one run.
# The two runs of a scheme alternate for ROUNDS rounds, each starting with no
# dirty pages left by the one before; medians are compared, and so are the
# two runs of each round (the median of their ratios).
#
#   bench/report_bench.sh [MARKERS=2000] [SAMPLES=300] [ROUNDS=5] [SCHEMES="InterNexus ConcatPhylip MultiFasta"]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
markers=${1:-2000}
samples=${2:-300}
rounds=${3:-5}
schemes=${4:-InterNexus ConcatPhylip MultiFasta}
source "$here/bench/bench_helpers.sh"
make_data report_bench "$markers" "$samples"

for scheme in $schemes; do
    plain=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in")
    report=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet --report "$work/reports" "$work/in")
    paired_runs "$rounds" plain report
    pw=$(median_of plain 1); pc=$(median_of plain 2)
    rw=$(median_of report 1); rc=$(median_of report 2)
    rr=$(median_ratio plain report 1)
    printf '%-13s plain %5.2f s wall %5.2f s processor | --report %5.2f s wall %5.2f s processor | +%3.0f %% wall, +%3.0f %% processor | by round +%3.0f %% wall\n' \
        "$scheme" "$pw" "$pc" "$rw" "$rc" "$(echo "($rw / $pw - 1) * 100" | bc -l)" "$(echo "($rc / $pc - 1) * 100" | bc -l)" \
        "$(echo "($rr - 1) * 100" | bc -l)"
done
