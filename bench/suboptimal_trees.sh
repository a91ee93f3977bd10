#!/usr/bin/env bash
# Collecting suboptimal trees as the tree buffer fills, in one run on this
# machine: on 8 taxa whose 10,395 trees all lie within one step of the best,
# `hold H; mult; subopt 1; bbreak;` (no collapsing) for growing H, beside
# the same search with `subopt 0` (which keeps only the 1,155 best trees,
# the reference). Per H and per search: the rearrangements bbreak examined,
# the trees held at the end and the microseconds of user time per
# rearrangement of bbreak (least seconds over the runs, less those of the
# run of `mult` alone, each run pinned to one core). Above 10,395 slots the buffer
# never fills, so every rearrangement within one step gives a tree to look
# up; below, the search stops storing once the buffer is full.
#
#   bench/suboptimal_trees.sh
#   HOLDS="2000 20000" RUNS=5 CPU=3 bench/suboptimal_trees.sh
#     other buffer sizes (default 2000 4000 8000 12000 16000 20000), runs
#     per search (default 3) and core (default 0)
#
# XOL names the build (default build/bin/xol, made by build.sh when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a holds <<< "${HOLDS:-2000 4000 8000 12000 16000 20000}"
runs=${RUNS:-3}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/d8.xol" << 'EOF'
xread
8 8
t0 21122020
t1 21122020
t2 21120020
t3 211220?0
t4 21122020
t5 21122020
t6 21022010
t7 21112010
;
EOF

# One run of the commands COMMANDS after reading the data into a buffer of
# HOLD slots: "seconds rearrangements trees" (user seconds; the
# rearrangements the last search examined; the trees it ended with).
run() {
  local out
  out=$(cd "$work" && { TIMEFORMAT='TIME %3U'; time taskset -c "$cpu" "$xol" \
    ",proc d8.xol;collapse none;hold $1;$2quit;" > out.txt 2>&1; } 2>&1 || true)
  printf '%s %s %s\n' "$(printf '%s\n' "$out" | sed -n 's/^TIME //p')" \
    "$(sed -n 's/^Total rearrangements examined: \([0-9,]*\)\..*/\1/p' "$work/out.txt" | tail -1 | tr -d ,)" \
    "$(sed -n 's/^Best score ([A-Z]*): [^ ]*  \([0-9]*\) trees found.*/\1/p' "$work/out.txt" | tail -1)"
}

# The least seconds over the runs, with the counts of the last run.
least_of_runs() {
  local best="" s r t
  for _ in $(seq "$runs"); do
    read -r s r t < <(run "$1" "$2")
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
  done
  printf '%s %s %s\n' "$best" "$r" "$t"
}

# The seconds of bbreak alone (the run less the run of mult alone) and per rearrangement.
bbreak_seconds() { awk -v s="$1" -v m="$2" 'BEGIN { d = s - m; printf "%.3f", (d > 0 ? d : 0) }'; }
per_rearrangement() { awk -v s="$1" -v r="$2" 'BEGIN { printf "%.3f", (r > 0 ? s * 1e6 / r : 0) }'; }

printf '%-6s | %-21s | %-21s | %s\n' "" "subopt 1" "subopt 0 (reference)" ""
printf '%-6s | %-8s %-7s %-5s | %-8s %-7s %-5s | %s\n' hold rearrs trees "us/r" rearrs trees "us/r" \
  "us/r ratio (subopt 1 / reference)"
for h in "${holds[@]}"; do
  read -r m _ _ < <(least_of_runs "$h" "mult;")
  read -r s1 r1 t1 < <(least_of_runs "$h" "mult;subopt 1;bbreak;")
  read -r s0 r0 t0 < <(least_of_runs "$h" "mult;subopt 0;bbreak;")
  u1=$(per_rearrangement "$(bbreak_seconds "$s1" "$m")" "$r1")
  u0=$(per_rearrangement "$(bbreak_seconds "$s0" "$m")" "$r0")
  printf '%-6s | %-8s %-7s %-5s | %-8s %-7s %-5s | %s\n' "$h" "$r1" "$t1" "$u1" "$r0" "$t0" "$u0" \
    "$(awk -v a="$u1" -v b="$u0" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
done
