#!/usr/bin/env bash
# Times seqloom-cli export of a generated data set (a folder of FASTA markers)
# to interleaved NEXUS, concatenated PHYLIP and multi-file FASTA, next to the
# I/O floor (cat of every input into one file) and to seqkit concat for the
# FASTA-to-FASTA case, in one run. Peak memory from /usr/bin/time.
#
# Each command runs ROUNDS times in turn with the others; the median wall time
# is compared (the range is printed too: on virtual machines memory that a
# process touches first can cost a second per GB more in one run than in the next).
#
#   bench/export_bench.sh [MARKERS=2000] [SAMPLES=300] [ROUNDS=5]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
markers=${1:-2000}
samples=${2:-300}
rounds=${3:-5}
source "$here/bench/bench_helpers.sh"
make_data export_bench "$markers" "$samples"

# Median wall time, range and largest peak of a label's runs; sets $median.
report() {
    local label=$1 name=$2 low high kb
    median=$(median_of "$label" 1)
    low=$(cut -d' ' -f1 "$work/$label" | sort -n | head -1)
    high=$(cut -d' ' -f1 "$work/$label" | sort -n | tail -1)
    kb=$(cut -d' ' -f3 "$work/$label" | sort -n | tail -1)
    printf '%-28s %6.2f s median (%5.2f-%5.2f)  %8.1f MB peak  %5.2fx input\n' "$name" "$median" "$low" "$high" \
        "$((kb / 1000))" "$(echo "$kb * 1024 / $input_bytes" | bc -l)"
}

schemes=(InterNexus ConcatPhylip MultiFasta ConcatFasta)
for ((r = 0; r < rounds; ++r)); do
    measure_run "$work/cat" sh -c "cat '$work'/in/*.fas > '$work/out'"
    for scheme in "${schemes[@]}"; do
        measure_run "$work/$scheme" "$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in"
    done
done
echo "$rounds runs each, in turn"
report cat "cat (I/O floor)"
floor=$median
for scheme in "${schemes[@]}"; do
    report "$scheme" "seqloom export $scheme"
    echo "    ratio to cat (medians): $(echo "$median / $floor" | bc -l | cut -c1-5)"
done
if command -v seqkit > /dev/null; then
    measure_run "$work/seqkit" sh -c "seqkit concat --quiet -j 1 '$work'/in/*.fas > '$work/out' 2> /dev/null"
    report seqkit "seqkit concat (FASTA, once)"
fi
