#!/usr/bin/env bash
# Side-by-side timing of `majority` and `freqdif` on growing numbers of
# trees that share most of their groups (50 taxa; each tree one random tree
# with three pairs of labels exchanged, bench/varied_trees.py), for two
# builds of the program (a reference build, e.g. of the main branch, and
# this one), beside `nelsen` of the same trees with this build as the
# control. `majority` runs twice: as set up (temporary collapsing on, so by
# the group table) and after `collapse none` (so by the low-memory form,
# which is taken whenever no taxa are set aside and no collapsing applies).
# Per number of trees: the least seconds of user time over the runs of each
# command (the reading of the trees alone subtracted), the ratio of this
# build's majority (both forms) to its nelsen, and whether the two builds
# printed the same trees.
#
#   bench/majority_at_scale.sh REFERENCE_XOL
#   TREES="1000 8000" TAXA=60 RUNS=3 CPU=3 bench/majority_at_scale.sh ...
#     other numbers of trees (default 1000 2000 4000 8000), taxa (default
#     50), runs per command (default 1) and core (default 0)
#
# XOL names this side's build (default build/bin/xol, made by build.sh
# when missing).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:?usage: bench/majority_at_scale.sh REFERENCE_XOL}
xol=${XOL:-$root/build/bin/xol}
if [ ! -x "$xol" ]; then (cd "$root" && ./build.sh); fi
read -r -a sizes <<< "${TREES:-1000 2000 4000 8000}"
taxa=${TAXA:-50}
runs=${RUNS:-1}
cpu=${CPU:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The least user seconds of RUNS runs of BUILD on FILE with COMMANDS after
# reading it; the output of the last run goes to OUT.
least() {
  local build=$1 file=$2 commands=$3 out=$4 best="" s
  for _ in $(seq "$runs"); do
    s=$({ /usr/bin/time -f "%U" taskset -c "$cpu" "$build" ",proc $file.xol;hold $((${file##*_} + 10));proc $file.tre;$commands quit;" \
      < /dev/null > "$out"; } 2>&1 | tail -1)
    if [ -z "$best" ] || awk -v a="$s" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$s; fi
  done
  echo "$best"
}
# Seconds of a command alone: the run less the run that only reads.
less() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; printf "%.2f", (d > 0 ? d : 0) }'; }

printf '%-7s | %-8s | %-17s | %-17s | %-17s | %-23s | %s\n' "" "control" "majority" "majority low-mem" "freqdif" \
  "majority/nelsen" ""
printf '%-7s | %-8s | %-8s %-8s | %-8s %-8s | %-8s %-8s | %-7s %-7s %-7s | %s\n' trees nelsen ref this ref this ref this \
  ref this "low-mem" "same trees"
for n in "${sizes[@]}"; do
  file=$work/trees_$n
  python3 "$root/bench/varied_trees.py" "$file" "$taxa" "$n" 3
  # The file name ends in the number of trees (the buffer size above).
  read0=$(least "$xol" "$file" "" "$work/out")
  nelsen=$(less "$(least "$xol" "$file" "nelsen;" "$work/out")" "$read0")
  nelsen_ref=$(less "$(least "$reference" "$file" "nelsen;" "$work/out")" "$read0")
  maj_ref=$(less "$(least "$reference" "$file" "majority;" "$work/maj_ref")" "$read0")
  maj=$(less "$(least "$xol" "$file" "majority;" "$work/maj")" "$read0")
  low_ref=$(less "$(least "$reference" "$file" "collapse none;majority;" "$work/low_ref")" "$read0")
  low=$(less "$(least "$xol" "$file" "collapse none;majority;" "$work/low")" "$read0")
  fd_ref=$(less "$(least "$reference" "$file" "freqdif;" "$work/fd_ref")" "$read0")
  fd=$(less "$(least "$xol" "$file" "freqdif;" "$work/fd")" "$read0")
  same=no
  cmp -s "$work/maj_ref" "$work/maj" && cmp -s "$work/low_ref" "$work/low" && cmp -s "$work/fd_ref" "$work/fd" &&
    same=yes
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else printf "-" }'; }
  printf '%-7s | %-8s | %-8s %-8s | %-8s %-8s | %-8s %-8s | %-7s %-7s %-7s | %s\n' "$n" "$nelsen" "$maj_ref" "$maj" \
    "$low_ref" "$low" "$fd_ref" "$fd" "$(ratio "$maj_ref" "$nelsen_ref")" "$(ratio "$maj" "$nelsen")" \
    "$(ratio "$low" "$nelsen")" "$same"
done
