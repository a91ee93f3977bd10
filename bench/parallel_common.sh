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
  printf '%s %s\n' "$(awk -v a="$begin" -v b="$end" 'BEGIN { printf "%.2f", b - a }')" \
    "$(printf '%s\n' "$out" | sed -n "$2" | tail -n 1)"
}

# The least and the median of the numbers read, one a line.
least_median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f %.2f\n", v[1], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One row of a table: the commands $2 run $runs times, then the label $1
# (its columns already padded), the least and the median seconds less those
# of $base, and what the sed pattern $3 picked from the last run's output
# ("-" when nothing).
row() {
  local label=$1 s picked=""
  : > row.times
  for _ in $(seq "$runs"); do
    read -r s picked < <(timed "$2" "$3")
    awk -v a="$s" -v b="$base" 'BEGIN { printf "%.2f\n", a - b }' >> row.times
  done
  read -r least median < <(least_median < row.times)
  printf '%s %-10s %-10s %s\n' "$label" "$least" "$median" "${picked:--}"
}
