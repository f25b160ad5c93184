# Timing helpers of the export benchmark scripts (sourced; they set $work).
#
# paired_runs ROUNDS A_NAME B_NAME: runs the commands in the arrays named A_NAME
# and B_NAME alternately for ROUNDS rounds (A first in even rounds), each run
# starting with no dirty pages left by the one before, and appends "wall cpu"
# per run to $work/A_NAME and $work/B_NAME. Outputs go to $work/out and
# $work/reports, removed before each run.
# median_of NAME COLUMN: the median of column 1 (wall) or 2 (cpu) of $work/NAME.

measure_run() {
    local record=$1; shift
    rm -rf "$work/out" "$work/reports"
    sync
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null 2> "$work/stderr" || { cat "$work/stderr"; exit 1; }
    read -r wall user sys < "$work/time"
    echo "$wall $(echo "$user + $sys" | bc -l)" >> "$record"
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
