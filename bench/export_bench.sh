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
work=$(mktemp -d "${TMPDIR:-/tmp}/seqloom_export_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/gen_markers" "$work/in" "$markers" "$samples"
input_bytes=$(du -sb "$work/in" | cut -f1)
echo "data: $markers markers x $samples samples, $((input_bytes / 1000000)) MB of FASTA"
sync

# Runs a command once and appends "wall peak_kb" to $work/times.LABEL.
# Every run starts with no dirty pages left by the one before, so that
# write-back of earlier output does not throttle it.
measure() {
    local label=$1; shift
    rm -rf "$work/out" "$work/cat.out" "$work/seqkit.out"
    sync
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
    cat "$work/time" >> "$work/times.$label"
}

# Median wall time, range and largest peak of a label's runs; sets $median.
report() {
    local label=$1 name=$2
    read -r median low high kb < <(sort -n "$work/times.$label" | awk '
        { w[NR] = $1; if ($2 > kb) kb = $2 }
        END { m = (NR % 2) ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2; print m, w[1], w[NR], kb }')
    printf '%-28s %6.2f s median (%5.2f-%5.2f)  %8.1f MB peak  %5.2fx input\n' "$name" "$median" "$low" "$high" \
        "$((kb / 1000))" "$(echo "$kb * 1024 / $input_bytes" | bc -l)"
}

schemes=(InterNexus ConcatPhylip MultiFasta ConcatFasta)
for ((r = 0; r < rounds; ++r)); do
    measure cat sh -c "cat '$work'/in/*.fas > '$work/cat.out'"
    for scheme in "${schemes[@]}"; do
        measure "$scheme" "$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in"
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
    measure seqkit sh -c "seqkit concat --quiet -j 1 '$work'/in/*.fas > '$work/seqkit.out' 2> /dev/null"
    report seqkit "seqkit concat (FASTA, once)"
fi
