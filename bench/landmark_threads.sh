#!/usr/bin/env bash
# Landmark scoring in searches with one thread and with every core, side by
# side in one run: a random-addition search with TBR on simulated 2-D
# configurations (taxa x points given below), timed by wall clock (the
# workers run in parallel, so user time would hide their gain). The best
# scores agree up to ties between grid cells, which the serial scorer and the
# workers break from differently seeded sequences.
# Usage: bench/landmark_threads.sh [xol] [taxa] [points] [runs]
set -eu
xol=${1:-build/bin/xol}
taxa=${2:-24}
points=${3:-64}
runs=${4:-3}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$taxa" "$points" > "$work/data.xol" <<'PY'
import random, sys
taxa, points = int(sys.argv[1]), int(sys.argv[2])
random.seed(7)
# Configurations evolved on a random tree: each branch moves every point a little.
configs = {0: [(random.uniform(0, 50), random.uniform(0, 50)) for _ in range(points)]}
leaves = [0]
while len(leaves) < taxa:
    parent = leaves.pop(random.randrange(len(leaves)))
    for _ in range(2):
        child = len(configs)
        configs[child] = [(x + random.uniform(-2, 2), y + random.uniform(-2, 2)) for x, y in configs[parent]]
        leaves.append(child)
print("xread\n'simulated configurations'\n1 %d\n&[landmark 2D]" % taxa)
for i, leaf in enumerate(leaves):
    print("T%d %s" % (i, " ".join("%.2f,%.2f" % p for p in configs[leaf])))
print(";\nproc/;")
PY

# Seconds (wall clock) and best score of one search with the thread setting.
run() {
  local start end out
  start=$(date +%s.%N)
  out=$("$xol" "$work/data.xol" ",report-;lmark threads $1;rseed 1;hold 1;mult 1;" 2>&1 < /dev/null || true)
  end=$(date +%s.%N)
  printf '%s %s\n' "$(echo "$end - $start" | bc)" "$(printf '%s\n' "$out" | sed -n 's/^Best score (TBR): \([0-9]*\.[0-9]*\).*/\1/p')"
}

printf 'landmark search, %s taxa x %s points, %s cores, %s runs each\n' "$taxa" "$points" "$cores" "$runs"
printf '%-10s %-10s %-10s %-10s %-10s %s\n' threads least median "1 / this" "score" ""
serial_least=
for threads in 0 "$cores"; do
  : > "$work/times"
  score=-
  for _ in $(seq "$runs"); do
    read -r s score < <(run "$threads")
    echo "$s" >> "$work/times"
  done
  read -r least median < <(sort -n "$work/times" | awk '{ v[NR] = $1 } END { printf "%.2f %.2f\n", v[1], NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  [ -z "$serial_least" ] && serial_least=$least
  label=$([ "$threads" = 0 ] && echo 1 || echo "$threads")
  printf '%-10s %-10s %-10s %-10s %-10s\n' "$label" "$least" "$median" "$(echo "scale=2; $serial_least / $least" | bc)" "$score"
done
