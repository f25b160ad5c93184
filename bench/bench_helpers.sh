# Helpers of the export benchmark scripts (sourced after $bin is set).
#
# make_data NAME MARKERS SAMPLES: a fresh work folder $work (removed when the
# script ends) with a generated data set in $work/in; sets $input_bytes and
# prints a line about the data.
# measure_run RECORD COMMAND...: runs the command once and appends
# "wall cpu peak_kb" to RECORD. Every run starts with no dirty pages left by
# the one before, and with $work/out and $work/reports (where the commands
# write) removed; a failing command stops the script with its error output.
# paired_runs ROUNDS A_NAME B_NAME: runs the commands in the arrays named A_NAME
# and B_NAME alternately for ROUNDS rounds (A first in even rounds), recording
# into $work/A_NAME and $work/B_NAME.
# median_of NAME COLUMN: the median of column 1 (wall), 2 (cpu) or 3 (peak) of
# $work/NAME.
# median_ratio A_NAME B_NAME COLUMN: the median over the rounds of paired_runs
# of B's figure divided by A's in the same round; a slow spell of the machine
# that spans a round weighs on both sides of its ratio.

make_data() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/seqloom_$1_XXXXXX")
    trap 'rm -rf "$work"' EXIT
    "$bin/gen_markers" "$work/in" "$2" "$3"
    input_bytes=$(du -sb "$work/in" | cut -f1)
    echo "data: $2 markers x $3 samples, $((input_bytes / 1000000)) MB of FASTA"
    sync
}

measure_run() {
    local record=$1; shift
    rm -rf "$work/out" "$work/reports"
    sync
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2> "$work/stderr" || { cat "$work/stderr"; exit 1; }
    read -r wall user sys kb < "$work/time"
    echo "$wall $(echo "$user + $sys" | bc -l) $kb" >> "$record"
}

paired_runs() {
    local rounds=$1 a_name=$2 b_name=$3 r
    local -n a=$a_name b=$b_name
    rm -f "$work/$a_name" "$work/$b_name"
    for ((r = 0; r < rounds; ++r)); do
        if ((r % 2 == 0)); then
            measure_run "$work/$a_name" "${a[@]}"; measure_run "$work/$b_name" "${b[@]}"
        else
            measure_run "$work/$b_name" "${b[@]}"; measure_run "$work/$a_name" "${a[@]}"
        fi
    done
}

median_of() {
    cut -d' ' -f"$2" "$work/$1" | sort -n |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

median_ratio() {
    paste -d' ' <(cut -d' ' -f"$3" "$work/$1") <(cut -d' ' -f"$3" "$work/$2") |
        awk '{ print $2 / $1 }' | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
