#!/usr/bin/env bash
# The export pipeline against the plain writer on the generated 2,000-marker
# data set (bench/gen_markers), in one run:
#  1. in the library: bench_pipeline_export (export_inputs against ExportRun with
#     renames, codon sets and validation; no alignment, no trees);
#  2. on the command line: seqloom-cli export plain, and with the same decisions
#     and --report (which reads the inputs first, to check the names the
#     decisions give, as the wizard's Files step does; a writer that holds every
#     marker, as the default InterNexus does, then exports what that reading
#     kept instead of reading the inputs again).
# Each pair alternates for ROUNDS rounds, each run starting with no dirty pages
# left by the one before; medians of wall and processor time are compared.
#
#   bench/pipeline_bench.sh [MARKERS=2000] [SAMPLES=300] [ROUNDS=3] [SCHEME=InterNexus]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
markers=${1:-2000}
samples=${2:-300}
rounds=${3:-3}
scheme=${4:-InterNexus}
work=$(mktemp -d "${TMPDIR:-/tmp}/seqloom_pipeline_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/gen_markers" "$work/in" "$markers" "$samples"
echo "data: $markers markers x $samples samples, $(($(du -sb "$work/in" | cut -f1) / 1000000)) MB of FASTA; scheme $scheme"
sync

echo "library:"
"$bin/bench_pipeline_export" "$work/in" "$rounds" "$scheme"

# Every tenth marker renamed, every twentieth a coding marker with its codon sets.
decisions=()
for ((i = 0; i < markers; i += 10)); do decisions+=(--rename "marker$i=M$i"); done
for ((i = 5; i < markers; i += 20)); do decisions+=(--codons "marker$i:1:+2"); done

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

plain=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in")
full=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "${decisions[@]}" --report "$work/reports" "$work/in")
for ((r = 0; r < rounds; ++r)); do
    if ((r % 2 == 0)); then
        measure "$work/plain" "${plain[@]}"; measure "$work/full" "${full[@]}"
    else
        measure "$work/full" "${full[@]}"; measure "$work/plain" "${plain[@]}"
    fi
done
pw=$(cut -d' ' -f1 "$work/plain" | median); pc=$(cut -d' ' -f2 "$work/plain" | median)
fw=$(cut -d' ' -f1 "$work/full" | median); fc=$(cut -d' ' -f2 "$work/full" | median)
echo "command line (median of $rounds):"
printf '  plain export:    %7.2f s wall, %7.2f s processor\n' "$pw" "$pc"
printf '  with decisions:  %7.2f s wall, %7.2f s processor (%d renames, %d codon sets, --report)\n' \
    "$fw" "$fc" "$(( (markers + 9) / 10 ))" "$(( (markers + 14) / 20 ))"
printf '  ratio:           %7.2fx wall, %7.2fx processor\n' "$(echo "$fw / $pw" | bc -l)" "$(echo "$fc / $pc" | bc -l)"
