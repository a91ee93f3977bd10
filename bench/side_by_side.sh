# Shared pieces of the benches that time a reference build and this one side
# by side (sourced; the caller sets cpu, work, reference and xol, and defines
# run BUILD FILE, printing "seconds value").

# One run of BUILD on FILE with the command string COMMANDS, pinned to core
# $cpu: "seconds value" (user time; value: what the sed expression PICK takes
# from the output).
timed_run() {
  local out
  out=$({ /usr/bin/time -f "TIME %U" taskset -c "$cpu" "$1" "$2" "$3"; } 2>&1 || true)
  printf '%s %s\n' "$(printf '%s\n' "$out" | sed -n 's/^TIME //p')" "$(printf '%s\n' "$out" | sed -n "$4")"
}

# Least and median of the numbers on stdin.
least_median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f %.2f\n", v[1], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The heading of the table; VALUE names the last column.
side_by_side_heading() {
  printf '%-6s %-12s %-12s %-12s %-12s %-8s %s\n' taxa "ref least" "ref median" "this least" "this median" ratio \
    "$1 (ref / this)"
}

# One row: RUNS runs of each build on FILE, alternating; least and median
# seconds of each, their ratio, and the value each build gave.
side_by_side_row() {
  local n=$1 file=$2 runs=$3 s ref_value=- this_value=- rl rm tl tm
  : > "$work/ref.times"
  : > "$work/this.times"
  for _ in $(seq "$runs"); do
    read -r s ref_value < <(run "$reference" "$file")
    echo "$s" >> "$work/ref.times"
    read -r s this_value < <(run "$xol" "$file")
    echo "$s" >> "$work/this.times"
  done
  read -r rl rm < <(least_median < "$work/ref.times")
  read -r tl tm < <(least_median < "$work/this.times")
  printf '%-6s %-12s %-12s %-12s %-12s %-8s %s / %s\n' "$n" "$rl" "$rm" "$tl" "$tm" \
    "$(awk -v a="$rm" -v b="$tm" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$ref_value" "$this_value"
}
