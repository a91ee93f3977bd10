#!/usr/bin/env bash
# Landmark searches with positions far from the others, in one run on this
# machine: the two 2-D configurations of 17 taxa of the test case
# landmark_far_positions_settle, whose coordinates reach 1e10 to 1e11, beside
# the same data with every coordinate beyond 1000 brought back between -48
# and 49 (the reference: the same tree space, at a scale that doubles hold
# to a millionth). Per data set and per job: the user seconds (least over
# the runs, pinned to one core, landmark worker threads off), the
# rearrangements the search examined and its best score.
#
#   bench/landmark_far_positions.sh
#   RUNS=5 CPU=3 bench/landmark_far_positions.sh
#     runs per job (default 3) and core (default 0)
#
# XOL names the build (default build/bin/xol, made by build.sh when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
runs=${RUNS:-3}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$root/tests/landmarks/scripts/landmark_far_positions_settle/far.xol" "$work/far.xol"
python3 - "$work/far.xol" "$work/near.xol" << 'EOF'
import re, sys
text = open(sys.argv[1]).read()
def near(m):
    v = float(m.group(0))
    return "%.3f" % ((v % 97.0) - 48 if abs(v) > 1000 else v)
open(sys.argv[2], "w").write(re.sub(r"-?\d+\.\d+", near, text))
EOF

jobs=("hold 5;rseed 1;mult=rep 1 hold 1;" "hold 50;rseed 1;mult=rep 2;chkmoves;")
names=("mult, 1 replication" "mult, 2 replications, chkmoves")

# One run of job JOB on data DATA: "seconds rearrangements score".
run() {
  local out
  out=$(cd "$work" && { TIMEFORMAT='TIME %3U'; time taskset -c "$cpu" "$xol" \
    ",report-;proc $1.xol;lmark threads 0;$2quit;" > out.txt 2>&1; } 2>&1 || true)
  printf '%s %s %s\n' "$(printf '%s\n' "$out" | sed -n 's/^TIME //p')" \
    "$(sed -n 's/^Total rearrangements examined: \([0-9,]*\)\..*/\1/p' "$work/out.txt" | tail -1 | tr -d ,)" \
    "$(sed -n 's/^Best score ([A-Z]*): \([0-9.]*[0-9]\).*/\1/p' "$work/out.txt" | tail -1)"
}

printf '%-32s %-6s %10s %14s %10s\n' job data seconds rearrangements score
for j in "${!jobs[@]}"; do
  for data in near far; do
    best="" counts=""
    for _ in $(seq "$runs"); do
      read -r s r b < <(run "$data" "${jobs[$j]}")
      if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
      counts="$r $b"
    done
    read -r r b <<< "$counts"
    printf '%-32s %-6s %10s %14s %10s\n' "${names[$j]}" "$data" "$best" "$r" "$b"
  done
done
