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
source "$here/bench/bench_helpers.sh"
make_data pipeline_bench "$markers" "$samples"
echo "scheme: $scheme"

echo "library:"
"$bin/bench_pipeline_export" "$work/in" "$rounds" "$scheme"

# Every tenth marker renamed, every twentieth a coding marker with its codon sets.
decisions=()
for ((i = 0; i < markers; i += 10)); do decisions+=(--rename "marker$i=M$i"); done
for ((i = 5; i < markers; i += 20)); do decisions+=(--codons "marker$i:1:+2"); done

plain=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in")
full=("$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "${decisions[@]}" --report "$work/reports" "$work/in")
paired_runs "$rounds" plain full
pw=$(median_of plain 1); pc=$(median_of plain 2)
fw=$(median_of full 1); fc=$(median_of full 2)
echo "command line (median of $rounds):"
printf '  plain export:    %7.2f s wall, %7.2f s processor\n' "$pw" "$pc"
printf '  with decisions:  %7.2f s wall, %7.2f s processor (%d renames, %d codon sets, --report)\n' \
    "$fw" "$fc" "$(( (markers + 9) / 10 ))" "$(( (markers + 14) / 20 ))"
printf '  ratio:           %7.2fx wall, %7.2fx processor\n' "$(echo "$fw / $pw" | bc -l)" "$(echo "$fc / $pc" | bc -l)"
