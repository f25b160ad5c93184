#!/usr/bin/env bash
# What validation adds to an export: seqloom-cli export with and without
# --report (statistics, disjoint groups, unconnected pairs) on the generated
# 2,000-marker data set (bench/gen_markers), for several schemes, in one run.
# The two runs of a scheme alternate for ROUNDS rounds, each starting with no
# dirty pages left by the one before; medians are compared.
#
#   bench/report_bench.sh [MARKERS=2000] [SAMPLES=300] [ROUNDS=5] [SCHEMES="InterNexus ConcatPhylip MultiFasta"]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
markers=${1:-2000}
samples=${2:-300}
rounds=${3:-5}
schemes=${4:-InterNexus ConcatPhylip MultiFasta}
work=$(mktemp -d "${TMPDIR:-/tmp}/seqloom_report_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/gen_markers" "$work/in" "$markers" "$samples"
echo "data: $markers markers x $samples samples, $(($(du -sb "$work/in" | cut -f1) / 1000000)) MB of FASTA"
sync

# Runs one export; appends "wall cpu" to the file named by the first argument.
measure() {
    local record=$1; shift
    rm -rf "$work/out" "$work/reports"
    sync
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null 2> "$work/stderr" || { cat "$work/stderr"; exit 1; }
    read -r wall user sys < "$work/time"
    echo "$wall $(echo "$user + $sys" | bc -l)" >> "$record"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for scheme in $schemes; do
    rm -f "$work/plain" "$work/report"
    plain=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in")
    report=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet --report "$work/reports" "$work/in")
    for ((r = 0; r < rounds; ++r)); do
        if ((r % 2 == 0)); then
            measure "$work/plain" "${plain[@]}"; measure "$work/report" "${report[@]}"
        else
            measure "$work/report" "${report[@]}"; measure "$work/plain" "${plain[@]}"
        fi
    done
    pw=$(cut -d' ' -f1 "$work/plain" | median); pc=$(cut -d' ' -f2 "$work/plain" | median)
    rw=$(cut -d' ' -f1 "$work/report" | median); rc=$(cut -d' ' -f2 "$work/report" | median)
    printf '%-13s plain %5.2f s wall %5.2f s processor | --report %5.2f s wall %5.2f s processor | +%3.0f %% wall, +%3.0f %% processor\n' \
        "$scheme" "$pw" "$pc" "$rw" "$rc" "$(echo "($rw / $pw - 1) * 100" | bc -l)" "$(echo "($rc / $pc - 1) * 100" | bc -l)"
done
