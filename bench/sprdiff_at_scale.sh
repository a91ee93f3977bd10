#!/usr/bin/env bash
# Side-by-side timing of `sprdiff` on pairs of trees of growing size, for
# two builds of the program (a reference build, e.g. of the main branch,
# and this one): per pair the estimate each build gives and the least and
# the median seconds of user time over the runs, the two builds' runs
# alternating, each pinned to one core. The second tree of each pair is the
# first after TAXA / 10 random SPR moves (bench/sprdiff_pairs.py).
#
#   bench/sprdiff_at_scale.sh REFERENCE_XOL
#   TAXA="100 500" RUNS=3 REPS=10 CPU=3 bench/sprdiff_at_scale.sh ...
#     other pair sizes (default 100 200 300 500), runs per build (default
#     1), replications of each estimate (default 5) and core (default 0)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/sprdiff_at_scale.sh REFERENCE_XOL}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a taxa <<< "${TAXA:-100 200 300 500}"
runs=${RUNS:-1}
reps=${REPS:-5}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$root/bench/side_by_side.sh"

# One run: "seconds estimate".
run() { timed_run "$1" "$2" ",rseed 1;sprdiff 0 1 $reps;quit;" 's/^From tree 0 to tree 1: \([0-9.]*\) SPR moves.*/\1/p'; }

side_by_side_heading moves
for n in "${taxa[@]}"; do
  file=$work/pair$n.xol
  python3 "$root/bench/sprdiff_pairs.py" "$file" "$n"
  side_by_side_row "$n" "$file" "$runs"
done
