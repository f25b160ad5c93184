#!/usr/bin/env bash
# Times seqloom-cli export of a generated data set (a folder of FASTA markers)
# to interleaved NEXUS, concatenated PHYLIP and multi-file FASTA, next to the
# I/O floor (cat of every input into one file) and to seqkit concat for the
# FASTA-to-FASTA case, in one run. Peak memory from /usr/bin/time.
#
#   bench/export_bench.sh [MARKERS=2000] [SAMPLES=300]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
markers=${1:-2000}
samples=${2:-300}
work=$(mktemp -d "${TMPDIR:-/tmp}/seqloom_export_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/gen_markers" "$work/in" "$markers" "$samples"
input_bytes=$(du -sb "$work/in" | cut -f1)
echo "data: $markers markers x $samples samples, $((input_bytes / 1000000)) MB of FASTA"
sync

# Runs a command, prints its wall time and peak resident size.
# Every run starts with no dirty pages left by the one before, so that write-back
# of earlier output does not throttle it.
measure() {
    local label=$1; shift
    rm -rf "$work/out" "$work/cat.out" "$work/seqkit.out"
    sync
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
    read -r secs kb < "$work/time"
    printf '%-28s %8.2f s  %8.1f MB peak  %6.2fx input\n' "$label" "$secs" "$((kb / 1000))" \
        "$(echo "$kb * 1024 / $input_bytes" | bc -l)"
    echo "$secs" > "$work/last"
}

measure "cat (I/O floor)" sh -c "cat '$work'/in/*.fas > '$work/cat.out'"
floor=$(cat "$work/last")
for scheme in InterNexus ConcatPhylip MultiFasta ConcatFasta; do
    measure "seqloom export $scheme" "$bin/seqloom-cli" export -o "$work/out" --scheme "$scheme" --quiet "$work/in"
    echo "    ratio to cat: $(echo "$(cat "$work/last") / $floor" | bc -l | cut -c1-5)"
done
if command -v seqkit > /dev/null; then
    measure "seqkit concat (FASTA)" sh -c "seqkit concat --quiet -j 1 '$work'/in/*.fas > '$work/seqkit.out' 2> /dev/null"
fi
