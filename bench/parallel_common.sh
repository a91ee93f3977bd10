# What the parallel benches share, sourced after their settings are read:
# the run inside a PVM daemon of the bench's own (started by
# tests/support/with_pvmd.sh, halted at the end), the program and data, a
# scratch folder, and the timing of one run.
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${XOL_BENCH_INSIDE_PVMD:-}" != yes ]; then
  export XOL_BENCH_INSIDE_PVMD=yes
  # With CPUS set the daemon, and so every task it spawns, runs on those
  # cores only, as the processes that the tasks are compared with do.
  if [ -n "${CPUS:-}" ]; then
    exec taskset -c "$CPUS" bash "$root/tests/support/with_pvmd.sh" bash "$0" "$@"
  fi
  exec bash "$root/tests/support/with_pvmd.sh" bash "$0" "$@"
fi
xol=$(realpath "${XOL:-$root/build/bin/xol}")
data=$(realpath "${1:-/work/shared/data/sim200-dna.nex}")
read -r -a tasks <<< "${TASKS:-1 2 4 6}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One run of the commands $1: "seconds rest-of-line" (wall-clock seconds of
# the whole program), the rest being the line of its output that the sed
# pattern $2 picks.
timed() {
  local begin end out
  begin=$(date +%s.%N)
  out=$("$xol" "$data" "$1" 2> /dev/null || true)
  end=$(date +%s.%N)
  printf '%s %s\n' "$(awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.3f", b - a }')" \
    "$(printf '%s\n' "$out" | sed -n "$2" | tail -n 1)"
}

# The least and the median of the numbers read, one a line.
least_median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f\n", v[1], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The rows of a table, whose runs take turns: table_row LABEL COMMANDS
# PATTERN adds a row; table_rows runs every row once per pass, $runs passes,
# so that a slower spell of the machine (a busy neighbour on some cores)
# falls on all rows alike, then prints the rows in the order added: the
# label (its columns already padded), the least and the median seconds less
# those of $base, and what the sed pattern picked from the row's last run
# ("-" when nothing). A bench may define before_run and after_run, called
# with the row's index around each run.
row_labels=()
row_commands=()
row_patterns=()
table_row() {
  row_labels+=("$1")
  row_commands+=("$2")
  row_patterns+=("$3")
}
table_rows() {
  local i s picked
  local -a last
  for i in "${!row_labels[@]}"; do : > "row$i.times"; done
  for _ in $(seq "$runs"); do
    for i in "${!row_labels[@]}"; do
      [ "$(type -t before_run)" != function ] || before_run "$i"
      read -r s picked < <(timed "${row_commands[$i]}" "${row_patterns[$i]}")
      [ "$(type -t after_run)" != function ] || after_run "$i"
      awk -v a="$s" -v b="$base" 'BEGIN { printf "%.3f\n", a - b }' >> "row$i.times"
      last[i]=$picked
    done
  done
  for i in "${!row_labels[@]}"; do
    read -r least median < <(least_median < "row$i.times")
    printf '%s %-10s %-10s %s\n' "${row_labels[$i]}" "$least" "$median" "${last[$i]:--}"
  done
  row_labels=()
  row_commands=()
  row_patterns=()
}
