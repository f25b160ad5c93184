#!/usr/bin/env bash
# Engine children several at once, on the command line, in one run:
#  1. alignment: MARKERS unaligned markers of SAMPLES samples (250 to 450
#     bases, with point changes and small insertions and deletions), every one
#     aligned with G-INS-i: seqloom-cli export --align-all --strategy ginsi;
#  2. trees: MARKERS aligned markers of SAMPLES samples (bench/gen_markers:
#     300 to 3000 columns with gaps and runs of N), a FastTree tree of each:
#     seqloom-cli export --tree-markers.
# Each with --jobs 1 and --jobs J, alternating for ROUNDS rounds (each run
# starts with no dirty pages left by the one before); medians of wall time,
# their ratio, and whether the outputs of the two are the same bytes (the
# script fails when they are not).
#
#   bench/parallel_bench.sh [MARKERS=40] [SAMPLES=60] [ROUNDS=1] [J=2]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$here/build/bin}
markers=${1:-40}
samples=${2:-60}
rounds=${3:-1}
jobs=${4:-2}

work=$(mktemp -d "${TMPDIR:-/tmp}/seqloom_parallel_bench_XXXXXX")
trap 'rm -rf "$work"' EXIT

# Unaligned markers: a random ancestor per marker; each sample about 3 % point
# changes, a deletion of 1 to 6 bases and, every other sample, an insertion
# of 1 to 4 bases.
mkdir "$work/unaligned"
awk -v markers="$markers" -v samples="$samples" -v dir="$work/unaligned" 'BEGIN {
    srand(7);
    split("A C G T", base, " ");
    for (m = 0; m < markers; ++m) {
        length_ = 250 + int(rand() * 201);
        ancestor = "";
        for (i = 0; i < length_; ++i) ancestor = ancestor base[1 + int(rand() * 4)];
        file = dir "/marker" m ".fas";
        for (s = 0; s < samples; ++s) {
            seq = ancestor;
            for (k = 0; k < length_ * 0.03; ++k) {
                at = 1 + int(rand() * length(seq));
                seq = substr(seq, 1, at - 1) base[1 + int(rand() * 4)] substr(seq, at + 1);
            }
            at = 1 + int(rand() * (length(seq) - 10));
            seq = substr(seq, 1, at - 1) substr(seq, at + 1 + int(rand() * 6));
            if (s % 2) {
                at = 1 + int(rand() * (length(seq) - 10));
                ins = "";
                for (k = int(rand() * 4); k >= 0; --k) ins = ins base[1 + int(rand() * 4)];
                seq = substr(seq, 1, at - 1) ins substr(seq, at);
            }
            printf(">sample_%04d\n%s\n", s, seq) > file;
        }
        close(file);
    }
}'
"$bin/gen_markers" "$work/aligned" "$markers" "$samples" > /dev/null
echo "data: $markers markers x $samples samples, unaligned (250-450 bases) and aligned (300-3000 columns)"
echo "machine: $(nproc) processor cores; --jobs 1 against --jobs $jobs, $rounds round(s)"

# run_one NAME JOBS OPTIONS... : one export into $work/NAME_jJOBS; its wall
# and processor time (this program and its children) added to
# $work/NAME_jJOBS.times.
run_one() {
    local name=$1 n=$2; shift 2
    local out="$work/${name}_j$n" wall user sys
    rm -rf "$out"
    sync
    /usr/bin/time -f "%e %U %S" -o "$work/time" \
        "$bin/seqloom-cli" export -o "$out" --scheme MultiFasta --quiet --jobs "$n" "$@" 2> "$work/stderr" ||
        { cat "$work/stderr"; exit 1; }
    read -r wall user sys < "$work/time"
    echo "$wall $(echo "$user + $sys" | bc -l)" >> "$work/${name}_j$n.times"
}

# median FILE COLUMN
median() {
    cut -d' ' -f"$2" "$1" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compare NAME WHAT OPTIONS...
compare() {
    local name=$1 what=$2 r; shift 2
    for ((r = 0; r < rounds; ++r)); do
        if ((r % 2 == 0)); then
            run_one "$name" 1 "$@"; run_one "$name" "$jobs" "$@"
        else
            run_one "$name" "$jobs" "$@"; run_one "$name" 1 "$@"
        fi
    done
    local one many one_cpu many_cpu same
    one=$(median "$work/${name}_j1.times" 1)
    many=$(median "$work/${name}_j$jobs.times" 1)
    one_cpu=$(median "$work/${name}_j1.times" 2)
    many_cpu=$(median "$work/${name}_j$jobs.times" 2)
    if diff -r "$work/${name}_j1" "$work/${name}_j$jobs" > /dev/null; then same=yes; else same=NO; fi
    printf '%s (%d files each):\n' "$what" "$(ls "$work/${name}_j1" | wc -l)"
    # Processor time over wall time: the cores the run kept busy. Below the
    # number asked for, other work on the machine took the rest.
    printf '  --jobs 1: %7.2f s wall, %7.2f s processor (%.2f cores busy)\n' "$one" "$one_cpu" \
        "$(echo "$one_cpu / $one" | bc -l)"
    printf '  --jobs %d: %7.2f s wall, %7.2f s processor (%.2f cores busy)\n' "$jobs" "$many" "$many_cpu" \
        "$(echo "$many_cpu / $many" | bc -l)"
    printf '  speed-up: %7.2fx; identical bytes: %s\n' "$(echo "$one / $many" | bc -l)" "$same"
    [[ $same == yes ]] || { echo "the outputs differ" >&2; exit 1; }
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
compare align "G-INS-i alignment of every marker" --align-all --strategy ginsi "$work/unaligned"
compare trees "FastTree tree of every marker" --tree-markers "$work/aligned"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
